#pragma once
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/ContentError.h"

namespace engine::scene {

// Every reference marked required (FieldInfo::required) that is empty on a component under roots,
// as an error naming the file, the object's path by child names, the component and the field.
std::vector<ContentError> UnconnectedReferences(const std::vector<GameObject*>& roots, const std::string& file);

// The start-up check of all content for unconnected required references. Each scene is checked as
// built. A template placed inside a scene or another template is checked there, since the placing
// file may connect what the template leaves open (a reference out of the template); a template
// nothing places is one the game makes at run time, and is checked on its own.
void CheckRequiredReferences(AssetDatabase& db, std::vector<ContentError>& errors);

}  // namespace engine::scene
