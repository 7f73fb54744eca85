// The service layer's own helpers.
#include "toolkit/ZebUtils.h"

#include "platform/core/World.h"

std::string ZebUtils::GetLanguage() {
    std::string lang = eng::Application::systemLanguage();
    for (char& c : lang)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lang == "chinesesimplified") return "chinese";
    return lang;
}
