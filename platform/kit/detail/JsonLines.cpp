// JSON-lines files in the persistent data folder.
#include "platform/kit/detail/JsonLines.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace eng::detail {

namespace {
std::mutex gMutex;
std::set<std::string> gWarned;

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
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

bool AppendJsonLine(const std::string& fileName, const nlohmann::ordered_json& record) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["time"] = UtcNow();
    for (auto it = record.begin(); it != record.end(); ++it) line[it.key()] = it.value();
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    std::lock_guard lock(gMutex);
    const std::string path = DataFilePath(fileName);
    Paths::EnsureDir(Paths::persistentDataPath());
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (out) out << text;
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
    std::ifstream in(DataFilePath(fileName), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        auto j = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

}  // namespace eng::detail
