// The real window: SDL2, an OpenGL 3.3 core context, Dear ImGui's SDL and OpenGL3 backends and
// the renderer.
#include <algorithm>
#include <chrono>
#include <thread>

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/GL.h"
#include "engine/render/Renderer.h"
#include "engine/thumbnail/Thumbnail.h"

namespace engine::platform {

namespace {

// Runs the game's real window: it opens an SDL window with an OpenGL context, brings up the
// renderer and ImGui on it, and drives both frame by frame. Init acquires these in order of
// dependence and Shutdown releases them in reverse, each step guarded by a flag or pointer, so a
// half-finished Init can be undone. PollEvents turns window events into Application and Screen
// state, then applies settings the game changed in Screen. RenderFrame draws the world, then the
// UI, and swaps. WaitForNextFrame paces the loop using the vsync and refresh rate recorded
// earlier.
bool g_imguiReady = false;

class WindowPlatform : public Platform {
public:
    // Shutdown clears each flag or pointer as it releases what it stands for, so running it here
    // after an explicit call, or after a failed Init, releases nothing twice.
    ~WindowPlatform() override { Shutdown(); }

    bool Init(const PlatformConfig& cfg) override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            spdlog::error("platform: cannot start the video system: {}; no window", SDL_GetError());
            return false;
        }
        // Set only after success, because Shutdown gives the subsystems back on the strength of
        // this flag.
        videoUp_ = true;
        // SDL reads these attributes when it creates the window and context, so they must be set
        // before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // The renderer draws into its own multisampled target; the window needs colour only.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (cfg.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(cfg.width, 320), std::max(cfg.height, 200), flags);
        if (!window_) {
            spdlog::error("platform: cannot open a window: {}; no window", SDL_GetError());
            Shutdown();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 320, 200);
        gl_ = SDL_GL_CreateContext(window_);
        if (!gl_) {
            spdlog::error("platform: cannot create an OpenGL 3.3 core context: {}; closing the window", SDL_GetError());
            Shutdown();
            return false;
        }
        SDL_GL_MakeCurrent(window_, gl_);
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // Major and minor are folded into one number: 3.2 gives 32 and is refused, 3.3 gives 33
        // and 4.1 gives 41, which pass.
        if (major * 10 + minor < 33) {
            spdlog::error("platform: the driver offers OpenGL {}.{}, not 3.3; closing the window", major, minor);
            Shutdown();
            return false;
        }
        std::string err;
        render::RendererSettings rs;
        rs.msaaSamples = cfg.msaaSamples;
        rs.shadowMapSize = cfg.shadowMapSize;
        if (!renderer_.Init(rs, &err)) {
            spdlog::error("platform: cannot start the renderer: {}; closing the window", err);
            Shutdown();
            return false;
        }
        // The swap interval belongs to the current context, so this has to come after
        // SDL_GL_MakeCurrent.
        SetVSync(cfg.vsync);
        fullscreen_ = cfg.fullscreen;
        Screen::fullScreen = fullscreen_;
        // Screen and the applied size start out equal, with the same minimums as the window got (a
        // width of 100 becomes 320). Otherwise the first PollEvents would see a difference and
        // resize the window.
        Screen::windowWidth = appliedW_ = std::max(cfg.width, 320);
        Screen::windowHeight = appliedH_ = std::max(cfg.height, 200);

        // Reuse a context made earlier (the UI may have added fonts to it); else make ours.
        if (!ImGui::GetCurrentContext()) {
            // Only a context made here is marked as owned, so Shutdown leaves one made elsewhere
            // alive.
            ImGui::CreateContext();
            ownsImGui_ = true;
        }
        ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to wherever the game was started
        if (!ImGui_ImplSDL2_InitForOpenGL(window_, gl_) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
            spdlog::error("platform: cannot start the UI backends; closing the window");
            Shutdown();
            return false;
        }
        imgui_ = true;
        g_imguiReady = true;
        thumbnails::Install();  // "thumb:" sprites: pictures of templates, drawn with this context

