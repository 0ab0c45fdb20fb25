#pragma once
#include "engine/automation/Driver.h"
#include "engine/core/World.h"

namespace petshop {

// The driver's player and input commands (key, stick, drag, aim, look, teleport, touch, tap).
// Call after host.stepFrame is set: touches are let go by wrapping it.
void InstallPlayerHooks(engine::automation::DriverHost& host, engine::World& world);

}  // namespace petshop
