// Input scripts: a JSON timeline of pointer and key events by frame, its player and its recorder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/input/Input.h"

namespace eng {

/// One event of a script: `frame` counts frames from the start of playback (the first frame is 0).
struct InputScriptEvent {
    std::int64_t frame = 0;
    InputEvent event;
    bool operator==(const InputScriptEvent&) const = default;
};

/// A timeline of input events. File format (UTF-8 JSON, version 1):
///
///   {"version": 1, "screen": [540, 960], "events": [
///     {"frame": 10, "type": "down", "button": 0, "x": 270, "y": 480},
///     {"frame": 11, "type": "move", "x": 275.5, "y": 470},
///     {"frame": 20, "type": "up", "button": 0, "x": 280, "y": 460},
///     {"frame": 25, "type": "scroll", "dx": 0, "dy": -1},
///     {"frame": 30, "type": "key_down", "key": "Escape"},
///     {"frame": 31, "type": "key_up", "key": "Escape"}]}
///
/// - "version": required, the integer 1.
/// - "screen": optional [width, height], positive integers: the screen size in pixels the positions were
///   taken at. On playback positions are scaled per axis to the current Screen size when it differs.
/// - "events": required array, in non-decreasing "frame" order. Per event:
///   "frame": integer >= 0. "type": "move", "down", "up", "scroll", "key_down" or "key_up".
///   move, down, up: "x", "y" numbers (screen pixels, origin bottom-left).
///   down, up: "button" integer 0..Input::kMaxButtons-1, default 0.
///   scroll: "dx", "dy" numbers (wheel steps). key_down, key_up: "key", a KeyName ("Escape", "F5", "A",
///   "Alpha1", any letter case).
///   Other members are ignored. Events of one frame are fed in file order.
/// Anything else is refused as a whole: a script plays completely or not at all.
class InputScript {
public:
    int screenWidth = 0;   ///< 0: unknown, positions are played as they are
    int screenHeight = 0;
    std::vector<InputScriptEvent> events;

    /// Parses `text`. On failure returns false, leaves `out` empty and sets `error` to one line saying
    /// where ("events[3]: unknown type \"tap\"", "not valid JSON at byte 17: ...").
    static bool Parse(const std::string& text, InputScript& out, std::string* error = nullptr);
    /// Reads and parses a file. On failure logs one error line naming the file (and the event index),
    /// ending "; nothing will be played", and returns false with `out` empty.
    static bool Load(const std::string& path, InputScript& out);

    /// The file text (one event per line).
    std::string ToJson() const;
    /// Writes the file atomically; false (with an error line naming the file) if it cannot be written.
    bool Save(const std::string& path) const;
    /// Frame of the last event, -1 when empty.
    std::int64_t LastFrame() const { return events.empty() ? -1 : events.back().frame; }
    bool operator==(const InputScript&) const = default;
};

/// Feeds a script's events through Input::Feed at their frames: frame 0 is the first Input phase after
/// Start(), counted with the world's frame index. Events due before the current frame (a script started
/// late) are fed at once, in order. The player must outlive its playback or be stopped (its destructor
/// stops it).
class InputScriptPlayer {
public:
    InputScriptPlayer() = default;
    explicit InputScriptPlayer(InputScript script) : mScript(std::move(script)) {}
    ~InputScriptPlayer();
    InputScriptPlayer(const InputScriptPlayer&) = delete;
    InputScriptPlayer& operator=(const InputScriptPlayer&) = delete;

    /// Loads a file (see InputScript::Load); on failure the player holds nothing and plays nothing.
    bool Load(const std::string& path);
    void SetScript(InputScript script);
    const InputScript& Script() const { return mScript; }

    /// Starts (or restarts) playback from the first event; installs the input system.
    void Start();
    void Stop();
    bool IsPlaying() const { return mListener != 0; }
    /// True once started and every event was fed (at once for an empty or unloadable script).
    bool IsFinished() const { return mFinished; }
    int FedCount() const { return static_cast<int>(mNext); }
    /// Called once when the last event was fed (in the Input phase of that frame).
    std::function<void()> onFinished;

private:
    void OnFrame(std::int64_t frame);
    InputScript mScript;
    std::size_t mNext = 0;
    std::int64_t mStartFrame = 0;
    int mListener = 0;
    bool mFinished = false;
};

/// Records every event fed to Input (by the window, a script player or a test) with its frame relative to
/// Start(): frame 0 is the first Input phase after Start(). The screen size is taken at Start().
class InputRecorder {
public:
    InputRecorder() = default;
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    /// Starts a new recording (dropping the previous one); installs the input system.
    void Start();
    void Stop();
    bool IsRecording() const { return mListener != 0; }
    const InputScript& Script() const { return mScript; }
    /// Writes what was recorded so far (see InputScript::Save).
    bool Save(const std::string& path) const { return mScript.Save(path); }

private:
    InputScript mScript;
    std::int64_t mStartFrame = 0;
    int mListener = 0;
};

}  // namespace eng
