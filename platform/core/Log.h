// The engine log: three levels, pluggable sinks, and a capture for tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string message;  ///< UTF-8, exactly as logged
};

/// Process-wide log. Thread-safe; sinks are called under the log's lock, so a sink must not log.
class Log {
public:
    using Sink = std::function<void(const LogEntry&)>;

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
