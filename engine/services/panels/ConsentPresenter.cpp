/*
 * Mirrors the consent service's form flag onto a panel and passes the player's yes or no back; the
 * panel itself changes only in Update, once the flag does.
 */
#include "engine/services/panels/ConsentPresenter.h"

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/reflect/Reflect.h"
#include "engine/services/Services.h"

namespace engine::services {

void ConsentPresenter::Update() {
    const bool showing = ServicesSystem::Of(*world()).consent().formShowing();
    // Acting on changes alone keeps the mouse from being released again every frame.
    if (showing == shown_) return;
    shown_ = showing;
    if (panel) panel->SetActive(showing);
    if (showing) world()->GetSystem<InputSystem>().ReleaseMouse();
}

void ConsentPresenter::Accept() { ServicesSystem::Of(*world()).consent().Answer(true); }
void ConsentPresenter::Decline() { ServicesSystem::Of(*world()).consent().Answer(false); }

PETSHOP_REFLECT(ConsentPresenter) {
    t.Field("panel", &ConsentPresenter::panel).Required();
    t.Op("Accept", &ConsentPresenter::Accept);
    t.Op("Decline", &ConsentPresenter::Decline);
}

}  // namespace engine::services
