// Primary pointer and keys, fed by the window or by an input script; read by game code each frame.
#pragma once

#include <string>

#include "platform/core/Math.h"

namespace eng {

/// Keys the game and tools use (SDL names map onto these).
enum class KeyCode { None = 0, Escape, F5, F11, Return, Space, Backspace, Tab, Left, Right, Up, Down,
                     A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
                     Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9 };
const char* KeyName(KeyCode k);
KeyCode KeyFromName(const std::string& name);

/// Screen pixels, origin bottom-left (as cameras' screen conversions expect). Button 0 is the primary
/// pointer (left mouse button or the first touch). "Down"/"Up" are true only in the frame it happened.
class Input {
public:
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vector3 mousePosition();
    static Vector2 mouseScrollDelta();
    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static int touchCount();

    // Feeding side (window, input script, tests). Events fed before a frame's Input phase belong to it.
    static void FeedPointerMove(Vector2 position);
    static void FeedPointerDown(int button, Vector2 position);
    static void FeedPointerUp(int button, Vector2 position);
    static void FeedScroll(Vector2 delta);
    static void FeedKeyDown(KeyCode key);
    static void FeedKeyUp(KeyCode key);
    static void Reset();
};

}  // namespace eng
