#pragma once
#include <vector>

#include "engine/core/Component.h"

namespace engine {

// Shows its targets only on a device with a touch screen (one found at start, or once a touch
// arrives); on a desktop they stay hidden so the mouse looks and the keys walk.
class TouchControls : public Behaviour {
public:
    std::vector<Ref<GameObject>> targets;

    void Start() override;
    void Update() override;
    // Shows or hides the targets now for the current device (a touch that has just arrived).
    void Apply();

private:
    int shown_ = -1;
};

}  // namespace engine
