// The "@" label lookup slot and the walk over a subtree's labels.
#include "toolkit/StringTableLookup.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Text.h"

using namespace eng;

StringTableLookup::Lookup& StringTableLookup::Slot() {
    static Lookup slot;
    return slot;
}

std::optional<std::string> StringTableLookup::Text(const std::string& key) {
    // A copy, so a lookup that replaces the slot while it runs stays valid.
    Lookup lookup = Slot();
    if (!lookup) return std::nullopt;
    return lookup(key);
}

int StringTableLookup::ForEachLabel(GameObject* root, bool includeInactive,
                                    const std::function<void(eng::Text&, const std::string&)>& fn,
                                    const std::function<void(eng::Text&)>& onMissing) {
    if (!root) return 0;
    int found = 0;
    for (eng::Text* label : root->GetComponentsInChildren<eng::Text>(includeInactive)) {
        const std::string& name = label->gameObject()->GetName();
        if (!IsLabelName(name)) continue;
        if (auto text = Text(name)) {
            ++found;
            if (fn) fn(*label, *text);
        } else if (onMissing) {
            onMissing(*label);
        }
    }
    return found;
}
