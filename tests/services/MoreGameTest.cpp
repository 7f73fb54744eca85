// Cross-promotion against a local HTTPS server: manifest, cached-picture check, back-off, cards and taps.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "TestWorld.h"
#include "platform/kit/EngineAnalytics.h"
#include "platform/net/TlsTestServer.h"
#include "platform/net/WebRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventData.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "services/CryptUtils.h"
#include "services/GifEncoder.h"
#include "services/GifPlayer.h"
#include "services/MoreGameUrlOpener.h"
#include "services/ZebApplicationStandaloneImp.h"
#include "services/ZebMoreGame.h"
#include "services/ZebMoreGameView.h"

namespace {

using eng::GameObject;
using eng::WebRequests;
namespace fs = std::filesystem;

/// The desktop facade with a channel the test chooses.
class ChannelFacade : public ZebApplicationStandaloneImp {
public:
    // Static, so a test can pick the channel without holding the component, even before one
    // exists. It outlives the test, which is why SetUp sets it back to the usual channel.
    static inline Channel sChannel = Channel::android_googleplay;
    Channel channel() override { return sChannel; }
};

std::string MakeGif(std::uint32_t rgb, int frames = 2) {
    std::vector<GifEncodeFrame> fs;
    for (int i = 0; i < frames; ++i) {
        GifEncodeFrame f;
        f.width = f.height = 4;
        // Frames alternate between index 1, the requested colour, and index 2, white, so the first
        // frame shows the requested colour. Pictures made with different colours differ in their
        // bytes and therefore in their digests.
        f.indices.assign(16, static_cast<std::uint8_t>(1 + i % 2));
        fs.push_back(f);
    }
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(GifEncoder::Encode(4, 4, {0, rgb, 0xFFFFFF}, fs, 0, out));
    return std::string(out.begin(), out.end());
}

std::string Md5(const std::string& s) { return CryptUtils::Md5(s); }
std::string LowerMd5(const std::string& s) {
    std::string d = Md5(s);
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char can hold.
    for (char& ch : d) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return d;
}

/// What the server answers on one path: a queue of failing statuses first, then the body.
struct Route {
    std::string body;
    std::string type = "application/octet-stream";
    std::vector<int> failures;  // statuses answered first, one per request
    // Counts the requests for a registered path, including those answered with a failure. Requests
    // for other paths get a 404 and are counted nowhere.
    int hits = 0;
};

// Runs the real module against a local HTTPS server. A test fills the routes with Serve, calls
// Fetch and steps simulated frames until the module reaches the state it waits for; hit counts,
// the cache folder and the captured log then show what happened. The routes are shared between the
// test and the server's threads, so they are touched only under the mutex.
class MoreGameTest : public test::WorldTest {
protected:
    void SetUp() override {
        // The base class goes first: the steps below use the world, the stored settings and the
        // folders.
        test::WorldTest::SetUp();
        ChannelFacade::sChannel = ZebApplication::Channel::android_googleplay;
        certDir = test::MakeTempDir("mr-tls");
        tls = nettest::MakeTls(certDir, "moregame");
        // Makes the client accept the certificate made for this server. One made separately stays
        // unknown to it, which the stranger test relies on.
        WebRequests::SetCaFile(tls.caFile);
        server = std::make_unique<nettest::HttpsServer>(tls);
        // One handler for all paths. It looks up the route at the time of the request, so a test
        // can change an answer while the module is already waiting for its next try.
        server->server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = routes.find(req.path);
            if (it == routes.end()) {
                res.status = 404;
                return;
            }
            Route& r = it->second;
            ++r.hits;
            // Each request uses up one queued status: with {500, 503} the first two requests fail
            // with these and the third gets the body.
            if (!r.failures.empty()) {
                res.status = r.failures.front();
                r.failures.erase(r.failures.begin());
                return;
            }
            res.set_content(r.body, r.type.c_str());
        });
        server->Start();
        // Supplies the channel that becomes part of the manifest address. Tests that reset the
        // world must create it again.
        GameObject::Create("facade")->AddComponent<ChannelFacade>();
        eng::StoredSettings::SetString(ZebMoreGame::kHostSetting, server->Url("/moregame/"));
        // An output stream creates no folders, so without this WriteCache would silently write
        // nothing.
        eng::Paths::EnsureDir(eng::Paths::temporaryCachePath());
    }
    void TearDown() override {
        // Requests are cancelled while the server still exists, so none is left running against a
        // closed port.
        WebRequests::CancelAll(false);
        // Must happen here and not be left to the destructor: members are destroyed in reverse
        // order, so the mutex and the routes would be gone while the server could still call the
        // handler that uses them.
        server.reset();
        WebRequests::SetCaFile("");
        // The opener program is a setting shared by the whole process; the tap test replaces it
        // with a script in its own data folder.
        MoreGameUrlOpener::SetOpenerProgram("xdg-open");
        std::error_code ec;
        fs::remove_all(certDir, ec);
        test::WorldTest::TearDown();
    }

    // Holds for the channel chosen in SetUp only; a test that changes the channel changes the
    // address too.
    std::string ManifestPath() const { return "/moregame/android_googleplay/com.quornvale.mouldrush/moregame.json"; }
    void Serve(const std::string& path, const std::string& body, std::vector<int> failures = {},
               const std::string& type = "application/octet-stream") {
        std::lock_guard<std::mutex> lock(mutex);
        // Reuses an existing route, so body, type and failures are replaced but the hit count goes
        // on. Tests that serve a path several times compare against a count taken before.
        Route& r = routes[path];
        r.body = body;
        r.type = type;
        r.failures = std::move(failures);
    }
    int Hits(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = routes.find(path);
        // Uses find, because operator[] would add an empty route and turn later 404 answers into
        // successful ones.
        return it == routes.end() ? 0 : it->second.hits;
    }
    // By default the digest is the true one for gifBody. An empty hash selects that default too,
    // so an entry without a digest has to be made by erasing the key afterwards.
    nlohmann::json Entry(const std::string& name, const std::string& gifBody, int priority = 1,
                         const std::string& hash = "") {
        return {{"bundleID", "com.example." + name}, {"name", name}, {"title", name + " title"},
                {"buttonText", "Play " + name}, {"gif", server->Url("/pics/" + name + ".gif")},
                {"gifFileName", name + ".gif"}, {"gifHash", hash.empty() ? Md5(gifBody) : hash},
                {"url", "https://store.example/" + name}, {"priority", priority}};
    }
    std::string CachePath(const std::string& file) const { return eng::Paths::temporaryCachePath() + "/" + file; }
    void WriteCache(const std::string& file, const std::string& content) {
        std::ofstream(CachePath(file), std::ios::binary) << content;
    }
    static std::string ReadAll(const std::string& path) {
        std::string s;
        eng::ReadFile(path, s);
        return s;
    }

    /// Steps frames until `done` holds. Frames are simulated: while a request or digest is under way the
    /// loop also yields wall time to the server and worker; a wall-clock guard stops a hang.
    template <typename Pred>
    bool StepUntil(Pred done, double maxGameSeconds = 600) {
        // Two limits: one on wall time and one on game time. With the time scale at 0 game time
        // stands still, and only the wall-clock limit can end the loop.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        double until = eng::Time::timeAsDouble() + maxGameSeconds;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || eng::Time::timeAsDouble() > until) return false;
            Frames(1);
            ObserveTimeline();
            // Sleeps only while there is background work. Waiting for a retry costs no real time,
            // since those frames run as fast as they can be simulated.
            if (WebRequests::ActiveCount() > 0 || GameObject::Find("__MD5Thread__"))
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    /// Records the game time when a request starts ('S') and when the retry delay doubles ('F', a failure).
    void ObserveTimeline() {
        ZebMoreGame* m = ZebMoreGame::Instance();
        const std::uint64_t started = WebRequests::StartedCount();
        // Adds one mark for each request started since the last call, all with the current time.
        // Starts go before the failure mark, so a request that starts and fails within one step
        // still reads "SF".
        for (; lastStarted < started; ++lastStarted) timeline.push_back({'S', eng::Time::timeAsDouble()});
        if (m->nextReloadTime() != lastReload) timeline.push_back({'F', eng::Time::timeAsDouble()});
        lastReload = m->nextReloadTime();
    }
    // The counters are taken over before Fetch, so earlier requests leave no marks. The
    // observation right after it catches a request that Fetch starts at once, with its true time.
    void FetchObserved() {
        lastStarted = WebRequests::StartedCount();
        lastReload = ZebMoreGame::Instance()->nextReloadTime();
        timeline.clear();
        ZebMoreGame::Instance()->Fetch();
        ObserveTimeline();
    }
    bool FetchToSuccess() {
        FetchObserved();
        return StepUntil([] { return ZebMoreGame::Instance()->currentState() == MoreGameState::fetchsucceed; });
    }

    std::string certDir;
    nettest::TlsFiles tls;
    std::unique_ptr<nettest::HttpsServer> server;
    std::mutex mutex;
    std::map<std::string, Route> routes;
    std::vector<std::pair<char, double>> timeline;
    std::uint64_t lastStarted = 0;
    // The module's first retry delay, so that the first comparison sees no change.
    int lastReload = 8;
};

