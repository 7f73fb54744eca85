// The string-table lookup behind "@" labels, filled by the layer that owns the tables.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace eng {
class GameObject;
class Text;
}  // namespace eng

/// The configuration tables live in the match layer, above the toolkit and the framework, so the match
/// layer installs the lookup at start-up (match/ToolkitBootstrap.cpp) and everything below calls it:
///   StringTableLookup::Slot() = [](const std::string& key) { ...StringTemplate::Tem(key)... };
/// With no lookup installed (tests of the lower layers that install none) every key counts as missing.
/// Main thread only.
class StringTableLookup {
public:
    using Lookup = std::function<std::optional<std::string>(const std::string& key)>;

    /// A function-local slot, so a static initialiser of another library can fill it safely.
    static Lookup& Slot();
    /// The text of the record whose key is `key` ("@" included), or nothing when there is no such record.
    static std::optional<std::string> Text(const std::string& key);

    /// True for object names that ask for a table text: they start with "@".
    static bool IsLabelName(const std::string& name) { return !name.empty() && name[0] == '@'; }
    /// Calls `fn(label, text)` for every text label in `root`'s subtree (`root` included; inactive
    /// objects only with `includeInactive`) whose object name starts with "@" and whose record exists;
    /// `onMissing(label)`, when given, for those whose record does not. Returns how many were found.
    static int ForEachLabel(eng::GameObject* root, bool includeInactive,
                            const std::function<void(eng::Text& label, const std::string& text)>& fn,
                            const std::function<void(eng::Text& label)>& onMissing = {});
};
