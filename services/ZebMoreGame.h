// The cross-promotion manager: fetches the manifest, verifies and downloads pictures, shows one card.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "services/ZebMoreGameData.h"

class ZebApplication;

enum class MoreGameState { none = 0, fetching = 1, fetchsucceed = 2, fetchfailed = 3 };

/// One per process on "__zeb_moregame__" (survives scene changes). `Fetch` loads the manifest for the
/// facade's channel and this app, verifies cached pictures against their MD5 digests, downloads missing or
/// damaged ones, and retries failures after 8, 16, 32 ... seconds of game time (one delay shared by
/// manifest and pictures). `Show` puts one card on screen, chosen at random by priority among the
/// entries whose picture is trusted. Everything runs on the main thread.
///
/// Settings (engine stored settings): "ZebMoreGameHost", the https base address of the content server
/// ending in "moregame/" (empty by default; empty or not https, the module stays idle and says so);
/// "ZebMoreGameBundleId", this app's bundle identifier in manifest addresses (default
/// "com.quornvale.mouldrush").
class ZebMoreGame : public eng::Component {
public:
    static constexpr const char* kObjectName = "__zeb_moregame__";
    static constexpr const char* kHostSetting = "ZebMoreGameHost";
    static constexpr const char* kBundleIdSetting = "ZebMoreGameBundleId";
    static constexpr const char* kDefaultBundleId = "com.quornvale.mouldrush";
    static constexpr const char* kDefaultTemplate = "Prefabs/MoreGameTemplate";

    const char* TypeName() const override { return "ZebMoreGame"; }

    /// The single instance, created on first use (also again after a world reset).
    static ZebMoreGame* Instance();

    /// "<persistent data>/ZebMoreGame/", created if missing.
    std::string MoreGamePath() const;

    /// Starts loading, only in state `none`.
    void Fetch();
    /// A manifest is present and enabled, has an entry, one entry is Completed, and no card is alive.
    bool CanShow() const;
    /// A new card from the template at `prefabPath` under `parent`, or nullptr when it cannot show or the
    /// template is missing or incomplete (an error line says which part; the broken card is removed).
    eng::GameObject* Show(const std::string& prefabPath, eng::Transform* parent);
    eng::GameObject* Show(eng::Transform* parent) { return Show(kDefaultTemplate, parent); }
    /// Destroys the card alive now at the end of this frame.
    void Hide();

    /// From a JSON object: the value under key + mSystemLanguage if present, else under key, else "".
    std::string getLocationString(const nlohmann::json& jd, const std::string& key) const;

    /// The weighted draw among Completed entries (index into the manifest's entries); the first entry
    /// when every Completed weight is 0; -1 without a manifest or entries.
    int ChooseEntryIndex() const;

    /// The manifest address for `channelName` (lower-case channel name); the editor form when `inEditor`.
    std::string ManifestUrl(const std::string& channelName, bool inEditor) const;

    MoreGameState currentState() const { return mCurrentState; }
    const std::optional<ZebMoreGameData>& moreGameData() const { return mMoreGameData; }
    int nextReloadTime() const { return mNextReloadTime; }
    const std::string& host() const { return mHost; }
    /// Replaces the content server address (normally read from the setting on creation).
    void SetHost(const std::string& host);
    void SetSystemLanguage(const std::string& suffix) { mSystemLanguage = suffix; }

    /// The facade on "__zebapplication__", or nullptr.
    static ZebApplication* Facade();
    /// Lower-case name of a facade channel value ("unknown" for out-of-range values).
    static std::string ChannelName(int channel);

    void Awake() override;
    void OnDestroy() override;

private:
    eng::Routine LoadMoreGameJson();
    eng::Routine Verifyfile();
    eng::Routine VerifyOne(std::size_t index);
    eng::Routine OnLoadGif();
    eng::Routine DownloadOne(std::size_t index);
    void ScheduleRetry(const char* what, void (ZebMoreGame::*start)());
    void StartManifest();
    void StartPictures();

    static eng::Ref<ZebMoreGame> sInstance;
    MoreGameState mCurrentState = MoreGameState::none;
    std::optional<ZebMoreGameData> mMoreGameData;
    std::size_t mVerifyIndex = 0;
    int mNextReloadTime = 8;
    bool mDownloadFailed = false;  // the running download pass stopped at a failure
    std::string mHost;
    std::string mSystemLanguage;
    std::string mBundleId;
};
