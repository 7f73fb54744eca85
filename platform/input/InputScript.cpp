// Input script parsing and writing, playback through Input::Feed, and recording of fed events.
#include "platform/input/InputScript.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Settings.h"

namespace eng {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Every event goes through one validated JSON shape: Parse hands each array element to ParseEvent
// along with the frame before it, and ToJson writes the same members back, so saved text can be
// parsed again. The player and the recorder each hold an InputScript, the input frame at which
// they were started and one listener id, where 0 means not running. Both turn absolute input
// frames into script frames by subtracting that start frame, so a recording can be replayed from a
// later moment. Their Start methods call Stop first, which keeps each object at one listener at
// most.
constexpr int kMaxScreenSide = 1 << 16;

struct TypeName {
    InputEventType type;
    const char* name;
};
// One table serves both directions. A new event type needs an entry here and a case in the
// switches of ParseEvent and ToJson; without the entry, parsing refuses its name and writing falls
// back to "move".
constexpr TypeName kTypes[] = {{InputEventType::Move, "move"},       {InputEventType::Down, "down"},
                               {InputEventType::Up, "up"},           {InputEventType::Scroll, "scroll"},
                               {InputEventType::KeyDown, "key_down"}, {InputEventType::KeyUp, "key_up"}};

const char* TypeToName(InputEventType t) {
    for (auto& e : kTypes)
        if (e.type == t) return e.name;
    return "move";
}

// The match is exact and case-sensitive, so "Move" is refused. On failure `out` keeps its old
// value.
bool NameToType(const std::string& s, InputEventType& out) {
    for (auto& e : kTypes)
        if (s == e.name) {
            out = e.type;
            return true;
        }
    return false;
}

// Reads a required finite number member as float.
bool ReadNumber(const Json& obj, const char* key, float& out, std::string& err) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        err = std::string("missing \"") + key + "\"";
        return false;
    }
    if (!it->is_number()) {
        err = std::string("\"") + key + "\" must be a number";
        return false;
    }
    double v = it->get<double>();
    // The range is checked on the double before narrowing, because converting a value that float
    // cannot hold is undefined. For example 1e38 passes and 1e39 is refused.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        err = std::string("\"") + key + "\" is out of range";
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// The test looks at how the library stored the number, not at its value: 3 passes, while 3.0 is
// stored as floating point and does not.
bool IsInteger(const Json& j) { return j.is_number_integer() || j.is_number_unsigned(); }

// Fills `out` step by step, so after a failure it may be half written; Parse passes a local event
// and drops it in that case. Checks run in the order frame, type, then the members that the type
// needs, and the first problem found is the one reported.
bool ParseEvent(const Json& j, std::int64_t previousFrame, InputScriptEvent& out, std::string& err) {
    if (!j.is_object()) {
        err = "not an object";
        return false;
    }
    auto frame = j.find("frame");
    if (frame == j.end()) {
        err = "missing \"frame\"";
        return false;
    }
    // The library stores a non-negative literal as unsigned, so the sign test and the upper bound
    // look at separate cases. The bound is 2^53: 9007199254740992 is accepted and the next integer
    // is refused, which also keeps the conversion to a signed 64-bit frame exact.
    if (!IsInteger(*frame) || (frame->is_number_integer() && frame->get<std::int64_t>() < 0) ||
        (frame->is_number_unsigned() && frame->get<std::uint64_t>() > static_cast<std::uint64_t>(1) << 53)) {
        err = "\"frame\" must be an integer from 0";
        return false;
    }
    out.frame = frame->get<std::int64_t>();
    // Equal frames are fine, going back is not. The player walks the list with a single index and
    // stops at the first event that is still in the future, so an earlier frame placed behind a
    // later one would be fed late.
    if (out.frame < previousFrame) {
        err = "frame " + std::to_string(out.frame) + " comes before the previous event's frame " +
              std::to_string(previousFrame) + " (events must be in frame order)";
        return false;
    }
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) {
        err = "missing \"type\" (a string)";
        return false;
    }
    InputEvent& e = out.event;
    e = {};
    if (!NameToType(type->get<std::string>(), e.type)) {
        err = "unknown type \"" + type->get<std::string>() +
              "\" (expected move, down, up, scroll, key_down or key_up)";
        return false;
    }
    switch (e.type) {
        case InputEventType::Down:
        case InputEventType::Up: {
            auto b = j.find("button");
            if (b != j.end()) {
                // The value is compared as 64 bits before it is narrowed to int, so 4294967296 is
                // refused here instead of wrapping round to button 0.
                if (!IsInteger(*b) || b->get<std::int64_t>() < 0 || b->get<std::int64_t>() >= Input::kMaxButtons) {
                    err = "\"button\" must be an integer from 0 to " + std::to_string(Input::kMaxButtons - 1);
                    return false;
                }
                e.button = b->get<int>();
            }
            // Presses and releases carry a position as well, so they go on to read the same
            // required "x" and "y" as a move.
            [[fallthrough]];
        }
        case InputEventType::Move:
            // The second read is skipped when the first fails, so with both members missing the
            // error names "x".
            return ReadNumber(j, "x", e.position.x, err) && ReadNumber(j, "y", e.position.y, err);
        case InputEventType::Scroll:
            return ReadNumber(j, "dx", e.scroll.x, err) && ReadNumber(j, "dy", e.scroll.y, err);
        case InputEventType::KeyDown:
        case InputEventType::KeyUp: {
            auto k = j.find("key");
            if (k == j.end() || !k->is_string()) {
                err = "missing \"key\" (a key name)";
                return false;
            }
            e.key = KeyFromName(k->get<std::string>());
            if (e.key == KeyCode::None) {
                err = "unknown key \"" + k->get<std::string>() + "\"";
                return false;
            }
            return true;
        }
    }
    return true;
}

