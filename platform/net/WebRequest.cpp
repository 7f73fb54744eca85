// libcurl multi-interface poller: one frame system drives every transfer without blocking the loop.
#include "platform/net/WebRequest.h"

#include <algorithm>

#include <curl/curl.h>

#include "platform/core/GameObject.h"  // before World.h, which is not self-contained
#include "platform/core/Log.h"
#include "platform/lazy/LazyLibrary.h"
#include "platform/core/World.h"

namespace eng {

// Runs HTTP GETs through one libcurl multi handle held by a process-wide Manager. Get configures
// an easy handle and puts the request in `running`; Poll moves the transfers on, turns a
// completion into an error kind through Finish, frees the handle and shifts the request to
// `finished`. Callbacks run at the end of Poll from a list swapped out beforehand, so failures in
// Get and cancellations also report through a later Poll. The shared_ptr in `running` keeps a
// request alive while libcurl holds its raw pointer. The shared state has no lock, so everything
// belongs on one thread.
const char* WebErrorKindName(WebErrorKind kind) {
    switch (kind) {
        case WebErrorKind::None: return "none";
        case WebErrorKind::Connection: return "connection";
        case WebErrorKind::Http: return "http";
        case WebErrorKind::Timeout: return "timeout";
        case WebErrorKind::Cancelled: return "cancelled";
    }
    return "unknown";
}

namespace {

class NetSystem : public ISystem {
public:
    void Step(FramePhase) override { WebRequests::Poll(); }
    void OnWorldReset() override { WebRequests::CancelAll(false); }
};

// Process-wide state, built on the first call to M(). A request sits in `running` until it ends,
// then in `finished` until Poll or CancelAll takes it out.
struct Manager {
    // Stays null when the library or the handle is unavailable; Get then fails the request and
    // Poll skips the transfer work.
    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<WebRequest>> running;
    std::vector<std::shared_ptr<WebRequest>> finished;  // ended, callback not yet run
    std::string caFile;
    NetSystem system;
    bool registered = false;
    bool polling = false;
    std::uint64_t started = 0;

    Manager() {
        if (!LazyLibrary::Load(MR_LAZY_CURL, "curl_multi_init")) {
            Log::Error("Net: the network library is missing; every request will fail");
            return;
        }
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        if (!multi) Log::Error("Net: libcurl multi handle could not be created; every request will fail");
    }

    // Called from Get rather than the constructor, so setting a CA file or reading a counter
    // doesn't add the system to the world.
    void EnsureRegistered() {
        if (registered) return;
        World::Get().AddSystem(&system, {FramePhase::Input});
        registered = true;
    }
};

// Never destroyed: requests may still be referenced while statics go away at exit.
Manager& M() {
    static Manager* m = new Manager();
    return *m;
}

}  // namespace

struct WebRequest::Impl {
    static std::size_t WriteBody(char* ptr, std::size_t size, std::size_t nmemb, void* userdata) {
        return Write(*static_cast<WebRequest*>(userdata), ptr, size * nmemb);
    }
    // Appends a chunk if the body stays within the limit; a total equal to maxBodyBytes still
    // passes. The check precedes the insert, so the chunk that goes over is not stored.
    static std::size_t Write(WebRequest& r, const char* ptr, std::size_t n) {
        if (r.mBody.size() + n > r.mOptions.maxBodyBytes) {
            r.mTooLarge = true;
            return 0;  // aborts the transfer with CURLE_WRITE_ERROR
        }
        r.mBody.insert(r.mBody.end(), reinterpret_cast<const std::uint8_t*>(ptr),
                       reinterpret_cast<const std::uint8_t*>(ptr) + n);
        return n;
    }

    // Detaches the easy handle from the multi handle before cleaning it up, the order libcurl
    // requires, and frees the header list last because the handle refers to it. Clearing the
    // pointers makes a repeated call harmless, as when the destructor runs after Poll or Cancel
    // has released.
    static void Release(WebRequest& r) {
        if (r.mEasy) {
            if (M().multi) curl_multi_remove_handle(M().multi, static_cast<CURL*>(r.mEasy));
            curl_easy_cleanup(static_cast<CURL*>(r.mEasy));
            r.mEasy = nullptr;
        }
        if (r.mHeaderList) {
            curl_slist_free_all(static_cast<curl_slist*>(r.mHeaderList));
            r.mHeaderList = nullptr;
        }
    }

