/*
 * Finds the point to aim at on an object, preferring its own collider to a child's and to its bare
 * position, and moves a body, syncing physics afterwards.
 */
#include "app/PlayerHooks.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace petshop {

glm::vec3 PlayerAimPoint(engine::GameObject* go) {
    if (auto* c = go->GetComponent<engine::Collider>()) return c->bounds().center;
    if (auto* c = go->GetComponentInChildren<engine::Collider>(true)) return c->bounds().center;
    return go->transform()->position();
}

void PlayerTeleport(engine::GameObject* body, glm::vec3 position) {
    body->transform()->SetPosition(position);
    engine::Physics::SyncTransforms();
}

}  // namespace petshop
