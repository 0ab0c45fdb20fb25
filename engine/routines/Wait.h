#pragma once

namespace engine {

// Tokens a routine awaits. Scaled waits may be shared (the game caches them per duration).
struct WaitForSeconds {
    float seconds = 0.0f;
};
struct WaitForSecondsRealtime {
    float seconds = 0.0f;
};

}  // namespace engine
