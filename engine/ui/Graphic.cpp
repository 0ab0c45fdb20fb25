/*
 * Finds the rectangle a graphic is drawn in and registers the shared fields.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

RectTransform* Graphic::rectTransform() const {
    // The result is cached; while the reference is empty, each call searches again.
    if (!rect_) rect_.Reset(gameObject()->GetComponent<RectTransform>());
    return rect_.get();
}

PETSHOP_REFLECT(Graphic) {
    t.Field("color", &Graphic::color);
    t.Field("raycastTarget", &Graphic::raycastTarget);
}

}  // namespace engine::ui
