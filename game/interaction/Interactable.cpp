/*
 * Supplies the basic response to being used, a sound, and registers by name the fields and
 * operations that Detector relies on when it handles a target. It also registers MyHelper's static
 * record of what the player carries.
 */
#include "game/interaction/Interactable.h"

#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ShelfBoxInteractable.h"
#include "game/model/MyHelper.h"

void Interactable::Interact() {
    // An object with no clip stays silent, and so does one with a clip when nobody listens for it.
    if (_clip && !AudioManager::a_OnPlayClip.empty()) AudioManager::a_OnPlayClip.Raise(_clip);
}

PETSHOP_REFLECT(Interactable) {
    t.Field("_interactableType", &Interactable::_interactableType);
    t.Field("_itemType", &Interactable::_itemType);
    t.Field("_clip", &Interactable::_clip);
    t.Op("Interact", &Interactable::Interact);
    t.Op("StopInteraction", &Interactable::StopInteraction);
    t.Op("ThrowInTrashbin", &Interactable::ThrowInTrashbin);
    // Detector chooses between these two by _interactableType: a crate gets the first, a shelf box
    // the second.
    t.Op("ShowCrateInfo", &Interactable::ShowCrateInfo);
    t.Op("ShowShelfInfo", &Interactable::ShowShelfInfo);
    t.Op("ChangeShelfPlacement", &Interactable::ChangeShelfPlacement);
}

// What the player carries, readable by name now that these classes are known.
PETSHOP_REFLECT(MyHelper) {
    t.Static("_interactable", &MyHelper::_interactable);
    // Detector::DropItem empties this and the next one together.
    t.Static("currCrateInteractable", &MyHelper::currCrateInteractable);
    t.Static("currShelfBoxInteractable", &MyHelper::currShelfBoxInteractable);
}
