#pragma once
#include <optional>

#include "engine/core/GameObject.h"
#include "engine/scene/SceneLoader.h"

namespace engine::scene {

// A deep copy of a live object and its children, built like a template instance (woken once whole).
// Every registered component is copied field by field through reflection; references into the
// copied subtree (objects, components, callback-list targets, lists of them) point at the copy,
// references outside it are kept. Components without reflection cannot be copied and are left out
// (logged). With parent, the copy keeps the original's local pose under it; without, its world
// pose; with a pose, it is placed there.
GameObject* CloneObject(GameObject* original, Transform* parent, const std::optional<Pose>& pose = std::nullopt);

}  // namespace engine::scene
