#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace engine {

// Process-wide application settings and state the game reads or sets. Plain globals in core, so any
// module may read them; boot and the platform fill them in.
struct Application {
    static inline int targetFrameRate = -1;  // -1: platform default
    static inline bool isHeadless = false;
    static inline bool isFocused = true;
    static inline bool isPaused = false;
    // Atomic: a terminate signal sets it from its handler in headless runs.
    static inline std::atomic<bool> quitRequested{false};
    static inline bool internetReachable = true;
    static inline std::filesystem::path persistentDataPath;
    static inline std::string version = "0.1.0";

    static void Quit() { quitRequested = true; }
};

// Screen sleep settings (the -1 "never sleep" of mobile platforms); the window keeps the screen awake.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

struct Screen {
    static inline int width = 1280;   // headless runs keep a virtual 1280×720 screen
    static inline int height = 720;
    static inline int sleepTimeout = SleepTimeout::SystemSetting;
    static inline bool fullScreen = false;
    static inline float dpiScale = 1.0f;
    // What the window is asked for; the window follows changes on its next frame. Headless runs keep
    // their virtual screen whatever these say.
    static inline bool vSync = true;
    static inline int windowWidth = 1280;   // window units, while not fullscreen
    static inline int windowHeight = 720;
};

}  // namespace engine
