// Primary pointer and keys, fed by the window or by an input script; read by game code each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Math.h"

namespace eng {

/// Keys the game and tools use (SDL names map onto these).
enum class KeyCode { None = 0, Escape, F5, F11, Return, Space, Backspace, Tab, Left, Right, Up, Down,
                     A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
                     Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9 };
/// "Escape", "F5", "Return", "A", "Alpha0", ... (the enumerator's name); "None" for None or out of range.
const char* KeyName(KeyCode k);
/// The inverse of KeyName, also accepting any letter case ("escape"); None for an unknown name.
KeyCode KeyFromName(const std::string& name);
constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Alpha9) + 1;

/// One fed input event, as the window or a script delivers it (and a recorder stores it).
enum class InputEventType { Move, Down, Up, Scroll, KeyDown, KeyUp };
struct InputEvent {
    InputEventType type = InputEventType::Move;
    int button = 0;          ///< Down / Up
    Vector2 position;        ///< Move / Down / Up: screen pixels, origin bottom-left
    Vector2 scroll;          ///< Scroll: wheel steps (y > 0 away from the user)
    KeyCode key = KeyCode::None;  ///< KeyDown / KeyUp
    bool operator==(const InputEvent&) const = default;
};

/// Screen pixels, origin bottom-left (as cameras' screen conversions expect). Button 0 is the primary
/// pointer (left mouse button or the first touch); buttons 0..kMaxButtons-1 exist, others read false.
/// "Down"/"Up" are true only in the frame it happened.
///
/// Contract:
/// - Input is a world system stepping in FramePhase::Input (installed by Install(), or by the first
///   Feed). Events fed since the previous frame's Input phase become this frame's state, in feed order.
/// - Each button and key changes at most once a frame: a down and an up of the same button fed for one
///   frame are seen as down in this frame and up in the next, so no click is lost. The event that would
///   be the second change, and every event fed after it, wait for the next frame (order is kept).
/// - A down of a held button or an up of a released one changes nothing. A button held in the frame of
///   its down; GetMouseButton is false in the frame of its up.
/// - The world's reset clears state and queued events (listeners stay).
/// - Main thread only.
class Input {
public:
    static constexpr int kMaxButtons = 3;

    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    /// The pointer's last fed position (z = 0).
    static Vector3 mousePosition();
    /// Sum of this frame's scroll events.
    static Vector2 mouseScrollDelta();
    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    /// 1 while the primary pointer touches (including the frame it lifts), else 0.
    static int touchCount();
    /// Any button or key went down this frame.
    static bool anyKeyDown();

    // Feeding side (window, input script, tests). Events fed before a frame's Input phase belong to it.
    static void FeedPointerMove(Vector2 position);
    static void FeedPointerDown(int button, Vector2 position);
    static void FeedPointerUp(int button, Vector2 position);
    static void FeedScroll(Vector2 delta);
    static void FeedKeyDown(KeyCode key);
    static void FeedKeyUp(KeyCode key);
    /// Any of the above as one event; a button outside 0..kMaxButtons-1 or KeyCode::None is dropped.
    static void Feed(const InputEvent& e);
    /// Clears state and queued events (not listeners).
    static void Reset();
    /// Events fed and not yet taken into a frame (deferred second changes included).
    static int PendingEventCount();

    /// Registers the input system with the world (idempotent). The host calls it before its first frame;
    /// installed in the middle of a frame, the frame numbers given to listeners are one early until the
    /// next Input phase.
    static void Install();

    /// The world frame whose Input phase takes the next fed event: the current frame while its Input phase
    /// has not run yet (or is running its frame listeners), else the following one.
    static std::int64_t NextInputFrame();
    /// Called for every event accepted by Feed, as it is fed (recorders), with NextInputFrame() at that
    /// moment: the frame the event was fed for, before any deferral. Returns an id for removal.
    static int AddFeedListener(std::function<void(const InputEvent&, std::int64_t frame)> fn);
    static void RemoveFeedListener(int id);
    /// Called at the start of every Input phase, before the queue is taken, with the world's frame index
    /// (script players feed their frame's events here, recorders stamp what was fed since the last one).
    static int AddFrameListener(std::function<void(std::int64_t frame)> fn);
    static void RemoveFrameListener(int id);
};

}  // namespace eng
