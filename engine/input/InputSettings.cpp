/*
 * Turns the player's control bindings and look options into JSON and back, and decides which
 * physical input names may be bound. Loading goes from LoadOrCreate through FromJson, which lays
 * the file's entries over Defaults, so a partial or damaged file still gives a complete set of
 * settings. Rejected values are collected as messages that LoadOrCreate logs, and they don't stop
 * the rest from loading. ToJson writes the keys FromJson reads, and Save stores its result.
 */
#include "engine/input/InputSettings.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "engine/core/JsonRead.h"
#include "engine/storage/AtomicFile.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// Leaves out as it was and returns false when j is not a list. A list replaces out entirely, minus
// the names that fail, so [] or a list of only bad names returns true with out empty, which
// unbinds the action.
bool ReadNames(const Json& j, const std::string& where, std::vector<std::string>& out, std::vector<std::string>& errors) {
    if (!j.is_array()) {
        errors.push_back(where + ": expected a list of input names");
        return false;
    }
    out.clear();
    for (const auto& e : j) {
        if (!e.is_string()) {
            errors.push_back(where + ": expected an input name, got " + e.dump());
            continue;
        }
        std::string n = e.get<std::string>();
        if (!InputSettings::IsValidPhysical(n)) {
            errors.push_back(where + ": unknown input \"" + n + "\"");
            continue;
        }
        out.push_back(n);
    }
    return true;
}

// Both bounds are allowed, and a value outside them is rejected, not clamped: a mouseSensitivity
// of 25 leaves the 1.0 already in out. A missing key is no error.
void ReadNumber(const Json& j, const char* key, float lo, float hi, float& out, std::vector<std::string>& errors) {
    if (!j.contains(key)) return;
    const Json& v = j[key];
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < lo || v.get<double>() > hi) {
        errors.push_back(std::string(key) + ": expected a number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return;
    }
    out = v.get<float>();
}

}  // namespace

// One input may serve several virtual names: Return is in both Place and Submit, so one key press
// presses both.
InputSettings InputSettings::Defaults() {
    InputSettings s;
    s.buttons = {
        {"E", {"E", "Pad a"}},
        {"D", {"G", "4", "Pad b"}},  // drop; the physical D walks
        {"Open", {"Mouse Left", "1", "Pad x"}},
        {"Close", {"Mouse Right", "2", "Pad y"}},
        {"ChangePlacement", {"M", "Pad dpup"}},
        {"Place", {"3", "F", "Return", "Pad dpdown"}},
        {"RotateLeft", {"Q", "Wheel Up", "Pad leftshoulder"}},
        {"RotateRight", {"R", "Wheel Down", "Pad rightshoulder"}},
        {"Run", {"Left Shift", "Pad leftstick"}},
        {"Menu", {"Pad start"}},  // the settings panel, for a player without a mouse
        {"Submit", {"Return", "Keypad Enter"}},  // confirms a panel
        {"Cancel", {"Escape", "Pad back"}},      // closes a panel
        {"LeaveCounter", {"Escape", "Pad back"}},
        {"DebugOpenShop", {"F2"}},  // a person at the window opens the shop until the sign exists
    };
    // The first list pushes the axis towards +1, the second towards -1.
    s.axes = {
        {"Horizontal", {{"D", "Right"}, {"A", "Left"}}},
        {"Vertical", {{"W", "Up"}, {"S", "Down"}}},
    };
    return s;
}

bool InputSettings::IsValidPhysical(const std::string& name) {
    if (name == "Mouse Left" || name == "Mouse Right" || name == "Mouse Middle") return true;
    if (name == "Wheel Up" || name == "Wheel Down") return true;
    // Only the part after the four characters of "Pad " goes to SDL, so "Pad a" is looked up as
    // "a".
    if (name.rfind("Pad ", 0) == 0)
        return SDL_GameControllerGetButtonFromString(name.substr(4).c_str()) != SDL_CONTROLLER_BUTTON_INVALID;
    return !name.empty() && SDL_GetKeyFromName(name.c_str()) != SDLK_UNKNOWN;
}

