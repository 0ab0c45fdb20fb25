/*
 * Registers EnumHandler by name, with no fields or operations.
 */
#include "game/model/EnumHandler.h"

#include "engine/reflect/Reflect.h"

PETSHOP_REFLECT(EnumHandler) {}
