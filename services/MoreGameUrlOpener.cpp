// posix_spawnp of the URL opener with a fixed argument vector; a background thread reaps the child.
#include "services/MoreGameUrlOpener.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/core/Log.h"
#include "services/ZebMoreGameData.h"

extern char** environ;

namespace {
std::string& Program() {
    static std::string p = "xdg-open";
    return p;
}
}  // namespace

void MoreGameUrlOpener::SetOpenerProgram(const std::string& program) { Program() = program; }
const std::string& MoreGameUrlOpener::OpenerProgram() { return Program(); }

bool MoreGameUrlOpener::Open(const std::string& url) {
    if (!ZebMoreGameData::IsWebAddress(url)) {
        eng::Log::Warning("ZebMoreGame: refused to open '" + url + "': only http and https addresses are opened");
        return false;
    }
    std::string program = Program();
    std::string arg = url;
    std::vector<char*> argv{program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        eng::Log::Warning("ZebMoreGame: could not start '" + program + "' to open '" + url + "': " + std::strerror(rc));
        return false;
    }
    // The opener exits once it has handed the address on; reap it without holding the frame.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
