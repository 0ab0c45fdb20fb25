/*
 * Registers EnumHandler with reflection and exposes no fields, properties or operations of it.
 */
#include "Scripts/EnumHandler.h"

#include "engine/reflect/Reflect.h"

PETSHOP_REFLECT(EnumHandler) {}
