// The engine's analytics service, local form.
#include "platform/kit/EngineAnalytics.h"

#include "platform/core/Log.h"
#include "platform/kit/detail/JsonLines.h"

namespace eng {

namespace {
// Both CustomEvent forms end up here, and the pointer tells them apart: null means the name-only
// form. A record is built in memory and appended to the event file as one JSON line, and the
// result of that append is what the caller gets.
bool Send(const std::string& eventName, const ParamMap* parameters) {
    if (eventName.empty()) {
        Log::Warning("Analytics: custom event without a name refused");
        return false;
    }
    nlohmann::ordered_json rec = nlohmann::ordered_json::object();
    rec["event"] = eventName;
    // An empty map still writes "params" as {}, so it differs from the name-only form.
    if (parameters) rec["params"] = parameters->ToJson();
    return detail::AppendJsonLine(EngineAnalytics::kFileName, rec);
}
}  // namespace

bool EngineAnalytics::CustomEvent(const std::string& eventName, const ParamMap& parameters) {
    return Send(eventName, &parameters);
}

bool EngineAnalytics::CustomEvent(const std::string& eventName) { return Send(eventName, nullptr); }

std::string EngineAnalytics::EventFilePath() { return detail::DataFilePath(kFileName); }

std::vector<nlohmann::ordered_json> EngineAnalytics::ReadEvents() { return detail::ReadJsonLines(kFileName); }

}  // namespace eng
