// JSON-lines files in the persistent data folder.
#include "platform/kit/detail/JsonLines.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace eng::detail {

namespace {
// Keeps size-capped logs of JSON records in the data folder, one object per line. AppendJsonLine
// stamps and serialises a record, then under gMutex rotates a full file, closes off a torn last
// line and writes. ReadJsonLines takes the same mutex, so it cannot meet a rotation half done by
// another thread, and goes from the highest-numbered file to the live one to give the oldest
// records first. The mutex also guards the set of paths already warned about.
std::mutex gMutex;
std::set<std::string> gWarned;

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The remainder is the part within the second: 1700000000123 % 1000 gives 123, printed as
    // ".123".
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}
}  // namespace

std::string DataFilePath(const std::string& fileName) { return Paths::persistentDataPath() + "/" + fileName; }

namespace {
std::string RotatedPath(const std::string& path, int n) { return path + "." + std::to_string(n); }

/// Shifts "<file>" to "<file>.1", "<file>.1" to "<file>.2", ... dropping the oldest. Caller holds the lock.
void Rotate(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(RotatedPath(path, kJsonLinesKeptFiles), ec);
    // Goes from the highest number down so that no rename lands on a file still to be moved: with
    // three kept, .3 is removed, .2 becomes .3, .1 becomes .2, and last the live file becomes .1.
    for (int n = kJsonLinesKeptFiles - 1; n >= 1; --n) {
        if (std::filesystem::exists(RotatedPath(path, n), ec))
            std::filesystem::rename(RotatedPath(path, n), RotatedPath(path, n + 1), ec);
    }
    std::filesystem::rename(path, RotatedPath(path, 1), ec);
}

/// Whether the file is non-empty and its last byte is not a line end (a write cut short by a crash).
bool EndsInTornLine(const std::string& path, std::uintmax_t size) {
    // Answered first because an empty file has no last byte to seek back to.
    if (size == 0) return false;
    std::ifstream in(path, std::ios::binary);
    in.seekg(-1, std::ios::end);
    char c = '\n';
    return in.get(c) && c != '\n';
}

void ReadLinesOf(const std::string& path, std::vector<nlohmann::ordered_json>& out) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a bad or blank line comes back as a discarded value and is skipped,
        // and reading goes on.
        auto j = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
}
}  // namespace

bool AppendJsonLine(const std::string& fileName, const nlohmann::ordered_json& record) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["time"] = UtcNow();
    // A "time" key in the record replaces the stamp's value but keeps its place in front.
    for (auto it = record.begin(); it != record.end(); ++it) line[it.key()] = it.value();
    // Indent -1 puts the object on one line, and line ends inside strings are escaped, so a record
    // cannot spread over two lines.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    std::lock_guard lock(gMutex);
    const std::string path = DataFilePath(fileName);
    Paths::EnsureDir(Paths::persistentDataPath());
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A file that does not exist yet ends up here and counts as empty.
    if (ec) size = 0;
    // With 1048500 bytes present, 76 more reach the limit of 1048576 exactly and still fit, while
    // 77 rotate. An empty file is not rotated, so a single record above the limit is still
    // written.
    if (size > 0 && size + text.size() > kJsonLinesMaxBytes) {
        Rotate(path);
        size = 0;
    }
    // A torn last line would swallow this record: start it on a line of its own.
    if (EndsInTornLine(path, size)) text.insert(text.begin(), '\n');
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (out) out << text;
    // Pushes the buffered text out now, so that a full disk shows in the stream state tested next.
    if (out) out.flush();
    if (!out) {
        if (gWarned.insert(path).second) Log::Warning("Kit: cannot append to " + path + ", events are lost");
        return false;
    }
    return true;
}

std::vector<nlohmann::ordered_json> ReadJsonLines(const std::string& fileName) {
    std::vector<nlohmann::ordered_json> out;
    std::lock_guard lock(gMutex);
    const std::string path = DataFilePath(fileName);
    for (int n = kJsonLinesKeptFiles; n >= 1; --n) ReadLinesOf(RotatedPath(path, n), out);
    ReadLinesOf(path, out);
    return out;
}

}  // namespace eng::detail
