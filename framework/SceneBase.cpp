// Short class names for scene modes.
#include "framework/SceneBase.h"

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string full = (status == 0 && d) ? d : type.name();
    std::free(d);
    // Drop template arguments, then namespaces.
    if (auto lt = full.find('<'); lt != std::string::npos) full = full.substr(0, lt);
    if (auto c = full.rfind("::"); c != std::string::npos) full = full.substr(c + 2);
    return full;
}
