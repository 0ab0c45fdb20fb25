/*
 * Registers the type with no fields, as it has none.
 */
#include "game/model/EconomyManager.h"

#include "engine/reflect/Reflect.h"

PETSHOP_REFLECT(EconomyManager) {}