        Application::isHeadless = false;
        Application::isFocused = true;
        UpdateDisplayInfo();
        // Forced, because keepAwake_ starts false: when sleep is allowed there would be no change
        // to see, and SDL's own default of keeping the screen awake would remain.
        ApplySleepSetting(true);
        spdlog::info("platform: window open at {}x{} ({}x{} pixels), OpenGL {} on {}", windowW_, windowH_, Screen::width, Screen::height,
                     reinterpret_cast<const char*>(glGetString(GL_VERSION)), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        return true;
    }

    // Empties the event queue first, giving each event to ImGui, then to the switch below, then to
    // the hook, so the hook already sees the updated window state. Settings are compared with
    // Screen afterwards, once per call.
    void PollEvents(World& world) override {
        if (!window_) return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (imgui_) ImGui_ImplSDL2_ProcessEvent(&e);
            switch (e.type) {
            case SDL_QUIT:
                Application::quitRequested = true;
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                SetPaused(world, true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                SetPaused(world, false);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID == SDL_GetWindowID(window_)) OnWindowEvent(world, e.window);
                break;
            case SDL_KEYDOWN:
                // Key repeats are skipped, or holding F11 would flip fullscreen back and forth.
                if (!e.key.repeat) {
                    SDL_Keycode k = e.key.keysym.sym;
                    bool altEnter = (k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT);
                    if (k == SDLK_F11 || altEnter) ToggleFullscreen();
                }
                break;
            default:
                break;
            }
            if (eventHook_) eventHook_(e);
        }
        // The game may switch these through Screen at any time.
        if (Screen::fullScreen != fullscreen_) SetFullscreen(Screen::fullScreen);
        if (Screen::vSync != vsyncWanted_) SetVSync(Screen::vSync);
        // Comes after the fullscreen check, so a mode and a size changed together are applied with
        // the mode already settled.
        if (Screen::windowWidth != appliedW_ || Screen::windowHeight != appliedH_) ResizeWindow();
        ApplySleepSetting(false);
    }

    void RenderFrame(World& world) override {
        if (!window_ || minimized_) return;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        // A window without drawable pixels is skipped before anything is begun, so no frame is
        // left half drawn.
        if (w <= 0 || h <= 0) return;
        // Catches a size change no event has reported yet, so that Screen matches the target
        // before the world and UI are drawn.
        if (w != Screen::width || h != Screen::height) UpdateDisplayInfo();
        renderer_.BeginFrame(w, h);
        renderer_.RenderWorld(world);
        if (imgui_) {
            // Both backends prepare their frame before ImGui::NewFrame, which uses the display
            // size and input they supply. The hook must run between NewFrame and Render, the only
            // span in which draw calls are accepted.
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            if (uiDrawHook_) uiDrawHook_();
            ImGui::Render();
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
        renderer_.EndFrame(0);
        SDL_GL_SwapWindow(window_);
        presented_ = true;
    }

    bool SaveScreenshot(const std::filesystem::path& file) override {
        if (!window_ || !presented_) return false;
        render::Image img;
        if (!renderer_.ReadFrame(img) || img.empty()) return false;
        // Four channels of one byte each make a row of width * 4 bytes: 1280 pixels take 5120.
        if (!stbi_write_png(file.c_str(), img.width, img.height, 4, img.pixels.data(), img.width * 4)) {
            spdlog::error("platform: cannot write screenshot {}; no screenshot taken", file.string());
            return false;
        }
        return true;
    }

    bool headless() const override { return false; }

    void SetFullscreen(bool on) override {
        if (!window_) return;
        if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            spdlog::warn("platform: cannot switch fullscreen: {}; the window stays as it was", SDL_GetError());
            // Puts the real state back into Screen; left as requested, it would differ from
            // fullscreen_ and PollEvents would try the switch again every frame.
            Screen::fullScreen = fullscreen_;
            return;
        }
        // Must change before ApplyWindowSize, which returns early while fullscreen_ is set.
        fullscreen_ = on;
        Screen::fullScreen = on;
        if (!on) ApplyWindowSize();  // a size chosen while in fullscreen
        UpdateDisplayInfo();
    }
    bool fullscreen() const override { return fullscreen_; }

