#pragma once

namespace engine {
class World;
}

namespace petshop {

// The navigation mesh is baked from the scene's static colliders: every solid box without a body.
void InstallNavGeometry(engine::World& world);

}  // namespace petshop