// ------------------------------------------------------------------------------------------ manager

TEST_F(MoreGameTest, InstanceIsOneObjectThatSurvivesSceneChanges) {
    ZebMoreGame* m = ZebMoreGame::Instance();
    EXPECT_EQ(ZebMoreGame::Instance(), m);
    EXPECT_EQ(m->gameObject()->GetName(), "__zeb_moregame__");
    EXPECT_EQ(m->gameObject()->scene(), eng::SceneManager::DontDestroyOnLoadScene().handle);
    EXPECT_EQ(m->currentState(), MoreGameState::none);
    EXPECT_EQ(m->nextReloadTime(), 8);
    EXPECT_EQ(m->MoreGamePath(), eng::Paths::persistentDataPath() + "/ZebMoreGame/");
    EXPECT_TRUE(fs::is_directory(m->MoreGamePath()));
    // With true as second argument the given channel is ignored: the address then has "editor" in
    // its place and a different package name.
    EXPECT_EQ(m->ManifestUrl("oppo", false), server->Url("/moregame/oppo/com.quornvale.mouldrush/moregame.json"));
    EXPECT_EQ(m->ManifestUrl("oppo", true), server->Url("/moregame/editor/com.quornvale.moregame/moregame.json"));
}

TEST_F(MoreGameTest, ChannelUnknownSendsNothingAndStaysFetching) {
    ChannelFacade::sChannel = ZebApplication::Channel::unknown;
    Serve(ManifestPath(), "{}");
    ZebMoreGame* m = ZebMoreGame::Instance();
    m->Fetch();
    EXPECT_EQ(m->currentState(), MoreGameState::fetching);
    // Long enough for three retries (8 + 16 + 32 = 56 s), had any been scheduled.
    Seconds(60);
    EXPECT_EQ(m->currentState(), MoreGameState::fetching);
    EXPECT_EQ(WebRequests::ActiveCount(), 0);
    EXPECT_EQ(Hits(ManifestPath()), 0);
    EXPECT_EQ(m->nextReloadTime(), 8) << "no retry either";
    // The state is still fetching, and that blocks a new attempt.
    m->Fetch();
    Seconds(1);
    EXPECT_EQ(Hits(ManifestPath()), 0) << "a second Fetch does nothing";
}

