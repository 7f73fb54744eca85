// libFuzzer target: arbitrary bytes as the social service's configuration file, then a sign-in and reports.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/kit/SocialService.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = eng::Paths::persistentDataPath();
    fuzz::WriteWhole(dir + "/" + eng::SocialService::kConfigFileName, data, size);
    eng::SocialService::Reset();
    bool reported = false;
    // The lambda writes to a local by reference, so it must not run after this function returns.
    eng::SocialService::Authenticate([&](bool ok) { reported = ok; });
    // A callback that has not run by now counts as a refusal: reported is still false, so
    // IsAuthenticated must be false too.
    if (reported != eng::SocialService::IsAuthenticated()) __builtin_trap();
    // Only a refused sign-in restricts the name; after a successful one even an empty name passes.
    if (!reported && !eng::SocialService::LocalUserName().empty()) __builtin_trap();
    (void)eng::SocialService::LocalUserName();
    return 0;
}
