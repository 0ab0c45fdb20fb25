#pragma once
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine::ui {

class RectTransform;
class Selectable;

// Something drawn in a RectTransform's rectangle: the common part of Image and Text. Only graphics
// with raycastTarget set catch pointers.
class Graphic : public Behaviour {
public:
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    bool raycastTarget = true;

    RectTransform* rectTransform() const;

protected:
    Graphic() = default;

private:
    friend class UISystem;
    friend class Toggle;
    friend class InputField;
    float driverAlpha_ = 1.0f;  // set by a Toggle showing or hiding its check mark
    // The control whose colour feedback tints this graphic, valid in the layout pass tintPass_.
    const Selectable* tintBy_ = nullptr;
    std::uint64_t tintPass_ = 0;
    mutable Ref<RectTransform> rect_;
};

}  // namespace engine::ui