TEST_F(MoreGameTest, WithoutAnHttpsServerAddressNothingIsRequested) {
    // The second address points at the running server's own port but with plain http, so it is the
    // scheme that rules it out and not a missing server.
    for (const std::string& host : {std::string(""), "http://127.0.0.1:" + std::to_string(server->port()) + "/moregame/"}) {
        SCOPED_TRACE(host);
        // Discards the module of the previous round, so that Instance builds a fresh one for this
        // host.
        eng::World::Get().Reset();
        GameObject::Create("facade")->AddComponent<ChannelFacade>();
        eng::StoredSettings::SetString(ZebMoreGame::kHostSetting, host);
        eng::LogCapture log;
        ZebMoreGame* m = ZebMoreGame::Instance();
        m->Fetch();
        // Well over the first retry delay of 8 s.
        Seconds(20);
        EXPECT_EQ(m->currentState(), MoreGameState::fetching);
        EXPECT_EQ(WebRequests::ActiveCount(), 0);
        EXPECT_EQ(m->nextReloadTime(), 8);
        EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "stays idle"));
    }
}

TEST_F(MoreGameTest, MissingPicturesAreDownloadedAndTrusted) {
    const std::string a = MakeGif(0xFF0000), b = MakeGif(0x00FF00);
    Serve("/pics/a.gif", a);
    Serve("/pics/b.gif", b);
    // The inner braces become a JSON array, because their elements are objects and not pairs that
    // start with a string.
    Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a), Entry("b", b)}}}.dump());
    ASSERT_TRUE(FetchToSuccess());
    ZebMoreGame* m = ZebMoreGame::Instance();
    EXPECT_EQ(Hits(ManifestPath()), 1);
    EXPECT_EQ(Hits("/pics/a.gif"), 1);
    EXPECT_EQ(Hits("/pics/b.gif"), 1);
    EXPECT_EQ(ReadAll(CachePath("a.gif")), a);
    EXPECT_EQ(ReadAll(CachePath("b.gif")), b);
    // Completed is the mark on each entry that allows it to be shown; CanShow below depends on it.
    for (const auto& e : m->moreGameData()->info) EXPECT_TRUE(e.Completed) << e.name;
    EXPECT_TRUE(m->CanShow());
}

TEST_F(MoreGameTest, ValidCachedPicturesAreVerifiedByDigestAndNotDownloaded) {
    const std::string a = MakeGif(0xFF0000), b = MakeGif(0x0000FF);
    WriteCache("a.gif", a);
    WriteCache("b.gif", b);
    // Served although no download is expected: a request for a path without a route would not be
    // counted, and the zero below would prove nothing.
    Serve("/pics/a.gif", a);
    Serve("/pics/b.gif", b);
    Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a), Entry("b", b)}}}.dump());
    ASSERT_TRUE(FetchToSuccess());
    EXPECT_EQ(Hits("/pics/a.gif"), 0);
    EXPECT_EQ(Hits("/pics/b.gif"), 0);
}

TEST_F(MoreGameTest, DamagedOrUnmatchedCachedPicturesAreDownloadedAgain) {
    const std::string a = MakeGif(0xFF0000), b = MakeGif(0x00FF00), c = MakeGif(0x0000FF), b2 = MakeGif(0x00FFFF);
    WriteCache("a.gif", a.substr(0, a.size() / 2));  // truncated
    WriteCache("b.gif", b);                          // valid, but the manifest names a newer picture
    WriteCache("c.gif", c);                          // valid
    Serve("/pics/a.gif", a);
    // The server has the newer picture, matching the manifest's digest; the cached file is a
    // perfectly readable GIF but an outdated one.
    Serve("/pics/b.gif", b2);
    Serve("/pics/c.gif", c);
    Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a), Entry("b", b2), Entry("c", c)}}}.dump());
    ASSERT_TRUE(FetchToSuccess());
    EXPECT_EQ(Hits("/pics/a.gif"), 1);
    EXPECT_EQ(Hits("/pics/b.gif"), 1);
    EXPECT_EQ(Hits("/pics/c.gif"), 0);
    EXPECT_EQ(ReadAll(CachePath("a.gif")), a) << "the damaged picture was overwritten";
    EXPECT_EQ(ReadAll(CachePath("b.gif")), b2);
    for (const auto& e : ZebMoreGame::Instance()->moreGameData()->info) EXPECT_TRUE(e.Completed) << e.name;
}

