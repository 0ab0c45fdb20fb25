/*
 * Runs onClick and then clicked, whether the click comes from a pointer, reflection or code.
 */
#include "engine/ui/Button.h"

namespace engine::ui {

void Button::Click() {
    if (!IsInteractable()) return;
    // A call in onClick may destroy this button, so clicked is reached only through a reference
    // that still holds.
    Ref<Button> self(this);
    onClick.Invoke();
    if (self) clicked.Raise();
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

PETSHOP_REFLECT(Button) {
    t.Base<Selectable>();
    t.Field("onClick", &Button::onClick);
    t.Op("Click", &Button::Click);
}

}  // namespace engine::ui
