/*
 * Registers the slot's fill flag, both callback lists and the animation index by name.
 */
#include "game/model/StackPoint.h"

#include "engine/reflect/Reflect.h"

PETSHOP_REFLECT(StackPoint) {
    t.Field("isFill", &StackPoint::isFill);
    t.Field("OnFill", &StackPoint::OnFill);
    t.Field("OnUnFill", &StackPoint::OnUnFill);
    t.Field("animationIndex", &StackPoint::animationIndex);
}
