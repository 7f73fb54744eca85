// The engine's own analytics service, local form: custom events appended as JSON lines.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/kit/AnyValue.h"

namespace eng {

/// Appends {"time":..., "event": name, "params": {...}} to "<persistent data>/engine_analytics.jsonl";
/// the name-only form has no "params" key. An empty event name is refused (false, a warning), as the
/// service would reject it.
class EngineAnalytics {
public:
    static bool CustomEvent(const std::string& eventName, const ParamMap& parameters);
    static bool CustomEvent(const std::string& eventName);

    static std::string EventFilePath();
    static std::vector<nlohmann::ordered_json> ReadEvents();

    static constexpr const char* kFileName = "engine_analytics.jsonl";
};

}  // namespace eng