    // Keeps the wish and the outcome apart. vsyncWanted_ follows Screen, so a display that refuses
    // vsync is not asked again each frame, while vsync_ is true only if the driver accepted it and
    // tells the limiter whether it may stand back.
    void SetVSync(bool on) override {
        vsyncWanted_ = on;
        Screen::vSync = on;
        vsync_ = on && SDL_GL_SetSwapInterval(1) == 0;
        if (!on) SDL_GL_SetSwapInterval(0);
        if (on && !vsync_) spdlog::info("platform: no vsync on this display; the frame limiter paces frames");
        // An empty time makes the limiter start a new schedule under the new mode.
        nextFrame_ = {};
    }

    // Sleeps to a running deadline instead of for a fixed time, so a frame that took longer is
    // followed by a shorter sleep. With vsync on a 60 Hz display, a target of 144 returns at once,
    // while a target of 30 still sleeps to periods of about 33 ms.
    void WaitForNextFrame() override {
        using Clock = std::chrono::steady_clock;
        int target = Application::targetFrameRate;
        if (minimized_) target = 20;  // nothing is drawn: no need to spin
        if (target <= 0) {
            if (vsync_) return;  // the display paces us
            target = refreshRate_ > 0 ? refreshRate_ : 60;
        } else if (vsync_ && !minimized_ && refreshRate_ > 0 && refreshRate_ <= target) {
            return;  // vsync already holds frames at or below the target
        }
        auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
        auto now = Clock::now();
        // Without the restart, a stall would leave the deadline far behind and frames would run
        // unslept until it caught up. At 60 frames a second the limit is about 67 ms.
        if (nextFrame_ == Clock::time_point{} || now - nextFrame_ > period * 4) nextFrame_ = now;  // first frame, or a long stall
        nextFrame_ += period;
        if (nextFrame_ > now) std::this_thread::sleep_until(nextFrame_);
    }

    // The order matters: UI backends go before the ImGui context they are attached to, thumbnails
    // and renderer while the GL context still exists, and that context before its window.
    void Shutdown() override {
        if (imgui_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            imgui_ = false;
            g_imguiReady = false;
        }
        if (ownsImGui_) {
            ImGui::DestroyContext();
            ownsImGui_ = false;
        }
        if (gl_) {
            thumbnails::Shutdown();
            renderer_.Shutdown();
            SDL_GL_DeleteContext(gl_);
            gl_ = nullptr;
        }
        if (window_) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        if (videoUp_) {
            SDL_EnableScreenSaver();
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            videoUp_ = false;
        }
    }

