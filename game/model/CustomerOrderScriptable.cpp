/*
 * Registers totalOrderAmt by name, so order assets can supply it.
 */
#include "game/model/CustomerOrderScriptable.h"

PETSHOP_REFLECT(CustomerOrderScriptable) { t.Field("totalOrderAmt", &CustomerOrderScriptable::totalOrderAmt); }
