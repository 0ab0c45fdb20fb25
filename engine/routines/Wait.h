#pragma once
#include <functional>

namespace engine {

// Tokens a routine awaits. Scaled waits may be shared (the game caches them per duration).
struct WaitForSeconds {
    float seconds = 0.0f;
};
struct WaitForSecondsRealtime {
    float seconds = 0.0f;
};

// Resume in the next frame's routine pass.
struct NextFrame {};

// Resume once the condition holds (or, for WaitWhile, stops holding). Polled once per routine pass;
// a condition already met when awaited does not suspend at all.
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};

}  // namespace engine
