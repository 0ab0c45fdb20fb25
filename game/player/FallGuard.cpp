/*
 * Remembers where the body stood on waking and returns it there once it drops below minHeight,
 * then clears the fall speed of whichever walker component it carries.
 */
#include "game/player/FallGuard.h"

#include <spdlog/spdlog.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "game/player/FPController.h"
#include "game/player/FirstPersonController.h"

void FallGuard::Awake() { startPoint = transform()->position(); }

void FallGuard::LateUpdate() {
    const glm::vec3 at = transform()->position();
    // Written as a negation so that a NaN height also returns here.
    if (!(at.y < minHeight)) return;
    spdlog::warn("player: {} fell below the floor at ({:.1f}, {:.1f}, {:.1f}); put back at its start point ({:.2f}, {:.2f}, {:.2f})",
                 gameObject()->name, at.x, at.y, at.z, startPoint.x, startPoint.y, startPoint.z);
    transform()->SetPosition(startPoint);
    engine::Physics::SyncTransforms();
    // Whichever walker is on the body lands softly rather than keeping the speed of the fall.
    if (auto* kit = gameObject()->GetComponent<FirstPersonController>()) kit->downwardVelocity = 0.0f;
    // Two seconds of falling build up about -59, which the next move would otherwise apply from
    // the start point.
    if (auto* own = gameObject()->GetComponent<FPController>()) own->downwardVelocity = 0.0f;
}

PETSHOP_REFLECT(FallGuard) {
    t.Field("minHeight", &FallGuard::minHeight);
    t.Field("startPoint", &FallGuard::startPoint);
}