    // Returns false, with the cause in `why`, when the URL, the protocol list or the CA file is
    // refused. The caller must then call Release.
    static bool Setup(WebRequest& r, CURL* e, std::string& why) {
        auto ok = [&](CURLcode c, const char* what) {
            if (c != CURLE_OK) why = std::string(what) + ": " + curl_easy_strerror(c);
            return c == CURLE_OK;
        };
        const std::string& ca = !r.mOptions.caFile.empty() ? r.mOptions.caFile : M().caFile;
        bool https = r.mUrl.size() >= 8 && curl_strnequal(r.mUrl.c_str(), "https://", 8);
        // Sized before its address goes to libcurl and not resized afterwards, since libcurl
        // writes here during the transfer.
        r.mErrorBuffer.assign(CURL_ERROR_SIZE, '\0');
        if (!ok(curl_easy_setopt(e, CURLOPT_URL, r.mUrl.c_str()), "url")) return false;
        // Lets Poll get from a finished easy handle back to its request.
        curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.mErrorBuffer.data());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        if (!ok(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"), "protocols")) return false;
        // An https address must not be downgraded to plain http by a redirect.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.mOptions.maxRedirects > 0 ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, r.mOptions.maxRedirects)));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(0.0, r.mOptions.timeoutSeconds) * 1000.0));
        // The floor of 1 ms matters because libcurl reads 0 as its own default connect timeout.
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::max(0.001, r.mOptions.connectTimeoutSeconds) * 1000.0));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ca.empty() && !ok(curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str()), "CA file")) return false;
        curl_easy_setopt(e, CURLOPT_USERAGENT, "MouldRush/" MR_VERSION);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_slist* list = nullptr;
        for (const std::string& h : r.mOptions.headers) list = curl_slist_append(list, h.c_str());
        // Stored in the request because libcurl doesn't copy the list; it must outlive the
        // transfer.
        r.mHeaderList = list;
        if (list) curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
        return true;
    }
};

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url, Callback onDone, WebRequestOptions options) {
    Manager& m = M();
    m.EnsureRegistered();
    ++m.started;
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->mUrl = url;
    r->mOnDone = std::move(onDone);
    r->mOptions = std::move(options);

    std::string why;
    CURL* e = m.multi ? curl_easy_init() : nullptr;
    if (!e) {
        // Ended at once but only queued, so the caller gets the request back before its callback
        // runs.
        r->Finish(WebErrorKind::Connection, 0, "could not create a transfer");
        m.finished.push_back(r);
        return r;
    }
    r->mEasy = e;
    if (!Impl::Setup(*r, e, why) || curl_multi_add_handle(m.multi, e) != CURLM_OK) {
        Impl::Release(*r);
        // `why` is empty when Setup succeeded and adding the handle was what failed.
        r->Finish(WebErrorKind::Connection, 0, why.empty() ? "could not start the transfer" : why);
        m.finished.push_back(r);
        return r;
    }
    m.running.push_back(r);
    return r;
}

WebRequest::~WebRequest() { Impl::Release(*this); }

void WebRequest::Finish(WebErrorKind kind, long status, std::string error) {
    mErrorKind = kind;
    mStatus = status;
    mError = std::move(error);
    mDone = true;
}

void WebRequest::Cancel() {
    if (mDone) return;
    Manager& m = M();
    Impl::Release(*this);
    Finish(WebErrorKind::Cancelled, mStatus, "cancelled");
    auto it = std::find_if(m.running.begin(), m.running.end(), [this](auto& p) { return p.get() == this; });
    if (it != m.running.end()) {
        // Queued before the erase, because `running` may hold the last reference to this object.
        m.finished.push_back(*it);
        m.running.erase(it);
    }
}

void WebRequests::SetCaFile(const std::string& pemPath) { M().caFile = pemPath; }
const std::string& WebRequests::CaFile() { return M().caFile; }

int WebRequests::ActiveCount() { return static_cast<int>(M().running.size()); }
std::uint64_t WebRequests::StartedCount() { return M().started; }

void WebRequests::Poll() {
    Manager& m = M();
    if (m.polling) return;  // a callback that polls again would run callbacks out of order
    m.polling = true;
    if (m.multi && !m.running.empty()) {
        int still = 0;
        CURLMcode mc = curl_multi_perform(m.multi, &still);
        if (mc != CURLM_OK) Log::Error(std::string("Net: transfer step failed: ") + curl_multi_strerror(mc));
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Handle and result are copied out because the message doesn't survive removal of the
            // easy handle in Release.
            CURL* e = msg->easy_handle;
            CURLcode code = msg->data.result;
            WebRequest* raw = nullptr;
            curl_easy_getinfo(e, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
            auto it = std::find_if(m.running.begin(), m.running.end(), [raw](auto& p) { return p.get() == raw; });
            if (it == m.running.end()) continue;
            std::shared_ptr<WebRequest> r = *it;
            m.running.erase(it);
            long status = 0;
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
            std::string detail = r->mErrorBuffer.empty() ? std::string() : std::string(r->mErrorBuffer.data());
            // The buffer starts zeroed, so it reads as empty when libcurl wrote no detail.
            if (detail.empty()) detail = curl_easy_strerror(code);
            // A 404 arrives as CURLE_OK because the transfer itself worked, so the status decides.
            // A body over the limit arrives as a write error, which mTooLarge tells apart from
            // other failures.
            if (code == CURLE_OK && status >= 400)
                r->Finish(WebErrorKind::Http, status, "HTTP " + std::to_string(status));
            else if (code == CURLE_OK)
                r->Finish(WebErrorKind::None, status, "");
            else if (code == CURLE_OPERATION_TIMEDOUT)
                r->Finish(WebErrorKind::Timeout, status, "timed out: " + detail);
            else if (r->mTooLarge)
                r->Finish(WebErrorKind::Connection, status,
                          "body larger than " + std::to_string(r->mOptions.maxBodyBytes) + " bytes");
            else
                r->Finish(WebErrorKind::Connection, status, detail);
            WebRequest::Impl::Release(*r);
            m.finished.push_back(std::move(r));
        }
    }
    // Callbacks may start or cancel requests; those land in the lists for the next poll.
    std::vector<std::shared_ptr<WebRequest>> done;
    done.swap(m.finished);
    m.polling = false;
    for (auto& r : done) {
        // Moved out and cleared, so the callback runs at most once and its captures are released
        // afterwards, even if they hold the request itself.
        auto cb = std::move(r->mOnDone);
        r->mOnDone = nullptr;
        if (cb) cb(*r);
    }
}

void WebRequests::CancelAll(bool runCallbacks) {
    Manager& m = M();
    // Iterates a copy because Cancel erases from m.running.
    auto running = m.running;
    for (auto& r : running) r->Cancel();
    if (!runCallbacks) {
        // Also covers requests that ended earlier and were still waiting for their callback.
        for (auto& r : m.finished) r->mOnDone = nullptr;
        m.finished.clear();
    }
}

}  // namespace eng
