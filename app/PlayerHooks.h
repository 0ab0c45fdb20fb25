#pragma once
#include "engine/automation/Driver.h"
#include "engine/core/World.h"

#include <glm/glm.hpp>

namespace petshop {

// The driver's player and input commands (key, stick, drag, aim, look, teleport, touch, tap).
// Call after host.stepFrame is set: touches are let go by wrapping it.
// The physics side of the hooks, kept in PlayerHooksPhysics.cpp: the physics and camera headers
// cannot meet in one file (each defines its own engine::Bounds).
// Where aim and tap point at: the centre of the object's collider (or of its first child's), else
// its position.
glm::vec3 PlayerAimPoint(engine::GameObject* target);
// Moves the body; the character controller moves on from wherever its transform is.
void PlayerTeleport(engine::GameObject* body, glm::vec3 position);

void InstallPlayerHooks(engine::automation::DriverHost& host, engine::World& world);

}  // namespace petshop
