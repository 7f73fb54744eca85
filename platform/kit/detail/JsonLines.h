// Appends one JSON record per line to a file in the persistent data folder (the local services' sink).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng::detail {

/// "<persistent data>/<fileName>".
std::string DataFilePath(const std::string& fileName);
/// Appends `record` (with a "time" field added in front, UTC ISO-8601) as one line. Invalid UTF-8 in
/// strings is replaced, never thrown. A write failure logs one warning per file and returns false.
bool AppendJsonLine(const std::string& fileName, const nlohmann::ordered_json& record);
/// Every parseable line of the file, in order; unparseable lines are skipped (a torn last line).
std::vector<nlohmann::ordered_json> ReadJsonLines(const std::string& fileName);

}  // namespace eng::detail
