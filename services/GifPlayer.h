// Plays an animated GIF file on game time and exposes the current RGBA frame for an image to upload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "services/GifDecoder.h"

/// The animated-picture player. Give it `fileName` (absolute, or relative to `baseFolder`, which defaults
/// to the persistent-data folder), then `Setup()`; with `autoPlay` it starts at once (and `Start` sets up
/// a player configured in a template). Frames advance by their own delays on game time, so a paused game
/// (time scale 0) holds the picture. A missing, truncated or non-GIF file logs one error and leaves the
/// player in the Error state showing nothing; it never throws.
///
/// Drawing is not done here: an image component reads width(), height() and pixels() (RGBA, rows top
/// first) and uploads again whenever frameVersion() changed. A RawImage on the same object is fed each
/// new frame (bottom-up rows, as pixel images keep them).
class GifPlayer : public eng::Component {
public:
    enum class State { None, Ready, Playing, Paused, Error };

    const char* TypeName() const override { return "GifPlayer"; }

    std::string fileName;
    /// Folder for a relative fileName; empty: the persistent-data folder. Not applied to absolute paths.
    std::string baseFolder;
    bool autoPlay = true;
    /// Start over after the last frame; when false the last frame stays.
    bool loop = true;

    /// Loads and decodes `fileName`; true on success (then plays if autoPlay). Loading the same file again
    /// only restarts it.
    bool Setup();
    void Play();
    void Pause();
    /// Back to the first frame, not playing.
    void Stop();

    State state() const { return mState; }
    bool isPlaying() const { return mState == State::Playing; }
    /// The full path the player reads.
    std::string ResolvedPath() const;

    int width() const { return mDecoder.width(); }
    int height() const { return mDecoder.height(); }
    int frameCount() const { return mDecoder.frameCount(); }
    int currentFrame() const { return mCurrent; }
    /// RGBA of the current frame, width*height*4 bytes; empty when nothing is loaded.
    const std::vector<std::uint8_t>& pixels() const { return mPixels; }
    /// Changes whenever pixels() changes (load, every new frame); starts at 0.
    std::uint64_t frameVersion() const { return mFrameVersion; }

    /// Raised after the shown frame changed (argument: the new frame index).
    eng::Event<int> onFrameChanged;

    void Start() override;
    void Update() override;
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

private:
    void ShowFrame(int index);
    void PushToImage();

    GifDecoder mDecoder;
    std::vector<std::uint8_t> mPixels;
    std::string mLoadedPath;
    State mState = State::None;
    int mCurrent = 0;
    double mElapsed = 0;  // game time spent on the current frame
    std::uint64_t mFrameVersion = 0;
};
