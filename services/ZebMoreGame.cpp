// Cross-promotion manager: manifest routine, cached-picture check, picture download with back-off, cards.
#include "services/ZebMoreGame.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <random>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Settings.h"
#include "platform/core/World.h"
#include "platform/net/WebRequest.h"
#include "services/CryptUtils.h"
#include "services/GifDecoder.h"
#include "services/ZebApplication.h"
#include "services/ZebMoreGameView.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

// Loads a manifest of promoted apps, makes sure their pictures are cached, and shows one of them
// as a card. Fetch starts a chain of routines: LoadMoreGameJson requests the manifest, Verifyfile
// checks pictures already on disk, and OnLoadGif downloads the rest one at a time. They share
// mMoreGameData, where an entry's Completed flag means its picture file matched the manifest's
// digest, and only such entries count for CanShow and take part in the weighted choice. Failed
// requests start again at the manifest or picture stage through ScheduleRetry, with a growing
// delay.
eng::Ref<ZebMoreGame> ZebMoreGame::sInstance;

namespace {
constexpr int kMaxReloadTime = 1 << 30;  // doubling stops here instead of overflowing
}

ZebMoreGame* ZebMoreGame::Instance() {
    // Liveness, not a plain null test: after a world reset the old instance is gone.
    if (ZebMoreGame* m = sInstance.Get()) return m;
    GameObject* go = GameObject::Create(kObjectName);
    // The object has to outlive scene changes, because the routines and pending retries run on it.
    SceneManager::DontDestroyOnLoad(go);
    ZebMoreGame* m = go->AddComponent<ZebMoreGame>();
    sInstance = m;
    return m;
}

void ZebMoreGame::Awake() {
    // An instance created by another route registers itself here, but never displaces one that is
    // still alive.
    if (!sInstance.Alive()) sInstance = this;
    // Goes through SetHost so that a stored address gets its closing slash; ManifestUrl joins the
    // parts without adding one.
    SetHost(StoredSettings::GetString(kHostSetting, ""));
    mBundleId = StoredSettings::GetString(kBundleIdSetting, kDefaultBundleId);
}

void ZebMoreGame::OnDestroy() {
    // Only the registered instance clears the reference; a duplicate being destroyed must leave
    // the live one in place.
    if (sInstance.Get() == this) sInstance.Reset();
}

void ZebMoreGame::SetHost(const std::string& host) {
    mHost = host;
    // An empty host stays empty rather than becoming "/", because LoadMoreGameJson tests for empty
    // to stay idle.
    if (!mHost.empty() && mHost.back() != '/') mHost += '/';
}

std::string ZebMoreGame::MoreGamePath() const {
    std::string dir = Paths::persistentDataPath() + "/ZebMoreGame";
    Paths::EnsureDir(dir);
    return dir + "/";
}

ZebApplication* ZebMoreGame::Facade() {
    // Looked up by name on each call and not cached, so a facade that was replaced or destroyed is
    // never used through an old pointer.
    GameObject* go = GameObject::Find(ZebApplication::kObjectName);
    return go ? go->GetComponent<ZebApplication>() : nullptr;
}

std::string ZebMoreGame::ChannelName(int channel) {
    // The position is the channel's integer value, so this order must follow
    // ZebApplication::Channel. Example: 2 gives "oppo". These names are also folder names on the
    // content server, and a change here changes the address requested.
    static const char* kNames[] = {"ios_appstore", "android_googleplay", "oppo", "vivo",
                                   "m4399", "quornvale", "oppo_mini", "unknown"};
    if (channel < 0 || channel > 7) return "unknown";
    return kNames[channel];
}

std::string ZebMoreGame::ManifestUrl(const std::string& channelName, bool inEditor) const {
    if (inEditor) return mHost + "editor/com.quornvale.moregame/moregame.json";
    return mHost + channelName + "/" + mBundleId + "/moregame.json";
}

std::string ZebMoreGame::getLocationString(const nlohmann::json& jd, const std::string& key) const {
    if (!jd.is_object()) return "";
    auto pick = [&](const std::string& k) -> const nlohmann::json* {
        auto it = jd.find(k);
        return it != jd.end() ? &*it : nullptr;
    };
    // The key with the language suffix wins over the plain key. If mSystemLanguage were "_de",
    // "title" would be looked up as "title_de" first and then as "title"; with neither present the
    // result is empty.
    const nlohmann::json* v = pick(key + mSystemLanguage);
    if (!v) v = pick(key);
    if (!v) return "";
    // A value that is not a string is returned as its JSON text, so the number 5 becomes "5".
    return v->is_string() ? v->get<std::string>() : v->dump();
}

