/*
 * Keeps a set of the blocking colliders inside the preview's trigger, so that with several
 * overlapping the spot turns free only when the last one has left.
 */
#include "game/stock/PreviewObjectValidChecker.h"

#include "engine/reflect/Reflect.h"

namespace {
// The range check comes first because shifting by a negative amount, or by 32 or more, is
// undefined for a 32-bit int.
bool InMask(int mask, int layer) { return layer >= 0 && layer < 32 && (mask & (1 << layer)) != 0; }
}  // namespace

void PreviewObjectValidChecker::OnTriggerEnter(engine::Collider* other) {
    if (!InMask(invalidLayers, other->layer())) return;
    _collidingObjects.insert(other);
    isValid_ = false;
}

void PreviewObjectValidChecker::OnTriggerExit(engine::Collider* other) {
    if (!InMask(invalidLayers, other->layer())) return;
    _collidingObjects.erase(other);
    isValid_ = _collidingObjects.empty();
}

PETSHOP_REFLECT(PreviewObjectValidChecker) {
    t.Field("invalidLayers", &PreviewObjectValidChecker::invalidLayers);
    t.Field("blockedSign", &PreviewObjectValidChecker::blockedSign);
    t.Property("IsValid", [](const PreviewObjectValidChecker& c) { return c.IsValid(); });
    t.Property("_collidingObjects", [](const PreviewObjectValidChecker& c) { return static_cast<int>(c.collidingCount()); });
}
