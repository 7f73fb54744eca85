// The input system: turns fed pointer and key events into per-frame state in the world's Input phase.
#include "platform/input/Input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/core/World.h"

namespace eng {

namespace {

// Buffers pointer and key events as they are fed, then folds them into one state per frame that
// the polling calls read. Input::Feed filters each event and passes it to the single InputSystem,
// which queues it and tells the feed listeners. When the world steps the Input phase, the frame
// listeners run first and may feed more, then the queue is drained into button, key, position and
// scroll state. Draining stops at the first event that would change a button or key twice, so the
// rest stays queued. This table is indexed by KeyCode value, so its order must match the enum.
const char* const kKeyNames[kKeyCodeCount] = {
    "None", "Escape", "F5", "F11", "Return", "Space", "Backspace", "Tab", "Left", "Right", "Up", "Down",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z", "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7",
    "Alpha8", "Alpha9"};

// The state of one button or key. held lasts across frames, while down, up and changed describe
// one frame and are cleared before the next is built. A press gives held and down, the following
// frame held alone, and the release up alone.
struct ButtonState {
    bool held = false, down = false, up = false;
    bool changed = false;  // already changed in the frame being built
};

class InputSystem final : public ISystem {
public:
    static InputSystem& Get() {
        static InputSystem* instance = new InputSystem();  // never destroyed: safe during static teardown
        return *instance;
    }

    // Feed calls this for every event, so the flag keeps it to a single AddSystem call.
    void Install() {
        if (mInstalled) return;
        mInstalled = true;
        World::Get().AddSystem(this, {FramePhase::Input});
    }

    // Listeners run before BuildFrame so that what they feed still lands in this frame. One added
    // during the loop is not in the copy and is first called in the next frame.
    void Step(FramePhase) override {
        // Over a copy, skipping entries removed meanwhile: a listener may remove itself or another one.
        auto frameListeners = mFrameListeners;
        const std::int64_t frame = World::Get().FrameIndex();
        for (auto& [id, fn] : frameListeners)
            if (Listed(mFrameListeners, id)) fn(frame);
        BuildFrame();
        // Set only after the listeners and the build, so NextFrame still answers the current frame
        // while a listener is feeding.
        mBuiltFrame = frame;
    }

    // Reset alone leaves mBuiltFrame untouched. If the last Input phase was frame 100, NextFrame
    // would keep answering 101 after the world had gone back to 0.
    void OnWorldReset() override {
        Reset();
        mBuiltFrame = -1;  // the world's frame index restarts at 0
    }

    // Held buttons are released without an up edge. An Up fed afterwards finds the button already
    // released and changes nothing but the position.
    void Reset() {
        mButtons = {};
        mKeys = {};
        mPosition = {};
        mScroll = {};
        mQueue.clear();
    }

    // The event is queued before the listeners hear of it, so an event fed from inside a listener
    // takes its place behind this one.
    void Feed(const InputEvent& e) {
        Install();
        mQueue.push_back(e);
        if (mFeedListeners.empty()) return;
        const std::int64_t frame = NextFrame();
        // Iterating a copy keeps the loop valid when a listener adds or removes entries.
        auto feedListeners = mFeedListeners;
        for (auto& [id, fn] : feedListeners)
            if (Listed(mFeedListeners, id)) fn(e, frame);
    }

    // The world's frame index is that of the frame running (or, between frames, of the next one).
    std::int64_t NextFrame() const { return std::max(World::Get().FrameIndex(), mBuiltFrame + 1); }

    std::array<ButtonState, Input::kMaxButtons> mButtons{};
    std::array<ButtonState, kKeyCodeCount> mKeys{};
    Vector2 mPosition;
    Vector2 mScroll;
    std::vector<InputEvent> mQueue;
    std::vector<std::pair<int, std::function<void(const InputEvent&, std::int64_t)>>> mFeedListeners;
    std::vector<std::pair<int, std::function<void(std::int64_t)>>> mFrameListeners;
    // One counter serves both listener lists, so an id is unique across them, but each remove call
    // searches only its own list.
    int mNextListener = 1;
    std::int64_t mBuiltFrame = -1;  // frame index of the last Input phase

private:
    template <typename List>
    static bool Listed(const List& list, int id) {
        return std::any_of(list.begin(), list.end(), [id](auto& e) { return e.first == id; });
    }