    // Null before Init has a context and after Shutdown; the pointer refers to a member, so it
    // must not outlive the platform.
    render::Renderer* renderer() override { return gl_ ? &renderer_ : nullptr; }

private:
    void OnWindowEvent(World& world, const SDL_WindowEvent& w) {
        switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Application::quitRequested = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            minimized_ = true;
            SetPaused(world, true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            // SDL also sends these when a window is merely maximised or shown, so only a window
            // that was minimised or hidden resumes the game.
            if (minimized_) {
                minimized_ = false;
                SetPaused(world, false);
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            UpdateDisplayInfo();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Application::isFocused = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Application::isFocused = false;
            break;
        default:
            break;
        }
    }

    // Pause and resume reach the game once per change, however many events report it.
    void SetPaused(World& world, bool paused) {
        if (paused == pausedByWindow_) return;
        pausedByWindow_ = paused;
        // Set before the broadcast, so code reached by it already reads the new state.
        Application::isPaused = paused;
        world.BroadcastApplicationPause(paused);
    }

    // A new window size from the settings: kept within the desktop, centred again. In fullscreen
    // it is remembered and takes effect when the window returns.
    void ResizeWindow() {
        appliedW_ = std::max(Screen::windowWidth, 320);
        appliedH_ = std::max(Screen::windowHeight, 200);
        // The raised minimum is written back, or Screen would keep differing and PollEvents would
        // resize on every call.
        Screen::windowWidth = appliedW_;
        Screen::windowHeight = appliedH_;
        ApplyWindowSize();
    }

    void ApplyWindowSize() {
        if (fullscreen_) return;
        int w = appliedW_, h = appliedH_;
        SDL_Rect usable;
        int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            if (w > usable.w || h > usable.h)
                spdlog::info("platform: a {}x{} window does not fit the desktop; using {}x{}", w, h, std::min(w, usable.w), std::min(h, usable.h));
            // Only the local size shrinks. On a desktop with 1040 usable rows, a request for 1080
            // opens at 1040 while appliedH_ stays 1080 and still matches Screen, so it is not
            // asked for again.
            w = std::min(w, usable.w);
            h = std::min(h, usable.h);
        }
        SDL_SetWindowSize(window_, w, h);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        UpdateDisplayInfo();
    }

    void UpdateDisplayInfo() {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        SDL_GetWindowSize(window_, &windowW_, &windowH_);
        // An empty drawable keeps the last good size, so Screen does not drop to zero.
        if (dw > 0 && dh > 0) {
            Screen::width = dw;
            Screen::height = dh;
        }
        // Pixels per window unit on scaled desktops, else the monitor's DPI against the usual 96.
        float scale = windowW_ > 0 ? static_cast<float>(dw) / static_cast<float>(windowW_) : 1.0f;
        int display = SDL_GetWindowDisplayIndex(window_);
        float ddpi = 0.0f;
        // The DPI is consulted only when pixels and window units agree, and is rounded to quarter
        // steps: 110 / 96 is about 1.15, times 4 is 4.58, rounded to 5, giving 1.25. A drawable of
        // 2880 pixels in a 1440 unit window gives 2 directly.
        if (scale <= 1.01f && display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.0f)
            scale = std::clamp(std::round(ddpi / 96.0f * 4.0f) / 4.0f, 1.0f, 4.0f);
        Screen::dpiScale = std::max(scale, 1.0f);
        SDL_DisplayMode mode;
        // SDL reports 0 for an unknown rate, which WaitForNextFrame replaces with 60 when no
        // target is set.
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) refreshRate_ = mode.refresh_rate;
    }

    void ApplySleepSetting(bool force) {
        bool keepAwake = Screen::sleepTimeout == SleepTimeout::NeverSleep;
        if (!force && keepAwake == keepAwake_) return;
        keepAwake_ = keepAwake;
        if (keepAwake) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();  // SDL keeps the screen awake by default; the system decides
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    render::Renderer renderer_;
    bool videoUp_ = false;
    bool imgui_ = false;
    bool ownsImGui_ = false;
    bool vsync_ = false;
    bool vsyncWanted_ = true;
    int appliedW_ = 0, appliedH_ = 0;  // the window size last asked for through Screen
    bool fullscreen_ = false;
    bool minimized_ = false;
    bool pausedByWindow_ = false;
    // Set after the first swap and not cleared, so a screenshot taken while minimised can still
    // ask the renderer for its last frame.
    bool presented_ = false;
    bool keepAwake_ = false;
    int refreshRate_ = 0;
    int windowW_ = 0, windowH_ = 0;
    std::chrono::steady_clock::time_point nextFrame_{};
};

}  // namespace

std::unique_ptr<Platform> CreateWindowPlatform() { return std::make_unique<WindowPlatform>(); }

bool ImGuiReady() { return g_imguiReady; }

void ReloadImGuiFonts() {
    if (!g_imguiReady) return;
    // The old texture is released first, since creating a new one replaces the backend's handle to
    // it. Both calls need the window's GL context to be current.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

}  // namespace engine::platform
