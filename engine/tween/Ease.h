#pragma once
#include <optional>
#include <string_view>

namespace engine::tween {

// The standard easing equations. Back curves overshoot by 1.70158.
enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// Eased progress for t in [0, 1]: exactly 0 at t <= 0 and exactly 1 at t >= 1, so a tween lands on
// its end value; Back and Elastic leave [0, 1] in between.
float Evaluate(Ease ease, float t);

// The enumerator's own name ("OutQuad"), for content files and logs.
const char* EaseName(Ease ease);
std::optional<Ease> EaseFromName(std::string_view name);

}  // namespace engine::tween
