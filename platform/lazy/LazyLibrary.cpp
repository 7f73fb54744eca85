// Opening the deferred libraries, and the first call of each generated stand-in.
#include "platform/lazy/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/core/Log.h"

// One deferred library as cmake/lazy_stubs.py lays it out in the generated assembly.
struct MrLazyLib {
    const char* soname;
    void** table;                 // the stand-ins jump through these
    const char* names;            // the functions' names, one after the other
    const std::uint32_t* offsets; // where each name starts in `names`
    std::uint64_t count;
};

namespace eng {
namespace {

struct Opened {
    void* handle = nullptr;
    bool tried = false;
};

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

// The handle of `soname`, opening it the first time; null (with one error line) when it cannot be opened.
void* Open(const char* soname, const char* function) {
    std::lock_guard<std::mutex> lock(Mutex());
    static auto* opened = new std::map<std::string, Opened>();  // never destroyed: stand-ins may run at exit
    Opened& o = (*opened)[soname];
    if (!o.tried) {
        o.tried = true;
        // Global, as a direct link would have made it: the libraries opened later find its symbols.
        o.handle = dlopen(soname, RTLD_LAZY | RTLD_GLOBAL);
        if (!o.handle) {
            const char* why = dlerror();
            Log::Error(std::string("Libraries: cannot load ") + soname + " for " + function + " (" +
                       (why ? why : "unknown reason") + ")");
        }
    }
    return o.handle;
}

}  // namespace

bool LazyLibrary::Load(const char* soname, const char* function) {
    if (!soname) return true;
    void* handle = Open(soname, function);
    if (!handle) return false;
    if (!dlsym(handle, function)) {
        Log::Error(std::string("Libraries: ") + soname + " has no function " + function);
        return false;
    }
    return true;
}

}  // namespace eng

// Called by a stand-in's first call with every argument register saved; returns the function to jump to.
// There is no failure value to give a caller that did not ask Load first, so a missing library or function
// stops the process after its line.
extern "C" void* mr_lazy_resolve(MrLazyLib* lib, std::uint32_t index) {
    const char* name = lib->names + lib->offsets[index];
    void* handle = eng::Open(lib->soname, name);
    void* f = handle ? dlsym(handle, name) : nullptr;
    if (!f) {
        if (handle) eng::Log::Error(std::string("Libraries: ") + lib->soname + " has no function " + name);
        eng::Log::Error(std::string("Libraries: ") + name + " cannot be called; stopping");
        std::abort();
    }
    __atomic_store_n(&lib->table[index], f, __ATOMIC_RELEASE);
    return f;
}
