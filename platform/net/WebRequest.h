// Web requests over libcurl: non-blocking GETs polled once a frame, completion on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

/// How a request ended. `Http` means a response with status 400 or above (its body is kept).
enum class WebErrorKind { None, Connection, Http, Timeout, Cancelled };

/// Printable name of an error kind ("none", "connection", "http", "timeout", "cancelled").
const char* WebErrorKindName(WebErrorKind kind);

/// Creation parameters; every field has a usable default.
struct WebRequestOptions {
    /// Whole transfer limit in seconds (0: none).
    double timeoutSeconds = 30.0;
    /// Limit for the connection and TLS handshake in seconds.
    double connectTimeoutSeconds = 15.0;
    /// Certificate authorities to trust instead of the system's (PEM file); empty: the process-wide default
    /// (WebRequests::SetCaFile), else the system store. Certificate and host checks are always on.
    std::string caFile;
    /// A body longer than this fails the request as a connection error (guards memory against a bad server).
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
    /// Redirects followed; an https request is never redirected to plain http.
    int maxRedirects = 5;
    /// Extra request headers, "Name: value".
    std::vector<std::string> headers;
};

/// One GET. Created by WebRequest::Get; the engine keeps it alive until it has finished and its
/// callback ran. All accessors are for the main thread.
class WebRequest {
public:
    using Callback = std::function<void(WebRequest&)>;

    /// Starts a GET at once and returns without blocking. `onDone` runs on the main thread during the
    /// frame poll that sees the end (never inside this call), also for errors and cancellation.
    static std::shared_ptr<WebRequest> Get(const std::string& url, Callback onDone = {}, WebRequestOptions options = {});

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& url() const { return mUrl; }
    /// True once the request has ended in any way.
    bool isDone() const { return mDone; }
    /// Ended without error (status below 400).
    bool succeeded() const { return mDone && mErrorKind == WebErrorKind::None; }
    /// HTTP status of the last response, 0 when none arrived.
    long responseCode() const { return mStatus; }
    WebErrorKind errorKind() const { return mErrorKind; }
    /// Human-readable cause, empty on success (for an HTTP error: "HTTP 404").
    const std::string& error() const { return mError; }
    /// The body bytes received (complete once done).
    const std::vector<std::uint8_t>& data() const { return mBody; }
    std::string text() const { return std::string(mBody.begin(), mBody.end()); }
    std::size_t downloadedBytes() const { return mBody.size(); }

    /// Stops the transfer; the request ends as Cancelled and its callback runs at the next poll.
    /// Does nothing once done.
    void Cancel();

private:
    friend class WebRequests;
    struct Impl;
    WebRequest() = default;
    void Finish(WebErrorKind kind, long status, std::string error);

    std::string mUrl;
    Callback mOnDone;
    WebRequestOptions mOptions;
    std::vector<std::uint8_t> mBody;
    std::string mError;
    long mStatus = 0;
    WebErrorKind mErrorKind = WebErrorKind::None;
    bool mDone = false;
    bool mCancelRequested = false;
    bool mTooLarge = false;
    void* mEasy = nullptr;  // CURL*, owned while the transfer runs
    std::vector<char> mErrorBuffer;
    void* mHeaderList = nullptr;  // curl_slist*
};

/// The poller: a frame system in the Input phase, registered with the world on the first request.
/// On a world reset every running request ends as Cancelled and its callback is dropped unrun, since the
/// objects it would touch are gone.
class WebRequests {
public:
    /// Process-wide CA file used when a request names none (tests point it at their own authority).
    static void SetCaFile(const std::string& pemPath);
    static const std::string& CaFile();
    /// Advances every transfer without blocking and runs the callbacks of the finished ones (the frame
    /// system calls this; tests may too).
    static void Poll();
    /// Requests started and not yet ended.
    static int ActiveCount();
    /// Every request started since the process began (tests watch it to see when a request goes out).
    static std::uint64_t StartedCount();
    /// Ends every running request as Cancelled; callbacks run if `runCallbacks`.
    static void CancelAll(bool runCallbacks);
};

}  // namespace eng