TEST_F(MoreGameTest, FailuresAreRetriedAfter8Then16Then32SecondsOfGameTime) {
    const std::string a = MakeGif(0xFF0000);
    // The manifest fails twice and then arrives, which makes three hits; the picture fails once,
    // which makes two.
    Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a)}}}.dump(), {500, 503}, "application/json");
    Serve("/pics/a.gif", a, {404});
    ZebMoreGame* m = ZebMoreGame::Instance();
    FetchObserved();
    ASSERT_TRUE(StepUntil([&] { return m->currentState() == MoreGameState::fetchsucceed; }, 200));
    EXPECT_EQ(Hits(ManifestPath()), 3);
    EXPECT_EQ(Hits("/pics/a.gif"), 2);
    // Doubled once per failure: 8, 16, 32, 64. The manifest's success in between does not set it
    // back, so the picture's retry already waits 32 s.
    EXPECT_EQ(m->nextReloadTime(), 64);

    // Manifest S, F, 8 s, S, F, 16 s, S (succeeds), picture S, F, 32 s, S (succeeds).
    std::string kinds;
    for (auto& [k, t] : timeline) kinds += k;
    // Fatal, because the fixed indices below are valid only for exactly this sequence.
    ASSERT_EQ(kinds, "SFSFSSFS");
    const double frame = 1.0 / 60.0;
    // Each gap runs from a failure to the next start. Index 4 is the manifest request that
    // succeeds, 5 and 6 are the picture's start and failure. Events are noticed once per frame,
    // hence the two frames of tolerance.
    EXPECT_NEAR(timeline[2].second - timeline[1].second, 8.0, 2 * frame);
    EXPECT_NEAR(timeline[4].second - timeline[3].second, 16.0, 2 * frame);
    EXPECT_NEAR(timeline[7].second - timeline[6].second, 32.0, 2 * frame);
}

TEST_F(MoreGameTest, RetriesRunOnGameTimeSoAPausedGameWaits) {
    Serve(ManifestPath(), "{}", {500});
    ZebMoreGame* m = ZebMoreGame::Instance();
    m->Fetch();
    ASSERT_TRUE(StepUntil([&] { return m->currentState() == MoreGameState::fetchfailed; }));
    eng::Time::SetTimeScale(0.0f);
    // Far more than the 8 s delay, so a retry that ran on real or unscaled time would show up as a
    // second hit.
    Seconds(30);
    EXPECT_EQ(Hits(ManifestPath()), 1);
    eng::Time::SetTimeScale(1.0f);
    ASSERT_TRUE(StepUntil([&] { return Hits(ManifestPath()) == 2; }));
}

TEST_F(MoreGameTest, BadManifestsLogAndKeepTheCache) {
    const std::string a = MakeGif(0xFF0000);
    const std::string full = nlohmann::json{{"info", {Entry("a", a)}}}.dump();
    const std::pair<std::string, const char*> cases[] = {
        {"<html>gateway</html>", "not valid JSON"},
        {full.substr(0, full.size() / 2), "not valid JSON"},
        {R"({"enable": 1, "info": []})", "\"enable\""},
        {R"({"info": "a.gif"})", "\"info\""},
    };
    for (const auto& [body, fragment] : cases) {
        SCOPED_TRACE(fragment);
        eng::World::Get().Reset();
        GameObject::Create("facade")->AddComponent<ChannelFacade>();
        // A file that no digest would match. It is still there at the end only if a bad manifest
        // neither clears nor rewrites the cache.
        WriteCache("a.gif", "old cached bytes");
        Serve(ManifestPath(), body);
        Serve("/pics/a.gif", a);
        eng::LogCapture log;
        ZebMoreGame* m = ZebMoreGame::Instance();
        const int before = Hits(ManifestPath());
        m->Fetch();
        // The state cannot tell when the answer has been handled, since it stays at fetching; a
        // new hit with no request left under way does.
        ASSERT_TRUE(StepUntil([&] { return Hits(ManifestPath()) > before && WebRequests::ActiveCount() == 0; }));
        // Leaves time for a picture download that should not happen to reach the server.
        Seconds(1);
        EXPECT_TRUE(log.Contains(eng::LogLevel::Error, fragment));
        // In contrast to a failed request, an answer that arrives but cannot be parsed does not
        // lead to fetchfailed.
        EXPECT_EQ(m->currentState(), MoreGameState::fetching) << "the state stays as it was";
        EXPECT_FALSE(m->moreGameData().has_value());
        EXPECT_FALSE(m->CanShow());
        EXPECT_EQ(Hits("/pics/a.gif"), 0);
        EXPECT_EQ(ReadAll(CachePath("a.gif")), "old cached bytes");
    }
}

