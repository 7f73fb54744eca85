// libFuzzer target for the input script parser: any bytes must parse or be refused without a crash, and
// whatever parses must write out and read back as the same script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    eng::InputScript script;
    std::string error;
    if (!eng::InputScript::Parse(text, script, &error)) {
        if (error.empty() || !script.events.empty()) std::abort();  // a refusal says why and holds nothing
        return 0;
    }
    eng::InputScript back;
    if (!eng::InputScript::Parse(script.ToJson(), back, &error) || !(back == script)) std::abort();
    return 0;
}
