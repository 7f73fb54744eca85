// The engine log and its sinks.
#include "platform/core/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

namespace eng {
namespace {
// Delivers log lines to stderr, to an optional file and to registered callbacks. The level
// shorthands lead to Log::Write, which visits the three in that order under one mutex, so lines
// from several threads arrive whole and in the same sequence. That mutex is not recursive, so code
// that holds it prints its own warnings straight to stderr instead of logging them. OpenFile
// shifts earlier files up by one before it installs a new handle, and LogCapture is a sink that
// keeps entries under a second mutex of its own.
struct LogState {
    std::mutex mutex;
    // Keyed by id, and ids only grow, so sinks run in the order they were added.
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    bool console = true;
    LogLevel consoleLevel = LogLevel::Info;
    std::FILE* file = nullptr;
    std::string filePath;
    bool fileFailed = false;  // a write failed: warned once, the file is given up
};
std::atomic<bool> gDebug{false};
LogState& State() {
    // Built on first use, so a line logged from another file's static initialiser finds it ready;
    // the language makes that first use thread-safe.
    static LogState s;
    return s;
}
const char* Prefix(LogLevel l) {
    switch (l) {
        case LogLevel::Debug: return "[debug] ";
        case LogLevel::Info: return "[info] ";
        case LogLevel::Warning: return "[warn] ";
        case LogLevel::Error: return "[error] ";
    }
    return "";
}

std::string LocalTime() {
    timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    // The timestamp takes 19 characters and the milliseconds go right behind them: 7,000,000 ns
    // gives ".007".
    std::snprintf(buf + n, sizeof buf - n, ".%03ld", ts.tv_nsec / 1000000);
    return buf;
}

// Under the state's lock.
void WriteFileLine(LogState& s, LogLevel level, const std::string& message) {
    if (!s.file) return;
    const std::string line = LocalTime() + " " + Prefix(level) + message + "\n";
    // Flushing line by line hands each one to the system before Write returns, so a later crash of
    // the process does not lose it.
    if (std::fwrite(line.data(), 1, line.size(), s.file) != line.size() || std::fflush(s.file) != 0) {
        // Saved at once, since fclose may overwrite errno before the warning uses it.
        const int err = errno;
        std::fclose(s.file);
        s.file = nullptr;
        if (!s.fileFailed && s.console)
            std::fprintf(stderr, "[warn] Log: writing %s failed (%s), the log goes on in the terminal only\n",
                         s.filePath.c_str(), std::strerror(err));
        s.fileFailed = true;
    }
}
}  // namespace

void Log::Debug(const std::string& m) {
    // Tested ahead of the lock, so a disabled debug line costs one atomic load. Relaxed order is
    // enough because the flag guards no other data.
    if (gDebug.load(std::memory_order_relaxed)) Write(LogLevel::Debug, m);
}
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
    WriteFileLine(s, level, message);
    // Sinks run with the lock held, so one that adds or removes a sink would block on itself.
    for (auto& [id, sink] : s.sinks) sink(e);
}

void Log::SetDebugEnabled(bool enabled) { gDebug = enabled; }
bool Log::debugEnabled() { return gDebug; }

bool Log::OpenFile(const std::string& dir, const std::string& name, int keep) {
    namespace fs = std::filesystem;
    // Must come before the renames and before this function takes the lock, as CloseFile locks the
    // same mutex.
    CloseFile();
    auto& s = State();
    auto warn = [&](const std::string& what) {
        std::lock_guard lock(s.mutex);
        if (s.console) std::fprintf(stderr, "[warn] Log: %s, the log goes to the terminal only\n", what.c_str());
        return false;
    };
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return warn("the log folder " + dir + " cannot be made");
    const fs::path base = fs::path(dir) / (name + ".log");
    auto numbered = [&](int k) { return fs::path(base.string() + "." + std::to_string(k)); };
    // The oldest kept run goes first, then each moves up by one; a failed move loses only that old file.
    fs::remove(numbered(keep), ec);
    // Runs from high to low so no move lands on a file still waiting: with keep 3, .3 is deleted,
    // .2 becomes .3, .1 becomes .2, then the last log becomes .1.
    for (int k = keep - 1; k >= 1; --k)
        if (fs::exists(numbered(k), ec)) fs::rename(numbered(k), numbered(k + 1), ec);
    if (keep >= 1 && fs::exists(base, ec)) fs::rename(base, numbered(1), ec);
    std::FILE* f = std::fopen(base.c_str(), "we");
    if (!f) return warn("the log file " + base.string() + " cannot be opened (" + std::strerror(errno) + ")");
    std::lock_guard lock(s.mutex);
    s.file = f;
    s.filePath = base.string();
    s.fileFailed = false;
    return true;
}

void Log::CloseFile() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.filePath.clear();
}

std::string Log::filePath() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.filePath;
}

int Log::AddSink(Sink sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.sinks[id] = std::move(sink);
    return id;
}

// Waits for a Write in progress, so once it returns the sink is neither running nor called again.
// An unknown id is ignored.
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
        // Lock order is the log's mutex, then this one; the readers below take only this one, so
        // the two cannot deadlock.
        std::lock_guard lock(mMutex);
        mEntries.push_back(e);
    });
}

LogCapture::~LogCapture() {
    // Goes first: the callback points at this object, and no line may reach it once its members
    // are gone.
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
