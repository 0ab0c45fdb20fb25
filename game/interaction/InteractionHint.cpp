/*
 * Builds the one-line prompt from what the player aims at and what the hands hold. LateUpdate
 * writes the result of Hint() into text_hint, and Hint() reads the detector's current target and
 * the carried state in MyHelper. A target with something to say wins; otherwise the line falls
 * back to what can be done with the carried object. Nothing is cached, so a change of state shows
 * at the next LateUpdate.
 */
#include "game/interaction/InteractionHint.h"

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "game/interaction/Detector.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ShelfBoxInteractable.h"
#include "game/stock/ShelfInteractable.h"
#include "game/model/ItemScriptable.h"
#include "game/model/MyHelper.h"

namespace {

std::string NeedsCrateOf(ItemType type) {
    const std::string name = ItemScriptable::DisplayNameOf(type);
    // The empty test comes first because front() needs at least one character. Only capital vowels
    // count, so "Aquarium" gets "an" and "aquarium" gets "a".
    const bool vowel = !name.empty() && std::string("AEIOU").find(name.front()) != std::string::npos;
    return std::string(vowel ? "Needs an " : "Needs a ") + name + " crate";
}

// What E would do at a shelf with a crate in the hands, or why it would do nothing.
std::string AtShelf(const ShelfInteractable& shelf, const CrateInteractable& crate) {
    // The order decides which reason shows: a closed crate of the wrong goods names the crate
    // needed instead of asking to open it.
    if (crate._itemType != shelf._itemType) return NeedsCrateOf(shelf._itemType);
    if (!crate.isOpen) return "Open the crate first";
    // One item per stack point: with 8 points, the eighth item makes the shelf full.
    if (shelf.totalItems >= static_cast<int>(shelf._stackPoints.size())) return "Shelf full";
    if (crate.items.empty()) return "The crate is empty";
    return "Hold E  Stock the shelf";
}

}  // namespace

std::string InteractionHint::Hint() const {
    if (MyHelper::InPlacementMode) return {};
    Interactable* target = _detector ? _detector->currInteractable.get() : nullptr;
    CrateInteractable* crate = MyHelper::currCrateInteractable.get();
    const bool carrying = static_cast<bool>(MyHelper::stackItem);
    if (target) {
        switch (target->_interactableType) {
            case InteractableType::Crate:
            case InteractableType::ShelfBox:
                if (!carrying) return "E  Pick up";
                break;
            case InteractableType::Shelf:
                // The cast is unchecked, so a fixture typed Shelf must really be a
                // ShelfInteractable.
                if (crate) return AtShelf(*static_cast<ShelfInteractable*>(target), *crate);
                break;
            case InteractableType::TrashBin:
                // Asked again for every hint, so overrides of ThrowInTrashbin must stay plain
                // queries without side effects.
                if (carrying && MyHelper::_interactable && MyHelper::_interactable->ThrowInTrashbin())
                    return "E  Throw away";
                if (crate) return "Empty the crate first";
                break;
            case InteractableType::ShopSign:
                return MyHelper::IsShopOpen ? "E  Close the shop" : "E  Open the shop";
            default:
                break;
        }
    }
    // Reached when the target gave no line. An open crate, or one without HaveAnimation, drops
    // through to the plain drop hint.
    if (crate && !crate->isOpen && crate->HaveAnimation) return "Left click  Open the crate     G  Drop";
    if (MyHelper::currShelfBoxInteractable) return "Left click  Unpack the shelf     G  Drop";
    if (carrying) return "G  Drop";
    return {};
}

void InteractionHint::LateUpdate() {
    if (!text_hint) return;
    text_hint->text = engine::VirtualInput::touchScreen() ? std::string() : Hint();
}

PETSHOP_REFLECT(InteractionHint) {
    t.Field("_detector", &InteractionHint::_detector).Required();
    t.Field("text_hint", &InteractionHint::text_hint).Required();
    t.Property("Hint", [](const InteractionHint& h) { return h.Hint(); });
}
