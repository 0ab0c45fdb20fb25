/*
 * Registers the cart line's key, its three required texts and its optional picture with
 * reflection; it holds no logic.
 */
#include "game/store/CartItem.h"

#include "engine/reflect/Reflect.h"

PETSHOP_REFLECT(CartItem) {
    t.Field("_iType", &CartItem::_iType);
    t.Field("_type", &CartItem::_type);
    t.Field("itemName_text", &CartItem::itemName_text).Required();
    t.Field("price_text", &CartItem::price_text).Required();
    t.Field("amount_text", &CartItem::amount_text).Required();
    t.Field("image_item", &CartItem::image_item);
}