// Whole numbers are written as integers (as people write them by hand); others with enough digits to
// read back the same float.
OrderedJson Number(float v) {
    // The 1e15 limit keeps the cast within the 64-bit range. 270.0f becomes 270, and 275.5f stays
    // 275.5. Widening a float to double is exact, so narrowing it again on reading gives the same
    // float.
    if (std::floor(v) == v && std::fabs(v) < 1e15f) return static_cast<std::int64_t>(v);
    return static_cast<double>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// InputScript

bool InputScript::Parse(const std::string& text, InputScript& out, std::string* error) {
    out = {};
    std::string err;
    // Clears `out` again because the screen size and the events are stored as they are read: an
    // error in events[3] would otherwise leave the first three behind.
    auto fail = [&](const std::string& e) {
        out = {};
        if (error) *error = e;
        return false;
    };
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& e) {
        return fail("not valid JSON at byte " + std::to_string(e.byte));
    } catch (const Json::exception&) {
        // Catches library errors other than syntax errors, such as the out_of_range raised for a
        // number like 1e400, so they become a normal failure and do not escape to the caller.
        return fail("not valid JSON");
    }
    if (!root.is_object()) return fail("not a JSON object");
    auto version = root.find("version");
    if (version == root.end()) return fail("missing \"version\"");
    if (!IsInteger(*version) || version->get<std::int64_t>() != 1)
        return fail("unsupported \"version\" " + version->dump() + " (this build reads 1)");
    auto screen = root.find("screen");
    // Without "screen" both sides stay 0, which the player takes as a sign to leave positions
    // unscaled.
    if (screen != root.end()) {
        bool ok = screen->is_array() && screen->size() == 2 && IsInteger((*screen)[0]) && IsInteger((*screen)[1]);
        if (ok) {
            auto w = (*screen)[0].get<std::int64_t>(), h = (*screen)[1].get<std::int64_t>();
            // Both sides must lie in 1 to 65536. This rules out a division by zero when the player
            // computes its scale and makes the casts to int below lossless.
            ok = w > 0 && h > 0 && w <= kMaxScreenSide && h <= kMaxScreenSide;
            if (ok) {
                out.screenWidth = static_cast<int>(w);
                out.screenHeight = static_cast<int>(h);
            }
        }
        if (!ok) return fail("\"screen\" must be [width, height] in pixels");
    }
    auto events = root.find("events");
    if (events == root.end() || !events->is_array()) return fail("missing \"events\" (an array)");
    out.events.reserve(events->size());
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < events->size(); ++i) {
        InputScriptEvent ev;
        if (!ParseEvent((*events)[i], previous, ev, err)) return fail("events[" + std::to_string(i) + "]: " + err);
        previous = ev.frame;
        out.events.push_back(ev);
    }
    return true;
}

bool InputScript::Load(const std::string& path, InputScript& out) {
    // Cleared before the file is read, so a file that cannot be read leaves `out` as empty as one
    // that cannot be parsed.
    out = {};
    std::string text, err;
    if (!ReadFile(path, text)) {
        Log::Error("InputScript: \"" + path + "\": cannot be read; nothing will be played");
        return false;
    }
    if (!Parse(text, out, &err)) {
        Log::Error("InputScript: \"" + path + "\": " + err + "; nothing will be played");
        return false;
    }
    return true;
}

// Builds the text by hand around separately dumped pieces, since one dump of the whole document
// could not give one line per event. An empty script yields {"version":1,"events":[]} and a
// newline.
std::string InputScript::ToJson() const {
    OrderedJson head;
    head["version"] = 1;
    // Parse refuses a size of 0, so an unknown size must be left out and not written as [0,0].
    if (screenWidth > 0 && screenHeight > 0) head["screen"] = {screenWidth, screenHeight};
    std::string s = head.dump();
    s.pop_back();  // the closing brace: the events follow
    s += ",\"events\":[";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i].event;
        OrderedJson j;
        j["frame"] = events[i].frame;
        j["type"] = TypeToName(e.type);
        switch (e.type) {
            case InputEventType::Down:
            case InputEventType::Up:
                j["button"] = e.button;
                [[fallthrough]];
            case InputEventType::Move:
                j["x"] = Number(e.position.x);
                j["y"] = Number(e.position.y);
                break;
            case InputEventType::Scroll:
                j["dx"] = Number(e.scroll.x);
                j["dy"] = Number(e.scroll.y);
                break;
            case InputEventType::KeyDown:
            case InputEventType::KeyUp:
                j["key"] = KeyName(e.key);
                break;
        }
        // The separator goes in front of each event but the first, which avoids a trailing comma
        // that JSON does not allow.
        s += i ? ",\n  " : "\n  ";
        s += j.dump();
    }
    s += events.empty() ? "]}\n" : "\n]}\n";
    return s;
}

