// Keeps the sound tests quiet and independent of the machine's sound card: unless the caller chose an OpenAL
// driver or configuration, the device is OpenAL Soft's null backend.
#include <cstdlib>

namespace {
const bool kNullDriverChosen = [] {
    if (!std::getenv("ALSOFT_DRIVERS") && !std::getenv("ALSOFT_CONF")) setenv("ALSOFT_DRIVERS", "null", 1);
    return true;
}();
}  // namespace