// ------------------------------------------------------------------------------------------- loading

void ZebMoreGame::Fetch() {
    // Only the first call does anything, since the state leaves none on the next line. This keeps
    // two chains from working on the same entries.
    if (mCurrentState != MoreGameState::none) return;
    mCurrentState = MoreGameState::fetching;
    StartManifest();
}

// These two starters take no arguments, so ScheduleRetry can hold either one as a member pointer.
void ZebMoreGame::StartManifest() { StartCoroutine(LoadMoreGameJson()); }
void ZebMoreGame::StartPictures() { StartCoroutine(OnLoadGif()); }

void ZebMoreGame::ScheduleRetry(const char* what, void (ZebMoreGame::*start)()) {
    Log::Warning(std::string("ZebMoreGame: ") + what + " failed, retrying in " + std::to_string(mNextReloadTime) + " s");
    // The current delay is used before it is doubled, and manifest and picture failures share the
    // one counter. A failure that waits 10 s is followed by waits of 20 s and 40 s.
    Invoke(what, static_cast<float>(mNextReloadTime), [this, start] { (this->*start)(); });
    // Comparing with half the limit avoids computing a product that would not fit: 536870912 goes
    // straight to 1073741824 and stays there.
    mNextReloadTime = mNextReloadTime >= kMaxReloadTime / 2 ? kMaxReloadTime : mNextReloadTime * 2;
}

// Awaiters are named locals on purpose: GCC 12 releases the captures of a lambda inside a temporary
// awaiter once too often (`co_await WaitUntil([p] {...})` frees what `p` points to while still in use).

eng::Routine ZebMoreGame::LoadMoreGameJson() {
    // The old manifest is dropped first, so CanShow is false until a new one has been parsed.
    mMoreGameData.reset();
    ZebApplication* app = Facade();
    if (!app) {
        Log::Warning("ZebMoreGame: no service facade (\"__zebapplication__\"), channel taken as unknown; no manifest request");
        co_return;
    }
    const auto channel = app->channel();
    const std::string url = ManifestUrl(ChannelName(static_cast<int>(channel)), Application::platform() == "editor");
    if (channel == ZebApplication::Channel::unknown) {
        Log::Info("ZebMoreGame: channel unknown, no manifest request");
        co_return;
    }
    if (mHost.empty()) {
        Log::Warning(std::string("ZebMoreGame: no content server address (setting \"") + kHostSetting +
                     "\"), cross-promotion stays idle");
        co_return;
    }
    // The manifest decides what is downloaded and opened: it only comes from a server whose certificate
    // was checked.
    if (mHost.rfind("https://", 0) != 0) {
        Log::Warning("ZebMoreGame: content server address '" + mHost + "' is not https, cross-promotion stays idle");
        co_return;
    }

    auto request = WebRequest::Get(url);
    // The lambda holds its own copy of the request handle, and the routine resumes only once the
    // request has finished, whether it succeeded or not.
    WaitUntil finished([request] { return request->isDone(); });
    co_await finished;
    if (!request->succeeded()) {
        mCurrentState = MoreGameState::fetchfailed;
        Log::Warning("ZebMoreGame: manifest " + url + ": " + WebErrorKindName(request->errorKind()) + " error (" +
                     request->error() + ")");
        // The retry goes to StartManifest and not to Fetch, which would return at once because the
        // state is no longer none.
        ScheduleRetry("LoadMoreGameJson", &ZebMoreGame::StartManifest);
        co_return;
    }

    ZebMoreGameData data;
    std::string error;
    std::vector<std::string> warnings;
    // Unlike a failed request, a manifest that arrived but cannot be parsed is not asked for
    // again.
    if (!ZebMoreGameData::Parse(request->text(), data, &error, &warnings)) {
        Log::Error("ZebMoreGame: manifest " + url + " unreadable: " + ZebMoreGameData::Printable(error));
        co_return;
    }
    for (const std::string& w : warnings)
        Log::Warning("ZebMoreGame: manifest " + url + ": " + ZebMoreGameData::Printable(w, 400));
    // A disabled or empty manifest is still stored, but no picture is checked or downloaded for it
    // and CanShow keeps returning false.
    mMoreGameData = std::move(data);
    if (!mMoreGameData->info.empty() && mMoreGameData->enable) co_await Verifyfile();
}

