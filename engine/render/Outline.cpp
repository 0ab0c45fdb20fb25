/*
 * Registers the outline's colour and width with reflection by name.
 */
#include "engine/render/Outline.h"

#include "engine/reflect/Reflect.h"

namespace engine {

PETSHOP_REFLECT(Outline) {
    t.Field("color", &Outline::color);
    t.Field("width", &Outline::width);
}

}  // namespace engine
