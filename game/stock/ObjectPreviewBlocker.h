#pragma once
#include "engine/core/Component.h"

// Shows its object while a shelf is being placed or moved.
class ObjectPreviewBlocker : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> previewBlocker;

    void OnEnable() override;
    void OnDisable() override;
    void TogglePreviewBlocker(bool value);
};
