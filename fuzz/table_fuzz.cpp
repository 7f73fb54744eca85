// libFuzzer target: arbitrary text through every configuration table's parser and lookups.
#include <cstddef>
#include <cstdint>
#include <string>

#include "match/ConfigManager.h"
#include "match/LevelTemplate.h"
#include "match/MessageTemplate.h"
#include "match/MouldTemplate.h"
#include "match/PartTemplate.h"
#include "match/SoundTemplate.h"
#include "match/StringTemplate.h"
#include "platform/core/Log.h"

namespace {

template <typename T>
void Exercise(const std::string& text) {
    T::SetSerializeCsv(text);
    const auto& dic = T::Dic();
    if (!dic.empty()) {
        const std::string& first = dic.At(0).first;
        (void)T::Tem(first);
        (void)T::Lis(first);
        (void)T::Lis(first, first);
        (void)dic.Find(first.substr(0, first.size() / 2));
    }
    (void)T::Lis();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::Log::SetConsoleEnabled(false);
    ConfigManager::sInitialized = true;  // texts come from the fuzzer, never from the resources
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Strings first, so messages resolve their keys against the same text.
    Exercise<StringTemplate>(text);
    Exercise<MessageTemplate>(text);
    Exercise<LevelTemplate>(text);
    Exercise<MouldTemplate>(text);
    Exercise<PartTemplate>(text);
    Exercise<SoundTemplate>(text);
    return 0;
}