TEST_F(MoreGameTest, DisabledOrEmptyManifestsLeaveTheModuleIdle) {
    const std::string a = MakeGif(0xFF0000);
    for (const std::string& body : {nlohmann::json{{"enable", false}, {"info", {Entry("a", a)}}}.dump(),
                                    std::string(R"({"enable": true, "info": []})")}) {
        SCOPED_TRACE(body);
        eng::World::Get().Reset();
        GameObject::Create("facade")->AddComponent<ChannelFacade>();
        Serve(ManifestPath(), body);
        Serve("/pics/a.gif", a);
        ZebMoreGame* m = ZebMoreGame::Instance();
        const int before = Hits(ManifestPath());
        m->Fetch();
        // The manifest is stored even when it is disabled or empty, so its presence shows that the
        // answer was processed.
        ASSERT_TRUE(StepUntil([&] { return m->moreGameData().has_value(); }));
        Seconds(2);
        EXPECT_EQ(m->currentState(), MoreGameState::fetching);
        EXPECT_EQ(Hits(ManifestPath()), before + 1);
        EXPECT_EQ(Hits("/pics/a.gif"), 0);
        EXPECT_FALSE(m->CanShow());
        EXPECT_EQ(m->Show(nullptr), nullptr);
    }
}

TEST_F(MoreGameTest, UnsafeFileNamesAreSkippedAndNothingLeavesTheCacheFolder) {
    const std::string a = MakeGif(0xFF0000);
    // A correct entry with a true digest and a served picture; only the file name is changed, so
    // only that can be the reason for skipping it.
    nlohmann::json evil = Entry("evil", a);
    evil["gifFileName"] = "../evil.gif";
    nlohmann::json abs = Entry("abs", a);
    abs["gifFileName"] = dataDir + "/abs.gif";
    Serve("/pics/a.gif", a);
    Serve("/pics/evil.gif", a);
    Serve("/pics/abs.gif", a);
    // The good entry stands between the two bad ones, so skipping must neither end the loop nor
    // drop a neighbour.
    Serve(ManifestPath(), nlohmann::json{{"info", {evil, Entry("a", a), abs}}}.dump());
    eng::LogCapture log;
    ASSERT_TRUE(FetchToSuccess());
    const auto& info = ZebMoreGame::Instance()->moreGameData()->info;
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].name, "a");
    EXPECT_EQ(Hits("/pics/evil.gif"), 0);
    EXPECT_EQ(Hits("/pics/abs.gif"), 0);
    // The place where "../evil.gif" would end up when joined to the cache folder.
    EXPECT_FALSE(fs::exists(fs::path(eng::Paths::temporaryCachePath()).parent_path() / "evil.gif"));
    EXPECT_FALSE(fs::exists(dataDir + "/abs.gif"));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "not a plain file name"));
}

TEST_F(MoreGameTest, APictureThatIsNotAGifIsRetriedAndNeverReplacesTheCache) {
    const std::string a = MakeGif(0xFF0000);
    WriteCache("a.gif", "stale");
    Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a)}}}.dump());
    // Answered with status 200, so only the content gives it away.
    Serve("/pics/a.gif", "<html>Service Unavailable</html>", {}, "text/html");
    eng::LogCapture log;
    ZebMoreGame* m = ZebMoreGame::Instance();
    m->Fetch();
    // The delay going from 8 to 16 marks the first failure, so the cache is examined after the bad
    // picture was handled.
    ASSERT_TRUE(StepUntil([&] { return m->nextReloadTime() == 16; }));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "not a readable GIF"));
    EXPECT_EQ(ReadAll(CachePath("a.gif")), "stale");
    EXPECT_FALSE(m->CanShow());
    // The pending retry picks up the new body; no second Fetch is needed.
    Serve("/pics/a.gif", a);
    ASSERT_TRUE(StepUntil([&] { return m->currentState() == MoreGameState::fetchsucceed; }));
    EXPECT_EQ(ReadAll(CachePath("a.gif")), a);
}

TEST_F(MoreGameTest, ADownloadThatDoesNotMatchItsDigestIsDiscardedAndRetried) {
    // A readable GIF, but not the one the manifest names (swapped on the way): it never reaches the cache,
    // and the download is tried again later.
    const std::string a = MakeGif(0xFF0000), other = MakeGif(0x00FF00);
    // Matches no digest, so the module has to download, and any write to the cache would be
    // visible.
    WriteCache("a.gif", "stale");
    Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a)}}}.dump());
    Serve("/pics/a.gif", other);
    eng::LogCapture log;
    ZebMoreGame* m = ZebMoreGame::Instance();
    m->Fetch();
    ASSERT_TRUE(StepUntil([&] { return m->nextReloadTime() == 16; }));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "discarded, it will be downloaded again later"));
    EXPECT_EQ(ReadAll(CachePath("a.gif")), "stale");
    EXPECT_FALSE(m->CanShow());
    // An entry that is still waiting for its picture holds the overall state back from success.
    EXPECT_NE(m->currentState(), MoreGameState::fetchsucceed);
    Serve("/pics/a.gif", a);
    ASSERT_TRUE(StepUntil([&] { return m->currentState() == MoreGameState::fetchsucceed; }));
    EXPECT_EQ(ReadAll(CachePath("a.gif")), a);
    EXPECT_TRUE(m->CanShow());
}

