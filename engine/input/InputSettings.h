#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// The player's control settings, kept in <data dir>/input.json. Physical inputs are named as
// "W", "Left Shift", "1" (SDL key names), "Mouse Left" / "Mouse Right" / "Mouse Middle", and
// "Pad a", "Pad leftshoulder" (SDL game-controller button names).
struct InputSettings {
    struct AxisKeys {
        std::vector<std::string> positive, negative;
    };
    // Virtual button or key name -> the physical inputs that press it.
    std::map<std::string, std::vector<std::string>> buttons;
    // Virtual axis name ("Horizontal", "Vertical") -> keys that push it either way.
    std::map<std::string, AxisKeys> axes;
    float mouseSensitivity = 1.0f;    // look-drag pixels per mouse pixel
    bool invertY = false;
    float gamepadLookSpeed = 700.0f;  // look-drag pixels per second at full right stick
    float gamepadDeadZone = 0.2f;
    float fieldOfView = 65.0f;        // vertical, degrees; applied to the main camera

    static InputSettings Defaults();
    // Starts from the defaults; every entry that cannot be used is named in errors and skipped.
    static InputSettings FromJson(const nlohmann::json& j, std::vector<std::string>& errors);
    nlohmann::json ToJson() const;
    // Reads the file, writing the defaults there first when it does not exist. Problems are logged.
    static InputSettings LoadOrCreate(const std::filesystem::path& file);
    // Replaces the file at once (atomically); an empty path keeps nothing. Failures are logged.
    bool Save(const std::filesystem::path& file) const;

    // Whether a physical input name is one we can bind.
    static bool IsValidPhysical(const std::string& name);
};

}  // namespace engine
