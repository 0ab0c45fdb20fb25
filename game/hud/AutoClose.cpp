/*
 * Starts a wait whenever the component is enabled and switches its own object off once closeTime
 * seconds have passed.
 */
#include "game/hud/AutoClose.h"

#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/routines/Wait.h"

void AutoClose::OnEnable() { engine::StartCoroutine(this, CloseAfterDelay()); }

engine::Routine AutoClose::CloseAfterDelay() {
    co_await engine::WaitForSecondsRealtime{closeTime};
    gameObject()->SetActive(false);
}

PETSHOP_REFLECT(AutoClose) { t.Field("closeTime", &AutoClose::closeTime); }