TEST_F(MoreGameTest, DigestsInLowerCaseCompleteAndEntriesWithoutADigestAreSkippedWithAWarning) {
    // A lower-case digest names the same picture; an entry with no digest could never be trusted, so it is
    // left out at once (one warning) instead of being downloaded and discarded for ever, and the entries
    // after it still load.
    const std::string a = MakeGif(0xFF0000), b = MakeGif(0x00FF00), c = MakeGif(0x0000FF);
    WriteCache("a.gif", a);  // verified from the cache with the lower-case digest
    Serve("/pics/b.gif", b);
    Serve("/pics/c.gif", c);
    nlohmann::json noDigest = Entry("b", b);
    // The key is removed here because Entry would replace an empty hash with the true digest.
    noDigest.erase("gifHash");
    Serve(ManifestPath(),
          nlohmann::json{{"info", {Entry("a", a, 1, LowerMd5(a)), noDigest, Entry("c", c, 1, LowerMd5(c))}}}.dump());
    eng::LogCapture log;
    ASSERT_TRUE(FetchToSuccess());
    ZebMoreGame* m = ZebMoreGame::Instance();
    // The number is the entry's place in the manifest, counted from 0, and a missing digest is
    // reported as an empty one.
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "entry 1 skipped: \"gifHash\" '' is not an MD5 digest"));
    EXPECT_EQ(Hits("/pics/a.gif"), 0) << "the cached picture matched its lower-case digest";
    EXPECT_EQ(Hits("/pics/b.gif"), 0) << "an entry without a digest is never downloaded";
    EXPECT_EQ(Hits("/pics/c.gif"), 1);
    EXPECT_EQ(ReadAll(CachePath("c.gif")), c);
    ASSERT_EQ(m->moreGameData()->info.size(), 2u);
    for (const auto& e : m->moreGameData()->info) EXPECT_TRUE(e.Completed) << e.name;
    EXPECT_TRUE(m->CanShow());
}

TEST_F(MoreGameTest, AnUntrustedServerCountsAsAFailedManifest) {
    // A certificate of its own, while the client still accepts only the authority registered in
    // SetUp.
    auto strangerTls = nettest::MakeTls(certDir, "stranger");
    nettest::HttpsServer stranger(strangerTls);
    // Atomic, because the handler increments it on a server thread while the test reads it.
    std::atomic<int> hits{0};
    stranger.server().Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("{}", "application/json");
    });
    stranger.Start();
    eng::StoredSettings::SetString(ZebMoreGame::kHostSetting, stranger.Url("/moregame/"));
    ZebMoreGame* m = ZebMoreGame::Instance();
    m->Fetch();
    // The TLS handshake fails before any HTTP is sent, and the module treats this like any other
    // failed request, with the delay doubled to 16.
    ASSERT_TRUE(StepUntil([&] { return m->currentState() == MoreGameState::fetchfailed; }));
    EXPECT_FALSE(m->moreGameData().has_value());
    EXPECT_EQ(hits.load(), 0) << "no request reaches a server whose certificate is not trusted";
    EXPECT_EQ(m->nextReloadTime(), 16);
}

// --------------------------------------------------------------------------------------------- cards

class MoreGameCardTest : public MoreGameTest {
protected:
    void SetUp() override {
        MoreGameTest::SetUp();
        // The parent for the cards that the tests show; the module itself does not need it for
        // fetching.
        canvas = GameObject::Create("Canvas");
    }
    void TearDown() override {
        // Let the frame end run before the reset: the core keeps a replaced transform alive until then,
        // and a reset in the same frame as an instantiation reads it after freeing it.
        Frames(1);
        MoreGameTest::TearDown();
    }
    /// A fetched manifest with entries a (priority 3), b (priority 1), both trusted.
    void FetchTwo(int pa = 3, int pb = 1) {
        const std::string a = MakeGif(0xFF0000), b = MakeGif(0x00FF00);
        Serve("/pics/a.gif", a);
        Serve("/pics/b.gif", b);
        Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a, pa), Entry("b", b, pb)}}}.dump());
        // A fatal failure leaves only this helper, not the test that called it, which then goes on
        // without a finished fetch.
        ASSERT_TRUE(FetchToSuccess());
    }
    // A missing child gives a marker text instead of a crash, so the comparison in the test
    // reports it. A child that exists must have a Text component.
    static std::string TextOf(GameObject* card, const std::string& child) {
        return card->transform()->Find(child) ? card->transform()->Find(child)->gameObject()->GetComponent<eng::Text>()->text()
                                              : std::string("<missing>");
    }
    GameObject* canvas = nullptr;
};