    // Takes queued events in order until one would change a button or key a second time.
    void BuildFrame() {
        // held and mPosition carry over; only the edges and the scroll sum start afresh. Clearing
        // changed also guarantees that an event refused last frame is accepted now, so the queue
        // always advances.
        for (auto& b : mButtons) b.down = b.up = b.changed = false;
        for (auto& k : mKeys) k.down = k.up = k.changed = false;
        mScroll = {};
        std::size_t taken = 0;
        for (; taken < mQueue.size(); ++taken) {
            const InputEvent& e = mQueue[taken];
            if (!Apply(e)) break;
        }
        // The refused event sits at index taken, so it and everything behind it stay in order.
        // Down, Up, Down, Up of one button fed together take four frames.
        mQueue.erase(mQueue.begin(), mQueue.begin() + static_cast<std::ptrdiff_t>(taken));
    }

    // False when the event must wait for the next frame.
    bool Apply(const InputEvent& e) {
        switch (e.type) {
            case InputEventType::Move: mPosition = e.position; return true;
            // Steps add up within a frame: two events of y = 1 read as 2.
            case InputEventType::Scroll: mScroll += e.scroll; return true;
            case InputEventType::Down:
            case InputEventType::Up: {
                // Indexed without a check; Input::Feed has already dropped buttons and keys
                // outside the arrays.
                ButtonState& b = mButtons[static_cast<std::size_t>(e.button)];
                bool press = e.type == InputEventType::Down;
                // A repeated Down or Up is consumed without using up the frame's one change,
                // though it still moves the pointer.
                if (b.held != press) {
                    // Returns before mPosition is written, so the frame of a press keeps the press
                    // position and not that of the deferred release.
                    if (b.changed) return false;
                    Change(b, press);
                }
                mPosition = e.position;
                return true;
            }
            case InputEventType::KeyDown:
            case InputEventType::KeyUp: {
                ButtonState& k = mKeys[static_cast<std::size_t>(e.key)];
                bool press = e.type == InputEventType::KeyDown;
                if (k.held != press) {
                    if (k.changed) return false;
                    Change(k, press);
                }
                return true;
            }
        }
        return true;
    }

    // Callers make sure the state really flips and has not flipped this frame, so down and up are
    // never both true.
    static void Change(ButtonState& s, bool press) {
        s.held = press;
        (press ? s.down : s.up) = true;
        s.changed = true;
    }