eng::Routine ZebMoreGame::Verifyfile() {
    while (mMoreGameData && mVerifyIndex < mMoreGameData->info.size()) {
        // The index advances before the wait, so an entry whose check fails is passed over and not
        // checked again. The loop condition tests the manifest again on each turn because it may
        // be dropped during a wait.
        const std::size_t index = mVerifyIndex++;
        co_await VerifyOne(index);
    }
    // Runs whatever the checks found: entries that were not marked Completed are exactly the ones
    // to download.
    co_await OnLoadGif();
}

eng::Routine ZebMoreGame::VerifyOne(std::size_t index) {
    // Shared by the routine and the digest callback. Joint ownership keeps it valid even if the
    // routine is gone when the callback arrives.
    struct Pending {
        bool arrived = false;
        std::string digest;
    };
    const std::string path = mMoreGameData->info[index].GifLocalPath();
    std::error_code ec;
    // No cached file is the normal first-run case: the entry stays incomplete and OnLoadGif
    // fetches it. The error-code form reports a file system problem as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) co_return;
    auto pending = std::make_shared<Pending>();
    try {
        CryptUtils::Md5FromFileAsyn(path, [pending](const std::string& d) {
            pending->digest = d;
            pending->arrived = true;
        });
    } catch (const CryptFileError& e) {
        Log::Warning(std::string("ZebMoreGame: cannot check cached picture: ") + e.what());
        co_return;
    }
    WaitUntil arrived([pending] { return pending->arrived; });
    co_await arrived;
    // The manifest may have been dropped or replaced during the wait, so the index is checked
    // again and the entry reference is taken only afterwards.
    if (!mMoreGameData || index >= mMoreGameData->info.size()) co_return;
    MoreGameInfo& e = mMoreGameData->info[index];
    if (pending->digest == e.gifHash)
        e.Completed = true;
    else
        Log::Info("ZebMoreGame: cached picture " + path + " does not match its digest, it will be downloaded again");
}

eng::Routine ZebMoreGame::OnLoadGif() {
    // Clears the mark left by the previous attempt; without this a retry would end before its
    // first download.
    mDownloadFailed = false;
    while (mMoreGameData && !mDownloadFailed) {
        auto& list = mMoreGameData->info;
        // The search starts from the front on each turn. With entries 0 and 2 done out of four, it
        // downloads 1, then 3, then finds none left. DownloadOne must either set Completed or set
        // mDownloadFailed, or the same picture would be requested without end.
        auto it = std::find_if(list.begin(), list.end(), [](const MoreGameInfo& e) { return !e.Completed; });
        if (it == list.end()) {
            // Success means that every entry is complete; cards can be shown earlier, as CanShow
            // needs just one.
            mCurrentState = MoreGameState::fetchsucceed;
            co_return;
        }
        const std::size_t index = static_cast<std::size_t>(it - list.begin());
        co_await DownloadOne(index);
    }
}