TEST_F(MoreGameCardTest, ShowFillsTheCardFromTheChosenEntry) {
    FetchTwo(1, 0);  // only "a" can be drawn
    ZebMoreGame* m = ZebMoreGame::Instance();
    GameObject* card = m->Show(canvas->transform());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->transform()->parent(), canvas->transform());
    auto* view = card->GetComponent<ZebMoreGameView>();
    ASSERT_NE(view, nullptr);
    // The module's record of the latest card. While it is alive no second card can be shown.
    EXPECT_EQ(ZebMoreGameView::LastMoreGameView.Get(), view);
    EXPECT_EQ(TextOf(card, "Name"), "a");
    EXPECT_EQ(TextOf(card, "Title"), "a title");
    EXPECT_EQ(card->transform()->Find("Play/PlayText")->gameObject()->GetComponent<eng::Text>()->text(), "Play a");
    EXPECT_EQ(view->url(), "https://store.example/a");

    GameObject* gif = card->transform()->Find("GifPlay")->gameObject();
    auto* player = gif->GetComponent<GifPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->fileName, CachePath("a.gif"));
    EXPECT_TRUE(player->isPlaying());
    auto* raw = gif->GetComponent<eng::RawImage>();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->color(), eng::Color::White());
    ASSERT_NE(raw->texture(), nullptr);
    EXPECT_EQ(raw->texture()->width(), 4);
    // The first frame's red, fully opaque; the other frame is white. The value reads the same from
    // either end, so it does not pin down the channel order.
    EXPECT_EQ(raw->texture()->GetPixel(0, 0), 0xFF0000FFu) << "the picture element shows the current frame";

    auto events = eng::EngineAnalytics::ReadEvents();
    ASSERT_FALSE(events.empty());
    // Events are read oldest first, so the latest is at the back.
    EXPECT_EQ(events.back()["event"], "ShowMoreGame");
    EXPECT_EQ(events.back()["params"]["Name"], "a");
}

TEST_F(MoreGameCardTest, OneCardAtATimeAndHideFreesTheSlotNextFrame) {
    FetchTwo();
    ZebMoreGame* m = ZebMoreGame::Instance();
    GameObject* first = m->Show(canvas->transform());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(m->CanShow());
    EXPECT_EQ(m->Show(canvas->transform()), nullptr);
    // Destruction takes effect at the end of the frame, so the slot is free only after the next
    // Frames call.
    m->Hide();
    EXPECT_FALSE(m->CanShow()) << "in the same frame the card still counts as alive";
    EXPECT_EQ(m->Show(canvas->transform()), nullptr);
    Frames(1);
    EXPECT_TRUE(m->CanShow());
    GameObject* second = m->Show(canvas->transform());
    ASSERT_NE(second, nullptr);

    eng::Object::Destroy(canvas);  // the card goes with its parent
    // No Hide is needed: the record follows the card's life, whatever ends it.
    Frames(1);
    EXPECT_FALSE(ZebMoreGameView::LastMoreGameView.Alive());
    EXPECT_TRUE(m->CanShow());
}

TEST_F(MoreGameCardTest, WeightedChoiceFollowsPriorities) {
    FetchTwo(3, 1);
    ZebMoreGame* m = ZebMoreGame::Instance();
    int count[2] = {0, 0};
    // About 6000 to 2000 draws are expected. With this many, the ratio normally varies by less
    // than 0.1, so the tolerance of 0.35 leaves ample room for chance.
    for (int i = 0; i < 8000; ++i) ++count[m->ChooseEntryIndex()];
    const double ratio = static_cast<double>(count[0]) / count[1];
    EXPECT_NEAR(ratio, 3.0, 0.35) << count[0] << " : " << count[1];

    // Through Show as well: the card's name follows the same draw.
    std::map<std::string, int> shown;
    for (int i = 0; i < 400; ++i) {
        GameObject* card = m->Show(canvas->transform());
        ASSERT_NE(card, nullptr);
        ++shown[TextOf(card, "Name")];
        // Destroys at once, unlike Hide, so the next round can show a card without stepping a
        // frame.
        eng::Object::DestroyImmediate(card);
    }
    // About 300 to 100 is expected; asking only for more than double keeps chance from failing the
    // test.
    EXPECT_GT(shown["a"], shown["b"] * 2);
    EXPECT_GT(shown["b"], 0);
}

TEST_F(MoreGameCardTest, EntriesNotTrustedAreNeverDrawnAndZeroWeightsFallBackToTheFirst) {
    const std::string a = MakeGif(0xFF0000), b = MakeGif(0x00FF00);
    Serve("/pics/a.gif", a, std::vector<int>(1000, 500));  // never arrives
    Serve("/pics/b.gif", b);
    // Cached and valid: b only. a waits for its download, which keeps failing.
    WriteCache("b.gif", b);
    Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a, 5), Entry("b", b, 1)}}}.dump());
    ZebMoreGame* m = ZebMoreGame::Instance();
    m->Fetch();
    // Only the first picture download has failed at this point, and the verified entry b is
    // already enough for CanShow, without overall success.
    ASSERT_TRUE(StepUntil([&] { return m->nextReloadTime() == 16; }));
    ASSERT_TRUE(m->CanShow());
    // Entry a has five sixths of the total weight, so 200 draws would practically always reveal it
    // if it took part.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(m->ChooseEntryIndex(), 1);

    eng::World::Get().Reset();
    GameObject::Create("facade")->AddComponent<ChannelFacade>();
    // Only the manifest is served anew. The picture route of a keeps its remaining failures, so a
    // still has no picture in this round either.
    Serve(ManifestPath(), nlohmann::json{{"info", {Entry("a", a, 5), Entry("b", b, 0)}}}.dump());
    ZebMoreGame* m2 = ZebMoreGame::Instance();
    m2->Fetch();
    ASSERT_TRUE(StepUntil([&] { return m2->nextReloadTime() == 16; }));
    ASSERT_TRUE(m2->CanShow());
    EXPECT_EQ(m2->ChooseEntryIndex(), 0) << "all drawable weights 0: the first entry, trusted or not";
}