    bool mInstalled = false;
};

const ButtonState* Button(int button) {
    if (button < 0 || button >= Input::kMaxButtons) return nullptr;
    return &InputSystem::Get().mButtons[static_cast<std::size_t>(button)];
}

// KeyCode::None is refused along with values out of range, so querying it reads false.
const ButtonState* Key(KeyCode key) {
    auto i = static_cast<int>(key);
    if (i <= 0 || i >= kKeyCodeCount) return nullptr;
    return &InputSystem::Get().mKeys[static_cast<std::size_t>(i)];
}

bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

const char* KeyName(KeyCode k) {
    auto i = static_cast<int>(k);
    return i >= 0 && i < kKeyCodeCount ? kKeyNames[i] : "None";
}

// An exact match is tried before the one that ignores case, so "ALPHA3" misses the first pass and
// finds Alpha3 in the second. Both loops start at 1, as None is also the answer for no match.
KeyCode KeyFromName(const std::string& name) {
    auto lower = [](std::string s) {
        // std::tolower is undefined for negative values, which a plain char may hold, hence the
        // cast to unsigned char.
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (int i = 1; i < kKeyCodeCount; ++i)
        if (name == kKeyNames[i]) return static_cast<KeyCode>(i);
    std::string l = lower(name);
    for (int i = 1; i < kKeyCodeCount; ++i)
        if (l == lower(kKeyNames[i])) return static_cast<KeyCode>(i);
    return KeyCode::None;
}

bool Input::GetMouseButtonDown(int button) { auto* b = Button(button); return b && b->down; }
bool Input::GetMouseButton(int button) { auto* b = Button(button); return b && b->held; }
bool Input::GetMouseButtonUp(int button) { auto* b = Button(button); return b && b->up; }
Vector3 Input::mousePosition() { return Vector3(InputSystem::Get().mPosition); }
Vector2 Input::mouseScrollDelta() { return InputSystem::Get().mScroll; }
bool Input::GetKeyDown(KeyCode key) { auto* k = Key(key); return k && k->down; }
bool Input::GetKey(KeyCode key) { auto* k = Key(key); return k && k->held; }
bool Input::GetKeyUp(KeyCode key) { auto* k = Key(key); return k && k->up; }

// Button 0 is always in range, so the pointer needs no null check. Testing up as well counts the
// lifting frame, when held is already false.
int Input::touchCount() {
    auto* b = Button(0);
    return b->held || b->up ? 1 : 0;
}

bool Input::anyKeyDown() {
    auto& s = InputSystem::Get();
    for (auto& b : s.mButtons)
        if (b.down) return true;
    for (auto& k : s.mKeys)
        if (k.down) return true;
    return false;
}

void Input::FeedPointerMove(Vector2 position) {
    Feed({InputEventType::Move, 0, position, {}, KeyCode::None});
}
void Input::FeedPointerDown(int button, Vector2 position) {
    Feed({InputEventType::Down, button, position, {}, KeyCode::None});
}
void Input::FeedPointerUp(int button, Vector2 position) {
    Feed({InputEventType::Up, button, position, {}, KeyCode::None});
}
void Input::FeedScroll(Vector2 delta) { Feed({InputEventType::Scroll, 0, {}, delta, KeyCode::None}); }
void Input::FeedKeyDown(KeyCode key) { Feed({InputEventType::KeyDown, 0, {}, {}, key}); }
void Input::FeedKeyUp(KeyCode key) { Feed({InputEventType::KeyUp, 0, {}, {}, key}); }

void Input::Feed(const InputEvent& e) {
    // Only what the frame builder can hold gets in, so a stray button number or a NaN from a driver
    // never reaches the state (or a recording).
    switch (e.type) {
        case InputEventType::Move:
            if (!Finite(e.position)) return;
            break;
        case InputEventType::Down:
        case InputEventType::Up:
            if (e.button < 0 || e.button >= kMaxButtons || !Finite(e.position)) return;
            break;
        case InputEventType::Scroll:
            if (!Finite(e.scroll)) return;
            break;
        case InputEventType::KeyDown:
        case InputEventType::KeyUp:
            if (static_cast<int>(e.key) <= 0 || static_cast<int>(e.key) >= kKeyCodeCount) return;
            break;
        // A type value outside the enum is dropped too, before it can reach the queue or a
        // listener.
        default:
            return;
    }
    InputSystem::Get().Feed(e);
}

void Input::Reset() { InputSystem::Get().Reset(); }

int Input::PendingEventCount() { return static_cast<int>(InputSystem::Get().mQueue.size()); }

void Input::Install() { InputSystem::Get().Install(); }

std::int64_t Input::NextInputFrame() { return InputSystem::Get().NextFrame(); }

int Input::AddFeedListener(std::function<void(const InputEvent&, std::int64_t)> fn) {
    auto& s = InputSystem::Get();
    int id = s.mNextListener++;
    s.mFeedListeners.emplace_back(id, std::move(fn));
    return id;
}

void Input::RemoveFeedListener(int id) {
    std::erase_if(InputSystem::Get().mFeedListeners, [id](auto& e) { return e.first == id; });
}

int Input::AddFrameListener(std::function<void(std::int64_t)> fn) {
    auto& s = InputSystem::Get();
    // Installs at once, since a frame listener has to run even if no event is ever fed; feed
    // listeners can rely on Feed to install.
    s.Install();
    int id = s.mNextListener++;
    s.mFrameListeners.emplace_back(id, std::move(fn));
    return id;
}

void Input::RemoveFrameListener(int id) {
    std::erase_if(InputSystem::Get().mFrameListeners, [id](auto& e) { return e.first == id; });
}

}  // namespace eng
