// GIF player component: resolves the file, decodes it once and steps frames by their delays.
#include "services/GifPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"
#include "platform/ui/Image.h"

using namespace eng;

// Plays a decoded GIF as a component. Setup resolves the path, decodes the file and shows frame 0;
// Update then spends elapsed game time on frame delays. Every frame change goes through ShowFrame,
// which copies the decoder's canvas, raises the version, feeds a RawImage on the same object and
// fires the event. Play, Pause and Stop only move between states, and Update acts in Playing
// alone.
MR_REGISTER_COMPONENT(GifPlayer);

std::string GifPlayer::ResolvedPath() const {
    if (fileName.empty() || fileName.front() == '/') return fileName;
    std::string base = baseFolder.empty() ? Paths::persistentDataPath() : baseFolder;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + fileName;
}

bool GifPlayer::Setup() {
    std::string path = ResolvedPath();
    if (path.empty()) {
        Log::Error("GifPlayer: no file name set on '" + GetName() + "'");
        mState = State::Error;
        return false;
    }
    // The same path with a valid decoder skips disk and decoding, so a file changed on disk is not
    // picked up.
    if (path == mLoadedPath && mDecoder.valid()) {
        Stop();
        if (autoPlay) Play();
        return true;
    }
    std::string why;
    mLoadedPath.clear();
    if (!mDecoder.DecodeFile(path, &why)) {
        Log::Error("GifPlayer: cannot play '" + path + "': " + why);
        // ShowFrame does not run on failure, so the old picture is dropped and the version raised
        // by hand.
        mPixels.clear();
        ++mFrameVersion;
        PushToImage();
        mState = State::Error;
        return false;
    }
    mLoadedPath = path;
    mState = State::Ready;
    // No frame has index -1, so ShowFrame(0) cannot take its early return and leave the old file's
    // pixels showing.
    mCurrent = -1;
    mElapsed = 0;
    ShowFrame(0);
    if (autoPlay) Play();
    return true;
}

void GifPlayer::Play() {
    // Has no effect in None or Error, where there is nothing to play.
    if (mState == State::Ready || mState == State::Paused) mState = State::Playing;
}

void GifPlayer::Pause() {
    if (mState == State::Playing) mState = State::Paused;
}

void GifPlayer::Stop() {
    if (!mDecoder.valid()) return;
    mState = State::Ready;
    mElapsed = 0;
    ShowFrame(0);
}

void GifPlayer::ShowFrame(int index) {
    if (index == mCurrent) return;
    mCurrent = index;
    mPixels = mDecoder.RenderFrame(index);
    ++mFrameVersion;
    PushToImage();
    onFrameChanged.Invoke(index);
}

void GifPlayer::PushToImage() {
    RawImage* raw = GetComponent<RawImage>();
    if (!raw) return;
    // Pixel images keep rows bottom-up; the decoder's canvas is top-down.
    const int w = width(), h = height();
    if (mPixels.size() != static_cast<std::size_t>(w) * h * 4) {
        raw->SetPixels(0, 0, nullptr, 0);
        return;
    }
    std::vector<std::uint8_t> flipped(mPixels.size());
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // Row y goes to h - 1 - y; with three rows, row 0 becomes row 2.
    for (int y = 0; y < h; ++y)
        std::copy_n(mPixels.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * row));
    raw->SetPixels(w, h, flipped.data(), flipped.size());
}

void GifPlayer::Start() {
    if (autoPlay && mState == State::None && !fileName.empty()) Setup();
}

void GifPlayer::Update() {
    if (mState != State::Playing) return;
    int n = mDecoder.frameCount();
    if (n <= 1) return;
    mElapsed += Time::deltaTime();
    // A long frame (a hitch, a big time step) skips whole cycles instead of walking through them.
    double cycle = mDecoder.totalDuration();
    // A full cycle takes the same time from any starting frame, so removing whole cycles keeps the
    // position: 5.5 s in a 2 s cycle leaves 1.5 s.
    if (loop && cycle > 0 && mElapsed > cycle) mElapsed = std::fmod(mElapsed, cycle);
    int frame = mCurrent;
    while (mElapsed >= mDecoder.FrameDelay(frame)) {
        if (frame + 1 >= n && !loop) {
            mElapsed = 0;
            mState = State::Ready;
            break;
        }
        // The remainder carries over: 0.25 s against delays of 0.1 s advances two frames and keeps
        // about 0.05 s.
        mElapsed -= mDecoder.FrameDelay(frame);
        frame = (frame + 1) % n;
    }
    // Only the frame finally reached is shown; those stepped over raise no event.
    ShowFrame(frame);
}

void GifPlayer::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "fileName", fileName, &ctx);
    ReadField(fields, "baseFolder", baseFolder, &ctx);
    ReadField(fields, "autoPlay", autoPlay, &ctx);
    ReadField(fields, "loop", loop, &ctx);
}
