// Web requests against a local HTTPS server with a run-time authority: results, error kinds, cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "TestWorld.h"
#include "platform/net/TlsTestServer.h"
#include "platform/net/WebRequest.h"

namespace {

using eng::WebErrorKind;
using eng::WebRequest;
using eng::WebRequests;

// Gives each test its own directory, authority and running HTTPS server. The trusted authority is
// set for the whole process, so TearDown has to put it back, and requests move forward only while
// a test steps frames, which WaitDone does.
class WebRequestTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        certDir = test::MakeTempDir("mr-tls");
        tls = nettest::MakeTls(certDir, "trusted");
        WebRequests::SetCaFile(tls.caFile);
        server = std::make_unique<nettest::HttpsServer>(tls);
        auto& s = server->server();
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello, world", "text/plain");
        });
        s.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            std::string b;
            // Covers all 256 byte values, including zero, so a body treated as a C string or
            // converted as text would arrive short or changed.
            for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
            res.set_content(b, "application/octet-stream");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Answers after about 3 seconds at most (300 steps of 10 ms), and looks at stopSlow in
            // each step so that TearDown need not wait that long.
            for (int i = 0; i < 300 && !stopSlow; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late", "text/plain");
        });
        s.Get("/dropped", [](const httplib::Request&, httplib::Response& res) {
            // Announces 1000 bytes but delivers 10, so the client has a status line and part of a
            // body when the connection ends.
            res.set_content_provider(1000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;  // drops the connection mid-body
                                         sink.write("0123456789", 10);
                                         return true;
                                     });
        });
        s.Get("/to-http", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://127.0.0.1:1/hello");
        });
        s.Get("/to-hello", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        // Comes last, so all routes are in place before the serving thread can accept a request.
        server->Start();
    }
    void TearDown() override {
        // Set first, because destroying the server below joins its thread and would otherwise wait
        // for a slow handler to finish.
        stopSlow = true;
        // Callbacks refer to local variables of the test body, which are gone by now, so no
        // request may stay active and complete later.
        WebRequests::CancelAll(false);
        server.reset();
        WebRequests::SetCaFile("");
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(certDir, ec);
        test::WorldTest::TearDown();
    }

    // Frames run on simulated time while the transfer runs on wall time: step until done, with a generous
    // wall-clock guard so a hang fails the test instead of blocking it.
    void WaitDone(const std::shared_ptr<WebRequest>& r) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!r->isDone() && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed ASSERT returns from this helper only; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(r->isDone()) << r->url();
    }

    std::string certDir;
    nettest::TlsFiles tls;
    std::unique_ptr<nettest::HttpsServer> server;
    // Atomic because the test thread writes it while a server thread reads it in the /slow
    // handler.
    std::atomic<bool> stopSlow{false};
};

TEST_F(WebRequestTest, GetDeliversStatusAndBodyOnTheMainThreadDuringAFrame) {
    const auto mainThread = std::this_thread::get_id();
    int calls = 0;
    std::thread::id cbThread;
    auto r = WebRequest::Get(server->Url("/bytes"), [&](WebRequest& done) {
        ++calls;
        cbThread = std::this_thread::get_id();
        EXPECT_TRUE(done.isDone());
    });
    EXPECT_EQ(calls, 0) << "never called inside Get";
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(WebRequests::ActiveCount(), 1);
    WaitDone(r);
    // One more frame after completion shows that the callback is not delivered a second time.
    Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cbThread, mainThread);
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(r->errorKind(), WebErrorKind::None);
    EXPECT_EQ(r->responseCode(), 200);
    // ASSERT, not EXPECT, so a short body ends the test before the loop indexes past its end.
    ASSERT_EQ(r->data().size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(r->data()[i], i);
    EXPECT_EQ(WebRequests::ActiveCount(), 0);
}

TEST_F(WebRequestTest, BothHostNamesOfTheCertificateWork) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto r = WebRequest::Get(server->Url("/hello", host));
        WaitDone(r);
        EXPECT_TRUE(r->succeeded()) << r->error();
        EXPECT_EQ(r->text(), "hello, world");
    }
}

struct FailureCase {
    const char* name;
    std::string path;
    double timeout;
    std::size_t maxBody;
    WebErrorKind kind;
    // The status expected beside the error: 0 when no response arrived at all, otherwise the last
    // one received, even though the request failed.
    long status;
    // An empty fragment is found in any message, so such rows leave the wording unchecked.
    const char* errorFragment;
};

