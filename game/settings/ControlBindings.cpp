/*
 * Reads and edits the inputs bound to each action, inside an InputSettings that the caller owns.
 * The stored lists are flat and may mix keys with gamepad inputs; slots are not stored but worked
 * out by splitting a list with IsPad. Rebind splits the list, changes one part and writes it back
 * with keys first and gamepad inputs after. Saving the result is left to the caller.
 */
#include "game/settings/ControlBindings.h"

#include <algorithm>
#include <map>

namespace {

// Gives the list to write to. The [] lookups add a missing button or axis, so the result is never
// null, but the settings must be modifiable; Bound is the reading counterpart.
std::vector<std::string>* List(engine::InputSettings& s, const ControlAction& a) {
    if (a.button) return &s.buttons[a.button];
    auto& axis = s.axes[a.axis];
    return a.positive ? &axis.positive : &axis.negative;
}

}  // namespace

const std::vector<ControlAction>& ControlBindings::Actions() {
    // Each row sets either button or axis and leaves the other null. Code tests button first, and
    // positive matters only for axis rows.
    static const std::vector<ControlAction> actions{
        {"WalkForward", nullptr, "Vertical", true},
        {"WalkBack", nullptr, "Vertical", false},
        {"WalkLeft", nullptr, "Horizontal", false},
        {"WalkRight", nullptr, "Horizontal", true},
        {"Interact", "E", nullptr, true},
        {"Drop", "D", nullptr, true},
        {"Open", "Open", nullptr, true},
        {"Close", "Close", nullptr, true},
        {"Place", "Place", nullptr, true},
        {"RotateLeft", "RotateLeft", nullptr, true},
        {"RotateRight", "RotateRight", nullptr, true},
        {"MoveShelf", "ChangePlacement", nullptr, true},
        {"Menu", "Menu", nullptr, true},
    };
    return actions;
}

const ControlAction* ControlBindings::Find(const std::string& id) {
    // The pointer goes into the static table, so it stays valid after the call; an unknown id
    // gives null.
    for (const auto& a : Actions())
        if (id == a.id) return &a;
    return nullptr;
}

std::vector<std::string> ControlBindings::Bound(const engine::InputSettings& s, const ControlAction& a) {
    if (a.button) {
        auto it = s.buttons.find(a.button);
        return it == s.buttons.end() ? std::vector<std::string>{} : it->second;
    }
    auto it = s.axes.find(a.axis);
    if (it == s.axes.end()) return {};
    return a.positive ? it->second.positive : it->second.negative;
}

std::vector<std::string> ControlBindings::InSlot(const engine::InputSettings& s, const ControlAction& a, Slot slot) {
    std::vector<std::string> keys, pads;
    // Order is kept within each half: "E", "Pad a", "Return" splits into keys "E", "Return" and
    // pads "Pad a", so the alt slot holds "Return".
    for (auto& n : Bound(s, a)) (IsPad(n) ? pads : keys).push_back(n);
    switch (slot) {
        case Slot::Key: return keys.empty() ? keys : std::vector<std::string>{keys.front()};
        case Slot::AltKey: return keys.size() < 2 ? std::vector<std::string>{} : std::vector<std::string>(keys.begin() + 1, keys.end());
        case Slot::Pad: return pads;
    }
    return {};
}

bool ControlBindings::Rebind(engine::InputSettings& s, const ControlAction& a, Slot slot, const std::string& physical) {
    // Checked before anything changes, so a refused input leaves the bindings as they were. An
    // empty string skips the checks because it clears the slot.
    if (!physical.empty() && (!engine::InputSettings::IsValidPhysical(physical) || IsPad(physical) != (slot == Slot::Pad))) return false;
    std::vector<std::string> keys, pads;
    for (auto& n : Bound(s, a)) (IsPad(n) ? pads : keys).push_back(n);
    switch (slot) {
        case Slot::Key:
            // Only the first key goes: with keys E and F, binding G gives G, F. Clearing the slot
            // instead leaves F, which then becomes the first key.
            if (!keys.empty()) keys.erase(keys.begin());
            if (!physical.empty()) keys.insert(keys.begin(), physical);
            break;
        case Slot::AltKey:
            // The empty check matters, as resize(1) would otherwise add a blank binding. With no
            // first key, the new one takes that place and shows in the key slot.
            if (!keys.empty()) keys.resize(1);
            if (!physical.empty()) keys.push_back(physical);
            break;
        case Slot::Pad:
            pads.clear();
            if (!physical.empty()) pads.push_back(physical);
            break;
    }
    // The first occurrence wins. Putting F into the key slot of E, F makes F, F, which is stored
    // as a single F.
    std::vector<std::string> all;
    for (auto* part : {&keys, &pads})
        for (auto& n : *part)
            if (std::find(all.begin(), all.end(), n) == all.end()) all.push_back(n);
    *List(s, a) = all;
    return true;
}

std::set<std::string> ControlBindings::Conflicts(const engine::InputSettings& s) {
    std::map<std::string, int> uses;
    for (const auto& a : Actions()) {
        auto bound = Bound(s, a);
        // The set counts an input once per action, so a list that names it twice does not conflict
        // with itself.
        std::set<std::string> once(bound.begin(), bound.end());
        for (auto& n : once) ++uses[n];
    }
    std::set<std::string> out;
    for (auto& [n, count] : uses)
        if (count > 1) out.insert(n);
    return out;
}

void ControlBindings::ResetToDefaults(engine::InputSettings& s) {
    const engine::InputSettings d = engine::InputSettings::Defaults();
    // An action with no default binding ends up with an empty list, since Bound returns one for a
    // missing entry.
    for (const auto& a : Actions()) *List(s, a) = Bound(d, a);
}

std::string ControlBindings::DisplayName(const std::string& physical) {
    static const std::map<std::string, std::string> names{
        {"Pad a", "Pad A"}, {"Pad b", "Pad B"}, {"Pad x", "Pad X"}, {"Pad y", "Pad Y"},
        {"Pad leftshoulder", "LB"}, {"Pad rightshoulder", "RB"}, {"Pad leftstick", "L stick"},
        {"Pad rightstick", "R stick"}, {"Pad dpup", "D-pad up"}, {"Pad dpdown", "D-pad down"},
        {"Pad dpleft", "D-pad left"}, {"Pad dpright", "D-pad right"}, {"Pad start", "Start"},
        {"Pad back", "Back"}, {"Pad guide", "Guide"}, {"Return", "Enter"}, {"Mouse Left", "Left click"},
        {"Mouse Right", "Right click"}, {"Mouse Middle", "Middle click"},
    };
    auto it = names.find(physical);
    // Names not in the table are shown as they are, so "E" stays "E".
    return it == names.end() ? physical : it->second;
}
