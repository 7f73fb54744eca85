// The engine log and its sinks.
#include "platform/core/Log.h"

#include <atomic>
#include <cstdio>
#include <map>

namespace eng {
namespace {
struct LogState {
    std::mutex mutex;
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    bool console = true;
    LogLevel consoleLevel = LogLevel::Info;
};
LogState& State() {
    static LogState s;
    return s;
}
const char* Prefix(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return "[info] ";
        case LogLevel::Warning: return "[warn] ";
        case LogLevel::Error: return "[error] ";
    }
    return "";
}
}  // namespace

void Log::Info(const std::string& m) { Write(LogLevel::Info, m); }
void Log::Warning(const std::string& m) { Write(LogLevel::Warning, m); }
void Log::Error(const std::string& m) { Write(LogLevel::Error, m); }

void Log::Write(LogLevel level, const std::string& message) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LogEntry e{level, message};
    if (s.console && level >= s.consoleLevel) {
        std::fprintf(stderr, "%s%s\n", Prefix(level), message.c_str());
    }
    for (auto& [id, sink] : s.sinks) sink(e);
}

int Log::AddSink(Sink sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.sinks[id] = std::move(sink);
    return id;
}

void Log::RemoveSink(int id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(id);
}

void Log::SetConsoleEnabled(bool enabled) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.console = enabled;
}

void Log::SetConsoleLevel(LogLevel level) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.consoleLevel = level;
}

namespace {
bool ConsoleEnabled() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.console;
}
}  // namespace

LogCapture::LogCapture(bool echo) {
    mEchoBefore = ConsoleEnabled();
    if (!echo) Log::SetConsoleEnabled(false);
    mSinkId = Log::AddSink([this](const LogEntry& e) {
        std::lock_guard lock(mMutex);
        mEntries.push_back(e);
    });
}

LogCapture::~LogCapture() {
    Log::RemoveSink(mSinkId);
    Log::SetConsoleEnabled(mEchoBefore);
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(mMutex);
    return mEntries;
}

std::vector<std::string> LogCapture::Messages(LogLevel level) const {
    std::lock_guard lock(mMutex);
    std::vector<std::string> out;
    for (auto& e : mEntries)
        if (e.level == level) out.push_back(e.message);
    return out;
}

bool LogCapture::Contains(const std::string& fragment) const {
    std::lock_guard lock(mMutex);
    for (auto& e : mEntries)
        if (e.message.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, const std::string& fragment) const {
    std::lock_guard lock(mMutex);
    for (auto& e : mEntries)
        if (e.level == level && e.message.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(LogLevel level) const {
    std::lock_guard lock(mMutex);
    int n = 0;
    for (auto& e : mEntries) n += e.level == level;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard lock(mMutex);
    mEntries.clear();
}

}  // namespace eng
