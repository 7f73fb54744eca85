// The engine log: four levels, pluggable sinks, the run's log file, and a capture for tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace eng {

/// Debug lines exist only while switched on (Log::SetDebugEnabled, the host's --verbose).
enum class LogLevel { Debug, Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string message;  ///< UTF-8, exactly as logged
};

/// Process-wide log. Thread-safe; sinks are called under the log's lock, so a sink must not log.
class Log {
public:
    using Sink = std::function<void(const LogEntry&)>;

    static void Debug(const std::string& message);
    static void Info(const std::string& message);
    static void Warning(const std::string& message);
    static void Error(const std::string& message);
    static void Write(LogLevel level, const std::string& message);

    /// Adds a sink; returns an id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    /// The default sink prints to stderr ("[info] ...", "[warn] ...", "[error] ..."); it can be muted.
    static void SetConsoleEnabled(bool enabled);
    /// Least level the console sink prints (others still reach added sinks).
    static void SetConsoleLevel(LogLevel level);
    /// Debug lines are dropped before any sink unless this is on (off by default).
    static void SetDebugEnabled(bool enabled);
    static bool debugEnabled();

    /// Starts this run's log file "<dir>/<name>.log": the previous runs' files move to "<name>.log.1" (the
    /// last run) up to "<name>.log.<keep>", the oldest dropped. Every line from then on is written there too,
    /// with the local time. False, with one warning on the console only, when the folder cannot be made or
    /// the file opened; the log goes on without a file. A line that cannot be written is dropped (one
    /// console warning the first time); it never stops the caller.
    static bool OpenFile(const std::string& dir, const std::string& name = "mouldrush", int keep = 5);
    /// Flushes and closes the file (idempotent).
    static void CloseFile();
    /// The open log file's path ("" when none is open).
    static std::string filePath();
};

/// Collects every log line while alive (tests). Also mutes the console unless `echo` is true.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Messages(LogLevel level) const;
    /// True if some line of that level contains `fragment`.
    bool Contains(const std::string& fragment) const;
    bool Contains(LogLevel level, const std::string& fragment) const;
    int Count(LogLevel level) const;
    void Clear();

private:
    mutable std::mutex mMutex;
    std::vector<LogEntry> mEntries;
    int mSinkId = -1;
    bool mEchoBefore = true;
};

}  // namespace eng