TEST_F(WebRequestTest, FailuresAreClassified) {
    // The numbers decide the outcome: 0.5 s runs out before /slow answers at about 3 s, and the
    // 256 bytes of /bytes exceed the limit of 100. The dropped and oversized bodies keep status
    // 200 because the headers had already arrived, and the refused redirect keeps its 302.
    const FailureCase cases[] = {
        {"http error keeps the body", "/missing", 30, 1 << 20, WebErrorKind::Http, 404, "HTTP 404"},
        {"timeout", "/slow", 0.5, 1 << 20, WebErrorKind::Timeout, 0, "timed out"},
        {"dropped mid-body", "/dropped", 30, 1 << 20, WebErrorKind::Connection, 200, ""},
        {"body over the limit", "/bytes", 30, 100, WebErrorKind::Connection, 200, "larger than 100"},
        {"https never redirected to http", "/to-http", 30, 1 << 20, WebErrorKind::Connection, 302, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eng::WebRequestOptions o;
        o.timeoutSeconds = c.timeout;
        o.maxBodyBytes = c.maxBody;
        auto r = WebRequest::Get(server->Url(c.path), {}, o);
        WaitDone(r);
        EXPECT_EQ(r->errorKind(), c.kind) << eng::WebErrorKindName(r->errorKind()) << ": " << r->error();
        EXPECT_FALSE(r->succeeded());
        EXPECT_EQ(r->responseCode(), c.status);
        EXPECT_NE(r->error().find(c.errorFragment), std::string::npos) << r->error();
        // Only an HTTP error is a complete response, so its body stays readable next to the error.
        if (c.kind == WebErrorKind::Http) {
            EXPECT_EQ(r->text(), "no such thing");
        }
    }
    // The target "/hello" is relative and so stays on https, unlike /to-http, which would leave
    // it.
    auto ok = WebRequest::Get(server->Url("/to-hello"));
    WaitDone(ok);
    EXPECT_EQ(ok->text(), "hello, world") << "same-scheme redirects are followed";
}

TEST_F(WebRequestTest, UntrustedOrMismatchedCertificatesAreRejected) {
    // A server whose authority the client does not trust.
    auto other = nettest::MakeTls(certDir, "stranger");
    nettest::HttpsServer stranger(other);
    stranger.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    stranger.Start();
    // The client still trusts only the authority from SetUp, so the handshake with a server signed
    // by "stranger" must fail.
    auto r = WebRequest::Get(stranger.Url("/hello"));
    WaitDone(r);
    EXPECT_EQ(r->errorKind(), WebErrorKind::Connection);
    // Checking the wording separates a rejected certificate from a refused connection, which has
    // the same error kind.
    EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
    EXPECT_TRUE(r->data().empty());

    // The system store does not know the test authority either.
    eng::WebRequestOptions systemStore;
    WebRequests::SetCaFile("");
    auto sys = WebRequest::Get(server->Url("/hello"), {}, systemStore);
    WaitDone(sys);
    EXPECT_EQ(sys->errorKind(), WebErrorKind::Connection);
    WebRequests::SetCaFile(tls.caFile);

    // A trusted authority, but the certificate names another host.
    auto wrongName = nettest::MakeTls(certDir, "wrongname", "DNS:example.test");
    nettest::HttpsServer misnamed(wrongName);
    misnamed.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    misnamed.Start();
    eng::WebRequestOptions trustIt;
    // Trusting this server's own authority for the one request leaves the name as the only
    // mismatch: the certificate is for example.test, the URL says 127.0.0.1.
    trustIt.caFile = wrongName.caFile;
    auto m = WebRequest::Get(misnamed.Url("/hello"), {}, trustIt);
    WaitDone(m);
    EXPECT_EQ(m->errorKind(), WebErrorKind::Connection);
    EXPECT_TRUE(m->data().empty());
}

TEST_F(WebRequestTest, RefusedConnectionsAndForeignSchemes) {
    int freePort = server->port();
    // With the server stopped, nothing listens on the port just read. TearDown stops it again,
    // which does nothing once the thread has been joined.
    server->Stop();
    auto refused = WebRequest::Get("https://127.0.0.1:" + std::to_string(freePort) + "/hello");
    WaitDone(refused);
    EXPECT_EQ(refused->errorKind(), WebErrorKind::Connection);

    // Unusable URLs fail the same way as network errors: Get still returns a request, and the
    // callback comes once in a later frame, never inside Get. The empty data shows that the local
    // file was not read.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not a url", ""}) {
        SCOPED_TRACE(url);
        int calls = 0;
        auto r = WebRequest::Get(url, [&](WebRequest&) { ++calls; });
        EXPECT_EQ(calls, 0);
        WaitDone(r);
        Frames(1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(r->errorKind(), WebErrorKind::Connection);
        EXPECT_TRUE(r->data().empty());
    }
}

TEST_F(WebRequestTest, CancelEndsTheRequestAndCallsBackOnTheNextPoll) {
    WebErrorKind seen = WebErrorKind::None;
    int calls = 0;
    auto r = WebRequest::Get(server->Url("/slow"), [&](WebRequest& d) {
        ++calls;
        seen = d.errorKind();
    });
    Frames(2);
    // Cancel marks the request done at once but leaves the callback to the next frame, so the
    // caller is never re-entered from its own Cancel().
    r->Cancel();
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(calls, 0);
    Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, WebErrorKind::Cancelled);
    r->Cancel();
    Frames(1);
    EXPECT_EQ(calls, 1) << "cancelling a finished request does nothing";
}

TEST_F(WebRequestTest, WorldResetCancelsRunningRequestsWithoutCallingBack) {
    int calls = 0;
    auto r = WebRequest::Get(server->Url("/slow"), [&](WebRequest&) { ++calls; });
    Frames(2);
    // Unlike Cancel, a reset also drops the callback: the request ends as Cancelled, and the three
    // frames below deliver nothing.
    eng::World::Get().Reset();
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->errorKind(), WebErrorKind::Cancelled);
    EXPECT_EQ(WebRequests::ActiveCount(), 0);
    Frames(3);
    EXPECT_EQ(calls, 0);

    // The poller still runs after the reset.
    auto again = WebRequest::Get(server->Url("/hello"));
    // This request could not complete if the reset had also stopped the per-frame polling.
    WaitDone(again);
    EXPECT_TRUE(again->succeeded());
}

TEST_F(WebRequestTest, CallbacksMayStartNewRequests) {
    std::shared_ptr<WebRequest> second;
    auto first = WebRequest::Get(server->Url("/hello"), [&](WebRequest&) {
        // Starts a request while the finished one is still being delivered, so the set of active
        // requests must tolerate an addition in the middle of a poll.
        second = WebRequest::Get(server->Url("/bytes"));
    });
    WaitDone(first);
    Frames(1);
    // The pointer is filled in only by the callback, so it is checked before WaitDone dereferences
    // it.
    ASSERT_NE(second, nullptr);
    WaitDone(second);
    EXPECT_EQ(second->data().size(), 256u);
}

}  // namespace
