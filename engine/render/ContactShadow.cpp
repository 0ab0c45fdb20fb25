/*
 * Measures the box around an object's renderers in its own space, keeping it until Remeasure(),
 * and registers ContactShadow and HeldInView for reflection.
 */
#include "engine/render/ContactShadow.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/HeldInView.h"
#include "engine/render/MeshRenderer.h"

namespace engine {

const Bounds& ContactShadow::footprint() const {
    if (measured_) return local_;
    measured_ = true;
    const glm::mat4 toLocal = glm::inverse(transform()->WorldMatrix());
    bool any = false;
    for (MeshRenderer* r : gameObject()->GetComponentsInChildren<MeshRenderer>()) {
        const Bounds b = r->bounds().Transformed(toLocal);
        // The first box replaces local_ rather than growing it, so an earlier measurement cannot
        // widen the new one.
        if (!any) local_ = b;
        else local_.Encapsulate(b);
        any = true;
    }
    if (!any) local_ = Bounds(glm::vec3(0.0f), glm::vec3(0.0f));
    return local_;
}

PETSHOP_REFLECT(ContactShadow) {
    t.Field("size", &ContactShadow::size);
    t.Field("opacity", &ContactShadow::opacity);
    t.Field("spread", &ContactShadow::spread);
}

PETSHOP_REFLECT(HeldInView) {}

}  // namespace engine
