/*
 * Registers the mask type for reflection, with no fields.
 */
#include "engine/ui/RectMask2D.h"

#include "engine/reflect/Reflect.h"

namespace engine::ui {

PETSHOP_REFLECT(RectMask2D) {}

}  // namespace engine::ui
