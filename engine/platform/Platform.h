#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// SDL's event type, declared here so code that only hands over a hook never includes SDL.
union SDL_Event;

namespace engine {
class World;
namespace render {
class Renderer;
}
}  // namespace engine

namespace engine::platform {

struct PlatformConfig {
    std::string title = "Pet Shop";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    int msaaSamples = -1;      // edge smoothing of the 3D view: -1 automatic (off on software GL), 0 off
    int shadowMapSize = 2048;  // the sun's shadow detail (0 = no shadows)
};

// What the game loop needs from a window. The headless implementation does nothing and keeps a
// virtual screen, so game code never asks whether it runs with a window.
//
// A frame of the loop: PollEvents → the world's step → RenderFrame → WaitForNextFrame.
class Platform {
public:
    virtual ~Platform() = default;
    virtual bool Init(const PlatformConfig& cfg) = 0;
    // Pumps window and input events: feeds input, pause/resume (minimise/restore) and quit requests.
    // Closing the window sets Application::quitRequested; the caller's quit path does the rest.
    virtual void PollEvents(World& world) = 0;
    // Draws the 3D view and the UI of the current frame and presents it.
    virtual void RenderFrame(World& world) = 0;
    // Writes the last presented frame as a PNG; false when there is nothing to capture.
    virtual bool SaveScreenshot(const std::filesystem::path& file) = 0;
    virtual bool headless() const = 0;
    virtual void SetFullscreen(bool) {}
    virtual bool fullscreen() const { return false; }
    void ToggleFullscreen() { SetFullscreen(!fullscreen()); }
    virtual void SetVSync(bool) {}
    // Sleeps so frames come no faster than Application::targetFrameRate (when vsync does not
    // already hold them back). Headless returns at once: its clock is fixed, not real.
    virtual void WaitForNextFrame() {}
    virtual void Shutdown() {}
    // The window's renderer (null headless), for stats and settings.
    virtual render::Renderer* renderer() { return nullptr; }

    // Every window event is handed to this hook after Dear ImGui has seen it (the input module
    // reads keys, mouse, touches and gamepads through it). Never called headless.
    void SetEventHook(std::function<void(const SDL_Event&)> hook) { eventHook_ = std::move(hook); }
    // Called once per rendered frame between ImGui::NewFrame and ImGui::Render, after the 3D view
    // is drawn: the UI draws into ImGui's background and foreground draw lists here. Never called
    // headless (there is no ImGui frame there).
    void SetUIDrawHook(std::function<void()> hook) { uiDrawHook_ = std::move(hook); }

protected:
    std::function<void(const SDL_Event&)> eventHook_;
    std::function<void()> uiDrawHook_;
};

std::unique_ptr<Platform> CreateHeadlessPlatform();
std::unique_ptr<Platform> CreateWindowPlatform();  // SDL2 + OpenGL 3.3 core

// True once the window platform has made the Dear ImGui context and its SDL and OpenGL backends,
// i.e. UI frames are being drawn. Headless it stays false and no ImGui context is made here: a
// module that needs ImGui headless (text measuring) makes its own context when none exists. The
// window platform reuses a context that already exists when it starts, so fonts added to it
// before Init are uploaded with the first frame.
bool ImGuiReady();
// After fonts were added to the atlas once frames are running: rebuilds the font texture.
void ReloadImGuiFonts();

// "$XDG_DATA_HOME/petshop", else "~/.local/share/petshop".
std::filesystem::path DefaultDataDirectory();

// A link the system browser may be asked to open: http:// or https:// (any letter case) with a
// host after the scheme, and nothing but printable ASCII (no spaces or control characters; other
// characters must be percent-encoded).
bool IsOpenableURL(std::string_view url);
// Opens a web link in the system browser through xdg-open, started directly (no shell, so the
// link cannot carry commands). False for a link IsOpenableURL rejects or when xdg-open cannot be
// started. Headless runs only record the link.
bool OpenURL(const std::string& url);
// The last link OpenURL accepted (for tests and the automation driver).
const std::string& LastOpenedURL();

}  // namespace engine::platform
