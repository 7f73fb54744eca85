// libFuzzer target: arbitrary bytes as a scene file and as an object template, loaded the way the game
// loads them (every registered component type can be named) and run for one frame without a window.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/core/Engine.h"

namespace {
const std::string& Assets() {
    static const std::string dir = fuzz::ScratchDir() + "/assets";
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    eng::Paths::SetAssetsDir(Assets());
    eng::Application::SetHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::World& world = eng::World::Get();
    world.Reset();
    eng::Resources::ClearCache();
    fuzz::WriteWhole(Assets() + "/Scenes/Fuzz.json", data, size);
    fuzz::WriteWhole(Assets() + "/Resources/Fuzz.json", data, size);
    eng::SceneManager::LoadScene("Fuzz");
    world.Run(1, 1.0 / 60.0);
    if (auto tmpl = eng::Resources::LoadTemplate("Fuzz")) {
        (void)eng::Instantiate(*tmpl);
        world.Run(1, 1.0 / 60.0);
    }
    world.Reset();
    return 0;
}