TEST_F(MoreGameCardTest, TapSendsTheEventAndOpensOnlyWebAddressesWithoutAShell) {
    FetchTwo(1, 0);
    // A stand-in opener that records its arguments, one per line.
    const std::string script = dataDir + "/opener.sh";
    const std::string out = dataDir + "/opened.txt";
    // The script writes the number of its arguments and then each on its own line. It writes to a
    // temporary name and renames the file at the end, so the waiting loop cannot find it half
    // written.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << ".tmp' && mv '" << out
                          << ".tmp' '" << out << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    MoreGameUrlOpener::SetOpenerProgram(script);

    GameObject* card = ZebMoreGame::Instance()->Show(canvas->transform());
    ASSERT_NE(card, nullptr);
    auto* play = card->transform()->Find("Play")->gameObject()->GetComponent<eng::Button>();
    ASSERT_NE(play, nullptr);
    play->onClick.Invoke();
    auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The opener runs as a separate process, so the test polls for its output. After 20 s it gives
    // up and the comparison below fails.
    while (!fs::exists(out) && std::chrono::steady_clock::now() < wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The leading 1 is the argument count.
    EXPECT_EQ(ReadAll(out), "1\nhttps://store.example/a\n");
    auto events = eng::EngineAnalytics::ReadEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "ClickMoreGame");
    EXPECT_EQ(events.back()["params"]["Name"], "a");

    // The card's own button does the same; addresses of other kinds are refused.
    for (const std::string bad : {"javascript:alert(1)", "file:///etc/passwd", "https://x.test/$(touch${IFS}pwned) y",
                                  "-https://flag"}) {
        SCOPED_TRACE(bad);
        eng::LogCapture log;
        // Refused before a program is started. The third address is http-like but contains a
        // space; the fourth would look like an option to the opener.
        EXPECT_FALSE(MoreGameUrlOpener::Open(bad));
        EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "only http and https"));
    }
    // Otherwise the next wait would end at once on the output of the first address.
    fs::remove(out);
    // Contains no blank, so it passes the address check, yet a shell would run its commands;
    // ${IFS} would expand to a blank there.
    const std::string tricky = "https://x.test/a;b$(touch${IFS}" + dataDir + "/pwned)&c=`id`";
    ASSERT_TRUE(MoreGameUrlOpener::Open(tricky));
    wait = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ReadAll(out), "1\n" + tricky + "\n") << "one argument, exactly as given";
    EXPECT_FALSE(fs::exists(dataDir + "/pwned")) << "no shell interpreted the address";
}

TEST_F(MoreGameCardTest, AnIncompleteTemplateShowsNoCardAndSaysWhy) {
    FetchTwo();
    auto tmpl = eng::Resources::LoadTemplate(ZebMoreGame::kDefaultTemplate);
    ASSERT_NE(tmpl, nullptr) << "the shipped template loads";
    // A copy, so the shipped template stays complete for the last check of this test.
    nlohmann::json broken = tmpl->root;
    auto& children = broken["children"];
    for (auto it = children.begin(); it != children.end(); ++it)
        if ((*it)["name"] == "Title") {
            children.erase(it);
            // Erasing invalidates the iterator, so the loop must not go on.
            break;
        }
    eng::Resources::AddTemplate("Test/BrokenCard", broken);
    eng::LogCapture log;
    ZebMoreGame* m = ZebMoreGame::Instance();
    EXPECT_EQ(m->Show("Test/BrokenCard", canvas->transform()), nullptr);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "no child \"Title\""));
    EXPECT_FALSE(ZebMoreGameView::LastMoreGameView.Alive());
    // Checked without stepping a frame: the partly built card must be gone from the parent at
    // once, and the slot free.
    EXPECT_EQ(canvas->transform()->childCount(), 0);
    EXPECT_TRUE(m->CanShow());
    EXPECT_EQ(m->Show("Test/NoSuchTemplate", canvas->transform()), nullptr);
    // Neither failed attempt blocks the default template afterwards.
    EXPECT_NE(m->Show(canvas->transform()), nullptr);
}

TEST_F(MoreGameCardTest, LocalizedKeysFallBackToThePlainKey) {
    ZebMoreGame* m = ZebMoreGame::Instance();
    nlohmann::json jd = {{"title", "Hello"}, {"title_cn", "你好"}, {"n", 3}};
    EXPECT_EQ(m->getLocationString(jd, "title"), "Hello");
    // The language is a suffix added to the key: "title" is now looked up as "title_cn" first, and
    // only then as "title".
    m->SetSystemLanguage("_cn");
    EXPECT_EQ(m->getLocationString(jd, "title"), "你好");
    EXPECT_EQ(m->getLocationString(jd, "missing"), "");
    // There is no "n_cn", so the plain key is used, and a number is returned as its text.
    EXPECT_EQ(m->getLocationString(jd, "n"), "3");
}

}  // namespace
