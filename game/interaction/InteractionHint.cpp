#include "game/interaction/InteractionHint.h"

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "game/interaction/Detector.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ShelfBoxInteractable.h"
#include "game/stock/ShelfInteractable.h"
#include "game/model/MyHelper.h"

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
                if (crate && static_cast<ShelfInteractable*>(target)->IsCompatible()) return "Hold E  Stock the shelf";
                break;
            case InteractableType::TrashBin:
                if (carrying && MyHelper::_interactable && MyHelper::_interactable->ThrowInTrashbin())
                    return "E  Throw away";
                break;
            default:
                break;
        }
    }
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
