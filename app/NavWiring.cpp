#include "app/NavWiring.h"

#include "engine/core/World.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/Collider.h"

namespace petshop {

void InstallNavGeometry(engine::World& world) {
    world.GetSystem<engine::NavMeshSystem>().SetGeometryProvider([](engine::World& w, engine::NavGeometry& geo) {
        for (auto* box : w.FindObjectsOfType<engine::BoxCollider>()) {
            if (box->isTrigger || !box->enabled() || box->attachedRigidbody()) continue;
            geo.AddBox(box->transform()->WorldMatrix(), box->center, box->size);
        }
    });
}

}  // namespace petshop