bool InputScript::Save(const std::string& path) const {
    std::string err;
    if (!WriteFileAtomic(path, ToJson(), &err)) {
        Log::Error("InputScript: \"" + path + "\": cannot be written" + (err.empty() ? "" : " (" + err + ")"));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// InputScriptPlayer

InputScriptPlayer::~InputScriptPlayer() { Stop(); }

// Playback is stopped first because the frame listener indexes into mScript, which is about to be
// replaced. Nothing plays until Start is called; after a failed load the script is empty, so Start
// would finish at once.
bool InputScriptPlayer::Load(const std::string& path) {
    Stop();
    mFinished = false;
    mNext = 0;
    return InputScript::Load(path, mScript);
}

void InputScriptPlayer::SetScript(InputScript script) {
    Stop();
    mFinished = false;
    mNext = 0;
    mScript = std::move(script);
}

void InputScriptPlayer::Start() {
    Stop();
    Input::Install();
    mNext = 0;
    mFinished = false;
    // This is the zero point for OnFrame. If the next input frame is 100, an event with frame 10
    // is fed in input frame 110.
    mStartFrame = Input::NextInputFrame();
    // An empty script finishes inside this call: no listener is added, IsPlaying stays false, and
    // onFinished runs before Start returns.
    if (mScript.events.empty()) {
        mFinished = true;
        if (onFinished) onFinished();
        return;
    }
    // The listener captures `this`, which is why the destructor calls Stop and why the class
    // cannot be copied.
    mListener = Input::AddFrameListener([this](std::int64_t frame) { OnFrame(frame); });
}

// Repeated calls do nothing more, as the id is zeroed. The position in the script and the finished
// flag are kept, so FedCount still answers afterwards, but there is no resuming: Start goes back
// to the first event.
void InputScriptPlayer::Stop() {
    if (mListener) Input::RemoveFrameListener(mListener);
    mListener = 0;
}

void InputScriptPlayer::OnFrame(std::int64_t frame) {
    const std::int64_t rel = frame - mStartFrame;
    // Worked out anew on each frame, so a change of screen size during playback affects the events
    // that follow it.
    const bool scale = mScript.screenWidth > 0 && mScript.screenHeight > 0 &&
                       (mScript.screenWidth != Screen::width() || mScript.screenHeight != Screen::height());
    // For a script taken at 540x960 and a screen of 1080x1920 both factors are 2, so a press at
    // (270, 480) is fed at (540, 960).
    const float sx = scale ? static_cast<float>(Screen::width()) / static_cast<float>(mScript.screenWidth) : 1.0f;
    const float sy = scale ? static_cast<float>(Screen::height()) / static_cast<float>(mScript.screenHeight) : 1.0f;
    // Using <= and not == lets events whose frame has already passed catch up: at relative frame
    // 5, waiting events of frames 3, 4 and 5 are all fed, in list order.
    while (mNext < mScript.events.size() && mScript.events[mNext].frame <= rel) {
        // Works on a copy, so scaling leaves the stored script unchanged and a restart does not
        // scale positions twice.
        InputEvent e = mScript.events[mNext].event;
        ++mNext;
        if (scale) e.position = {e.position.x * sx, e.position.y * sy};
        Input::Feed(e);
    }
    if (mNext >= mScript.events.size()) {
        // The listener is removed and the flag set before the callback, so the callback sees a
        // finished player, and a Start made inside it is not undone afterwards.
        Stop();
        mFinished = true;
        if (onFinished) {
            auto fn = onFinished;  // it may destroy or restart this player
            // Must remain the last step here: after the call the player may no longer exist, so no
            // member may be touched.
            fn();
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// InputRecorder

InputRecorder::~InputRecorder() { Stop(); }

void InputRecorder::Start() {
    Stop();
    Input::Install();
    mScript = {};
    // Stored with the events so that playback on another screen size can rescale them.
    mScript.screenWidth = Screen::width();
    mScript.screenHeight = Screen::height();
    mStartFrame = Input::NextInputFrame();
    // Frames are stored relative to the start: with a start frame of 200, an event fed for frame
    // 212 is recorded at 12.
    mListener = Input::AddFeedListener([this](const InputEvent& e, std::int64_t frame) {
        // Events fed before the start frame (cannot happen after Start) would go to frame 0.
        mScript.events.push_back({std::max<std::int64_t>(frame - mStartFrame, 0), e});
    });
}

// Keeps the recorded events, so Save works after stopping; the next Start discards them.
void InputRecorder::Stop() {
    if (mListener) Input::RemoveFeedListener(mListener);
    mListener = 0;
}

}  // namespace eng
