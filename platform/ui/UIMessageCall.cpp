// Scene-configured message callbacks of UI components.
#include "platform/ui/UIMessageCall.h"

#include "platform/core/Log.h"

namespace eng {

// Reads message callbacks from scene data and later sends each by name to its target object. A
// dead target or an empty message ends the call silently, while an unhandled message is logged.
void UIMessageCall::Invoke() const {
    GameObject* go = target.Get();
    if (!go || message.empty()) return;
    if (!go->SendMessage(message, arg))
        Log::Warning("UI: no handler for message \"" + message + "\" on \"" + go->GetName() + "\"");
}

void ReadMessageCalls(const nlohmann::json& fields, const char* key, std::deque<UIMessageCall>& out, LoadContext& ctx) {
    // An absent or null key is legal and leaves `out` as it was.
    if (!fields.contains(key) || fields[key].is_null()) return;
    const auto& list = fields[key];
    if (!list.is_array()) {
        ctx.Error(std::string("field \"") + key + "\" must be a list of {target, message, arg}");
        return;
    }
    for (const auto& entry : list) {
        if (!entry.is_object() || !entry.contains("message") || !entry["message"].is_string() ||
            !entry.contains("target")) {
            ctx.Error(std::string("an entry of \"") + key + "\" needs \"target\" and \"message\"");
            // A malformed entry is reported and skipped; the others still load.
            continue;
        }
        // The call is built in place because ReadRef gets its `target` field, and growing a deque
        // at the end leaves references to earlier elements valid.
        out.emplace_back();
        UIMessageCall& call = out.back();
        call.message = entry["message"].get<std::string>();
        ReadField(entry, "arg", call.arg, &ctx);
        ctx.ReadRef(entry, "target", call.target);
    }
}

}  // namespace eng
