#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"

namespace engine::automation {

// A preference key the game reads with a fixed type and default (the game's key table, handed in by
// the host so the engine needs nothing from the game).
struct KnownPref {
    std::string key;
    enum class Kind { Int, Float, String } kind = Kind::Int;
    nlohmann::json def;
};

// What the driver needs from the application. Unset hooks make their commands reply
// "error <cmd> not available yet" (key and stick fall back to the virtual-input layer).
struct DriverHost {
    World* world = nullptr;
    std::function<void()> stepFrame;             // exactly one frame of the fixed clock (renders when windowed)
    float frameTime = 1.0f / 60;                 // seconds per frame
    std::function<void(bool paused)> setPaused;  // sent to the background / back
    std::function<void()> quit;                  // the quit path, as closing the window would
    std::function<bool(const std::string& file, std::string& err)> screenshot;  // false + err when headless
    // Real-time play by the person at the window until they close it; false + err when headless.
    std::function<bool(std::string& err)> play;
    std::function<void(bool)> setNetwork;
    std::filesystem::path dataDir;  // save files are <dataDir>/<FILE> unless saveFilePath says otherwise
    std::function<std::string(const std::string& file)> saveFilePath;  // "ShelfData" -> full path
    std::vector<std::string> saveFileNames;  // every save file, for dump
    std::vector<KnownPref> knownPrefs;

    // Player rig and input; null until they exist.
    std::function<bool(const std::string& name, int action /*0 press, 1 release, 2 tap*/, std::string& err)> key;
    std::function<bool(float h, float v, std::string& err)> stick;
    std::function<bool(float dx, float dy, std::string& err)> drag;
    std::function<bool(GameObject* target, std::string& err)> aim;
    std::function<bool(float yaw, float pitch, std::string& err)> look;
    std::function<bool(glm::vec3, std::string& err)> teleport;
    std::function<bool(glm::vec2 viewport01, std::string& err)> touch;
    std::function<bool(GameObject* target, std::string& err)> tap;
    std::function<GameObject*()> player, camera;
};

// The automation driver: reads the line protocol of docs/automation.md and plays the game through the
// reflection registry and the host. One reply line per command.
//
// While a driver lives it installs the registry's printers for objects and components, so a
// reference inside a field prints the same way the object or component itself does. The player and
// camera add "yaw" (degrees, 0..360) and "pitch" (degrees, -180..180, positive looks down) read
// from the body's and the camera's world rotation.
class Driver {
public:
    explicit Driver(DriverHost host);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Reads commands line by line until the script ends, a command fails or errs, or the game quits.
    // Each reply is written and flushed as soon as it is known. Returns the exit status (0 or 1).
    int Run(std::istream& in, std::ostream& out);

    // Runs one command line and returns its reply without the newline ("" for a blank or comment
    // line). stop is set after fail, error and quit. unterminated: the line is the script's last
    // and had no newline (an incomplete one is reported as such).
    std::string Execute(const std::string& line, bool& stop, bool unterminated = false);

    // The exit status so far: 1 once a command failed or erred.
    int status() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::automation