InputSettings InputSettings::FromJson(const Json& j, std::vector<std::string>& errors) {
    InputSettings s = Defaults();
    if (!j.is_object()) {
        errors.push_back("expected an object");
        return s;
    }
    if (j.contains("buttons")) {
        if (!j["buttons"].is_object()) {
            errors.push_back("buttons: expected an object of virtual names");
        } else {
            for (auto it = j["buttons"].begin(); it != j["buttons"].end(); ++it) {
                std::vector<std::string> names;
                // The file's list replaces the default one for that name; the two are not merged.
                // Names that Defaults lacks are added.
                if (ReadNames(it.value(), "buttons." + it.key(), names, errors)) s.buttons[it.key()] = names;
            }
        }
    }
    if (j.contains("axes")) {
        if (!j["axes"].is_object()) {
            errors.push_back("axes: expected an object of axis names");
        } else {
            for (auto it = j["axes"].begin(); it != j["axes"].end(); ++it) {
                const std::string where = "axes." + it.key();
                if (!it.value().is_object()) {
                    errors.push_back(where + ": expected {\"positive\": [...], \"negative\": [...]}");
                    continue;
                }
                // Starts from the present keys so that an entry with only "positive" keeps the
                // default "negative". For an axis Defaults lacks, operator[] adds an empty one.
                AxisKeys keys = s.axes[it.key()];
                if (it.value().contains("positive")) ReadNames(it.value()["positive"], where + ".positive", keys.positive, errors);
                if (it.value().contains("negative")) ReadNames(it.value()["negative"], where + ".negative", keys.negative, errors);
                s.axes[it.key()] = keys;
            }
        }
    }
    ReadNumber(j, "mouseSensitivity", 0.01f, 20.0f, s.mouseSensitivity, errors);
    ReadNumber(j, "gamepadLookSpeed", 0.0f, 10000.0f, s.gamepadLookSpeed, errors);
    ReadNumber(j, "gamepadDeadZone", 0.0f, 0.95f, s.gamepadDeadZone, errors);
    ReadNumber(j, "fieldOfView", 30.0f, 110.0f, s.fieldOfView, errors);
    if (j.contains("invertY")) {
        if (j["invertY"].is_boolean()) s.invertY = j["invertY"].get<bool>();
        else errors.push_back("invertY: expected true or false");
    }
    return s;
}

Json InputSettings::ToJson() const {
    Json j;
    j["buttons"] = Json::object();
    // An action with no inputs is written as an empty list, which ReadNames accepts, so a cleared
    // binding stays cleared after a restart instead of falling back to its default.
    for (auto& [k, v] : buttons) j["buttons"][k] = v;
    j["axes"] = Json::object();
    for (auto& [k, v] : axes) j["axes"][k] = {{"positive", v.positive}, {"negative", v.negative}};
    j["mouseSensitivity"] = mouseSensitivity;
    j["invertY"] = invertY;
    j["gamepadLookSpeed"] = gamepadLookSpeed;
    j["gamepadDeadZone"] = gamepadDeadZone;
    j["fieldOfView"] = fieldOfView;
    return j;
}

InputSettings InputSettings::LoadOrCreate(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.empty()) return Defaults();
    if (!std::filesystem::exists(file, ec)) {
        InputSettings d = Defaults();
        std::ofstream out(file);
        if (out) out << d.ToJson().dump(2) << "\n";
        else spdlog::warn("input: cannot write the default controls to {}; using them without a file", file.string());
        return d;
    }
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    // A missing result becomes a discarded value, so the one check below covers text that did not
    // parse.
    Json j = ReadJson(ss.str(), nullptr, true).value_or(Json(Json::value_t::discarded));
    if (j.is_discarded()) {
        spdlog::error("input: {} is not valid JSON; using the default controls", file.string());
        return Defaults();
    }
    std::vector<std::string> errors;
    // The file itself is left as it is; entries with errors stay in it until the next Save.
    InputSettings s = FromJson(j, errors);
    for (auto& e : errors) spdlog::warn("input: {}: {}; using the default for it", file.string(), e);
    return s;
}

bool InputSettings::Save(const std::filesystem::path& file) const {
    // Having no file to write counts as success, so callers don't report a failure.
    if (file.empty()) return true;
    std::string err;
    if (!storage::AtomicFile::Write(file, ToJson().dump(2) + "\n", err)) {
        spdlog::warn("input: cannot write {}: {}; the change lasts until the game closes", file.string(), err);
        return false;
    }
    return true;
}

}  // namespace engine
