// Loading of the configuration texts: once per run, on the first lookup of any table.
#include "match/ConfigManager.h"

#include "match/LevelTemplate.h"
#include "match/MessageTemplate.h"
#include "match/MouldTemplate.h"
#include "match/PartTemplate.h"
#include "match/SoundTemplate.h"
#include "match/StringTemplate.h"
#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/Settings.h"
#include "toolkit/ZebUtils.h"

namespace {
std::string sLanguage;

template <typename T>
void Forget() {
    T::msData.Clear();
    T::sCSV.clear();
    T::sInitialized = false;
}
}  // namespace

std::string ConfigManager::GetConfigText(const std::string& name) {
    std::shared_ptr<eng::TextAsset> asset = eng::Resources::LoadText(name);
    if (!asset) {
        eng::Log::Error("ConfigManager: text asset \"" + name + "\" not found; its table stays empty");
        return "";
    }
    // Our reference goes at once; the resource cache drops the asset at its next release of unused assets.
    return asset->text;
}

void ConfigManager::Initialize() {
    if (sInitialized) return;
    sInitialized = true;

    std::string language = ZebUtils::GetLanguage();
    if (onLanguageConvert) language = onLanguageConvert(language);
    // The player's choice in the settings panel wins over the device's language.
    const std::string chosen = eng::StoredSettings::GetString("Language", "");
    if (chosen == "english" || chosen == "chinese")
        language = chosen;
    else if (!chosen.empty())
        eng::Log::Warning("ConfigManager: stored language \"" + chosen + "\" is neither english nor chinese; ignored");
    sLanguage = language;

    LevelTemplate::SetSerializeCsv(GetConfigText("LevelTemplate"));
    MessageTemplate::SetSerializeCsv(GetConfigText("MessageTemplate"));
    MouldTemplate::SetSerializeCsv(GetConfigText("MouldTemplate"));
    PartTemplate::SetSerializeCsv(GetConfigText("PartTemplate"));
    SoundTemplate::SetSerializeCsv(GetConfigText("SoundTemplate"));
    StringTemplate::SetSerializeCsv(GetConfigText(language == "chinese" ? "StringTemplate_Chinese" : "StringTemplate"));
}

void ConfigManager::Reset() {
    sInitialized = false;
    Initialize();
}

void ConfigManager::Unload() {
    sInitialized = false;
    sLanguage.clear();
    Forget<LevelTemplate>();
    Forget<MessageTemplate>();
    Forget<MouldTemplate>();
    Forget<PartTemplate>();
    Forget<SoundTemplate>();
    Forget<StringTemplate>();
}

const std::string& ConfigManager::Language() { return sLanguage; }