eng::Routine ZebMoreGame::DownloadOne(std::size_t index) {
    // A copy, because the entry may no longer exist when the request finishes and the log lines
    // below still need the address.
    const std::string address = mMoreGameData->info[index].gif;
    auto request = WebRequest::Get(address);
    WaitUntil finished([request] { return request->isDone(); });
    co_await finished;
    if (!mMoreGameData || index >= mMoreGameData->info.size()) {
        // The list this download belonged to is gone, so the loop is stopped without scheduling a
        // retry.
        mDownloadFailed = true;
        co_return;
    }
    MoreGameInfo& e = mMoreGameData->info[index];
    if (!request->succeeded()) {
        Log::Warning("ZebMoreGame: picture " + address + ": " + WebErrorKindName(request->errorKind()) + " error (" +
                     request->error() + ")");
        mDownloadFailed = true;
        ScheduleRetry("OnLoadGif", &ZebMoreGame::StartPictures);
        co_return;
    }
    // A server that answers with an error page or a cut-off body must not replace the cached file.
    std::string why;
    GifDecoder check;
    // Decoding serves purely as a check; the decoded frames are discarded and the received bytes
    // are what gets stored.
    if (!check.Decode(request->data(), &why)) {
        Log::Warning("ZebMoreGame: picture " + address + " is not a readable GIF (" + why + "), the cached file is kept");
        mDownloadFailed = true;
        ScheduleRetry("OnLoadGif", &ZebMoreGame::StartPictures);
        co_return;
    }
    // The manifest names the picture's digest: anything else (a swapped or damaged file) is never cached.
    const std::string digest = CryptUtils::Md5(request->data());
    if (digest != e.gifHash) {
        Log::Warning("ZebMoreGame: picture " + address + " has digest " + digest + ", the manifest says '" +
                     ZebMoreGameData::Printable(e.gifHash) + "'; discarded, it will be downloaded again later");
        mDownloadFailed = true;
        ScheduleRetry("OnLoadGif", &ZebMoreGame::StartPictures);
        co_return;
    }
    const std::string path = e.GifLocalPath();
    Paths::EnsureDir(Paths::temporaryCachePath());
    // Built from the iterator range, which keeps zero bytes inside the picture data.
    const std::string bytes(request->data().begin(), request->data().end());
    if (!WriteFileAtomic(path, bytes, &why)) {
        Log::Error("ZebMoreGame: cannot write picture " + path + ": " + why);
        mDownloadFailed = true;
        ScheduleRetry("OnLoadGif", &ZebMoreGame::StartPictures);
        co_return;
    }
    // Set last, after the file is on disk, because from here on the entry can be chosen for a
    // card.
    e.Completed = true;
}

// ------------------------------------------------------------------------------------------- showing

bool ZebMoreGame::CanShow() const {
    if (!mMoreGameData || !mMoreGameData->enable || mMoreGameData->info.empty()) return false;
    const auto& list = mMoreGameData->info;
    if (std::none_of(list.begin(), list.end(), [](const MoreGameInfo& e) { return e.Completed; })) return false;
    // One card at a time: while the last view is alive, no other can be shown.
    return !ZebMoreGameView::LastMoreGameView.Alive();
}

int ZebMoreGame::ChooseEntryIndex() const {
    if (!mMoreGameData || mMoreGameData->info.empty()) return -1;
    const auto& list = mMoreGameData->info;
    // A weighted draw over completed entries. With priorities 3, 5 and 2 and the second one
    // incomplete, the sum is 5: r of 0 to 2 picks index 0, and 3 or 4 picks index 2. The sum is
    // 64-bit so that large priorities do not overflow it.
    std::int64_t sum = 0;
    for (const MoreGameInfo& e : list)
        if (e.Completed) sum += e.priority;
    std::int64_t r = 0;
    if (sum > 0) {
        if (sum <= std::numeric_limits<int>::max())
            r = Random::Range(0, static_cast<int>(sum));
        else
            r = std::uniform_int_distribution<std::int64_t>(0, sum - 1)(Random::Engine());
    }
    std::int64_t running = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Incomplete entries are skipped here just as in the sum; if the two loops differed, the
        // draw would no longer match the running totals.
        if (!list[i].Completed) continue;
        running += list[i].priority;
        if (r < running) return static_cast<int>(i);
    }
    return 0;
}

eng::GameObject* ZebMoreGame::Show(const std::string& prefabPath, eng::Transform* parent) {
    if (!CanShow()) return nullptr;
    GameObject* card = ZebUtils::Instantiate(prefabPath, parent);
    if (!card) return nullptr;
    auto* view = card->AddComponent<ZebMoreGameView>();
    // CanShow has already ruled out a missing or empty manifest, so the index is not -1, which the
    // cast would turn into a huge position.
    const MoreGameInfo& chosen = mMoreGameData->info[static_cast<std::size_t>(ChooseEntryIndex())];
    try {
        view->SetInformation(chosen.GifLocalPath(), chosen.name, chosen.title, chosen.buttonText, chosen.url);
    } catch (const MoreGameTemplateError& e) {
        Log::Error("ZebMoreGame: card template \"" + prefabPath + "\" is incomplete: " + e.what() +
                   "; no card shown");
        // The card already exists when the template turns out to be incomplete, so it is removed
        // here; the caller gets null and has nothing to clean up.
        Object::DestroyImmediate(card);
        return nullptr;
    }
    return card;
}

void ZebMoreGame::Hide() {
    // Destroys the whole card object, not just the view component on it. With no live card this
    // does nothing, so it can be called at any time.
    if (ZebMoreGameView* v = ZebMoreGameView::LastMoreGameView.Get()) Object::Destroy(v->gameObject());
}
