#include "game/model/GameLayers.h"

#include "engine/physics/Physics.h"

void GameLayers::Install() {
    engine::Physics::SetLayerName(Interactable, "Interactable");
    engine::Physics::SetLayerName(Player, "Player");
    engine::Physics::SetLayerName(Floor, "Floor");
    engine::Physics::SetLayerName(Preview, "Preview");
    engine::Physics::SetLayerName(Customer, "Customer");
}

namespace {
// Before main: the content checks at boot already read layer names.
const bool installed = (GameLayers::Install(), true);
}  // namespace
