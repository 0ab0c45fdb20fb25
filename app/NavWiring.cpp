#include "app/NavWiring.h"

#include "engine/core/World.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/Collider.h"

namespace petshop {

void InstallNavGeometry(engine::World& world) {
    world.GetSystem<engine::NavMeshSystem>().SetGeometryProvider([](engine::World& w, engine::NavGeometry& geo) {
        for (auto* box : w.FindObjectsOfType<engine::BoxCollider>()) {
            if (box->isTrigger || !box->enabled() || box->attachedRigidbody()) continue;
            // Fixtures that carve their own hole (shelves) move; they are not baked in.
            if (box->gameObject()->GetComponent<engine::NavMeshObstacle>()) continue;
            geo.AddBox(box->transform()->WorldMatrix(), box->center, box->size);
        }
    });
}

}  // namespace petshop
