/*
 * Registers isFill, making a spot's reservation reachable by name.
 */
#include "game/model/CustomerPoint.h"

#include "engine/reflect/Reflect.h"

PETSHOP_REFLECT(CustomerPoint) { t.Field("isFill", &CustomerPoint::isFill); }
