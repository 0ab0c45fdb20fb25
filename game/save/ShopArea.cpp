/*
 * Tests whether a point lies in an axis-aligned box and exposes the box's fields to reflection.
 */
#include "game/save/ShopArea.h"

#include <cmath>

#include "engine/reflect/Reflect.h"

bool ShopArea::Contains(const glm::vec3& p) const {
    if (!(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f)) return true;
    const glm::vec3 d = glm::abs(p - center);
    // Faces count as inside: size.x 4 around center.x 10 accepts 8 to 12.
    return d.x <= size.x * 0.5f && d.y <= size.y * 0.5f && d.z <= size.z * 0.5f;
}

PETSHOP_REFLECT(ShopArea) {
    t.Field("center", &ShopArea::center);
    t.Field("size", &ShopArea::size);
}
