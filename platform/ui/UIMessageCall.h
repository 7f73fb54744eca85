// Callbacks configured in scene files: a message by name to an object (C++ has no method lookup by name).
#pragma once

#include <deque>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Serialization.h"

namespace eng {

/// Sends `message` with `arg` to `target` (GameObject::SendMessage, so a component on the target must
/// have registered a handler under that name).
struct UIMessageCall {
    Ref<GameObject> target;
    std::string message;
    std::string arg;
    /// Delivers; a dead target is skipped, a target without that handler gets a warning.
    void Invoke() const;
};

/// Reads `key` as [{"target": {"ref": ...}, "message": "Name", "arg": "text"}, ...] into `out`
/// (appended; references resolve after the file is built, so `out` must not move until then).
void ReadMessageCalls(const nlohmann::json& fields, const char* key, std::deque<UIMessageCall>& out, LoadContext& ctx);

}  // namespace eng
