// libFuzzer target: arbitrary bytes as the stored settings file. Whatever the file holds, what the game saves
// back must load again as it is (no corrupt copy, the same text when saved once more), and the clamped
// progress getters never overflow.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "platform/core/Settings.h"

namespace {
bool HasCorruptCopy(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().find(".corrupt") != std::string::npos) return true;
    return false;
}
void Clean(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = eng::Paths::persistentDataPath();
    Clean(dir);
    const std::string file = eng::StoredSettings::FilePath();
    fuzz::WriteWhole(file, data, size);
    eng::StoredSettings::Reload();
    (void)eng::StoredSettings::GetInt("Level", 1);
    (void)eng::StoredSettings::GetInt("Gold", 0);
    (void)eng::StoredSettings::GetFloat("Volume", 1.0f);
    (void)eng::StoredSettings::GetString("Lang", "en");
    (void)eng::StoredSettings::GetIntClamped("Level", 1, 1, 1000000);
    eng::StoredSettings::SetInt("Level", eng::StoredSettings::GetIntClamped("Level", 1, 1, 1000000) + 1);
    eng::StoredSettings::SetFloat("Ratio", eng::StoredSettings::GetFloat("Ratio", 0.5f) * 3.0e38f);
    if (!eng::StoredSettings::Save()) __builtin_trap();
    std::string once;
    if (!eng::ReadFile(file, once)) __builtin_trap();
    // What was written must read back as it is: no entry refused, nothing moved aside.
    Clean(dir);
    fuzz::WriteWhole(file, once);
    eng::StoredSettings::Reload();
    if (!eng::StoredSettings::Save()) __builtin_trap();
    std::string twice;
    if (!eng::ReadFile(file, twice)) __builtin_trap();
    if (HasCorruptCopy(dir) || once != twice) __builtin_trap();
    eng::StoredSettings::Reload();
    return 0;
}
