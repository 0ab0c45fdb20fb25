/*
 * Compares what the detector aims at with what the contents card last showed, and redraws the card
 * through UIManager only on a difference. The target's type decides where amount and picture come
 * from. The memory in shown_ and shownAmount_ has to be written together with each redraw, since
 * the next frame's comparison rests on it.
 */
#include "game/hud/ContentsCard.h"

#include "engine/reflect/Reflect.h"
#include "game/hud/UIManager.h"
#include "game/interaction/Detector.h"
#include "game/model/ItemScriptable.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ShelfInteractable.h"

void ContentsCard::LateUpdate() {
    if (!_detector || !_ui) return;
    Interactable* target = _detector->currInteractable.get();
    if (!target) {
        // Nothing in view: the detector has put the card away already.
        shown_.Reset();
        return;
    }
    std::string amount;
    std::string picture;
    switch (target->_interactableType) {
        case InteractableType::Crate: {
            auto* crate = static_cast<CrateInteractable*>(target);
            amount = std::to_string(crate->items.size());
            picture = crate->itemSprite;
            break;
        }
        case InteractableType::Shelf: {
            auto* shelf = static_cast<ShelfInteractable*>(target);
            amount = std::to_string(shelf->totalItems) + " / " + std::to_string(shelf->_stackPoints.size());
            const char* id = engine::reflect::EnumName(shelf->_itemType);
            // A type without an enum name gets no picture, as a string cannot be built from a null
            // pointer.
            picture = id ? std::string("thumb:items/") + id : std::string();
            break;
        }
        case InteractableType::ShelfBox:
            return;  // its own card, shown when it came into view
        default:
            // Hides the card once on arriving at such a target, not again on each frame it stays
            // in view.
            if (shown_.get() != target) _ui->HideContents();
            shown_.Reset(target);
            shownAmount_.clear();
            return;
    }
    // Both must match: a crate going from 5 items to 4 is the same target but needs a redraw.
    if (shown_.get() == target && shownAmount_ == amount) return;
    // Names come from content files: read them when the card changes, not every frame.
    _ui->ShowContents(ItemScriptable::DisplayNameOf(target->_itemType), amount, picture);
    shown_.Reset(target);
    shownAmount_ = std::move(amount);
}

PETSHOP_REFLECT(ContentsCard) {
    t.Field("_detector", &ContentsCard::_detector).Required();
    t.Field("_ui", &ContentsCard::_ui).Required();
}
