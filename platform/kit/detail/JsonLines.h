// Appends one JSON record per line to a file in the persistent data folder (the local services' sink).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng::detail {

/// A file that would grow past this many bytes is rotated first: "<file>" becomes "<file>.1", "<file>.1"
/// becomes "<file>.2", ... and the oldest beyond kJsonLinesKeptFiles is deleted.
constexpr std::uintmax_t kJsonLinesMaxBytes = 1024 * 1024;
constexpr int kJsonLinesKeptFiles = 3;

/// "<persistent data>/<fileName>".
std::string DataFilePath(const std::string& fileName);
/// Appends `record` (with a "time" field added in front, UTC ISO-8601) as one line, rotating the file first
/// when it would pass kJsonLinesMaxBytes; a torn last line left by a crash is ended first. Invalid UTF-8 in
/// strings is replaced, never thrown. A write failure logs one warning per file and returns false.
bool AppendJsonLine(const std::string& fileName, const nlohmann::ordered_json& record);
/// Every parseable line of the kept rotations and the file, oldest first; unparseable lines are skipped (a
/// torn last line).
std::vector<nlohmann::ordered_json> ReadJsonLines(const std::string& fileName);

}  // namespace eng::detail
