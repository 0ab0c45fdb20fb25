#pragma once

namespace engine {

// Frame clock shared by everything on the frame loop.
struct Time {
    static inline float deltaTime = 0.0f;          // scaled frame time
    static inline float unscaledDeltaTime = 0.0f;
    static inline float time = 0.0f;               // scaled time since start
    static inline float unscaledTime = 0.0f;
    static inline float timeScale = 1.0f;
    static inline float fixedDeltaTime = 0.02f;    // physics step
    static inline float fixedTime = 0.0f;
    static inline bool inFixedStep = false;
    static inline long frameCount = 0;
    static inline double realtimeSinceStartup = 0.0;

    static void Reset() {
        deltaTime = unscaledDeltaTime = time = unscaledTime = fixedTime = 0.0f;
        timeScale = 1.0f;
        fixedDeltaTime = 0.02f;
        inFixedStep = false;
        frameCount = 0;
        realtimeSinceStartup = 0.0;
    }
};

}  // namespace engine
