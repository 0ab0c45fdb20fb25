#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace engine {
class World;
}

namespace engine::platform {

struct PlatformConfig {
    std::string title = "Pet Shop";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
};

// What the game loop needs from a window. The headless implementation does nothing and keeps a
// virtual screen, so game code never asks whether it runs with a window.
class Platform {
public:
    virtual ~Platform() = default;
    virtual bool Init(const PlatformConfig& cfg) = 0;
    // Pumps window and input events: feeds input, pause/resume (minimise/restore) and quit requests.
    virtual void PollEvents(World& world) = 0;
    // Draws the 3D view and the UI of the current frame and presents it.
    virtual void RenderFrame(World& world) = 0;
    // Writes the last presented frame as a PNG; false when there is nothing to capture.
    virtual bool SaveScreenshot(const std::filesystem::path& file) = 0;
    virtual bool headless() const = 0;
    virtual void SetFullscreen(bool) {}
    virtual void Shutdown() {}
};

std::unique_ptr<Platform> CreateHeadlessPlatform();
std::unique_ptr<Platform> CreateWindowPlatform();  // SDL2 + OpenGL 3.3 core

// "$XDG_DATA_HOME/petshop", else "~/.local/share/petshop".
std::filesystem::path DefaultDataDirectory();

}  // namespace engine::platform
