/*
 * Counts down in game time, asks the AdsManager for an interstitial at zero and starts again. The
 * coroutine from Start, the a_OnResetTimer event and CallAd all arm the same two fields,
 * startTimer and currentTime, and Update does nothing while startTimer is false. The event is
 * heard only between OnEnable and OnDisable.
 */
#include "game/services/InterstitialCaller.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "game/model/MyHelper.h"
#include "game/services/AdsManager.h"

void InterstitialCaller::Awake() {
    if (!instance) {
        instance.Reset(this);
        world()->DontDestroyOnLoad(gameObject());
    }
}

void InterstitialCaller::OnEnable() { a_OnResetTimer.Add(this, &InterstitialCaller::ResetTimer); }
void InterstitialCaller::OnDisable() { a_OnResetTimer.Remove(this, &InterstitialCaller::ResetTimer); }

void InterstitialCaller::Start() { engine::StartCoroutine(this, StartAfterWait()); }

engine::Routine InterstitialCaller::StartAfterWait() {
    co_await *MyHelper::GetWait(10.0f);
    // A reset during the wait starts the countdown early, and this sets it back to full: with
    // timeToCall at 10, a reset after 4 s has about 4 s left here and returns to 10.
    startTimer = true;
    currentTime = timeToCall;
}

void InterstitialCaller::Update() {
    if (!startTimer) return;
    currentTime -= engine::Time::deltaTime;
    if (currentTime > 0.0f) return;
    // Stopped before the call; CallAd arms it again only if an AdsManager exists, so a missing one
    // is not tried again every frame.
    startTimer = false;
    currentTime = timeToCall;
    CallAd();
}

void InterstitialCaller::ResetTimer() {
    startTimer = true;
    currentTime = timeToCall;
}

void InterstitialCaller::CallAd() {
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return;  // stays stopped until the next ResetTimer
    ads->ShowInterstitial();
    startTimer = true;
    currentTime = timeToCall;
}

PETSHOP_REFLECT(InterstitialCaller) {
    t.Field("timeToCall", &InterstitialCaller::timeToCall);
    t.Field("currentTime", &InterstitialCaller::currentTime);
    t.Field("startTimer", &InterstitialCaller::startTimer);
    t.Op("ResetTimer", &InterstitialCaller::ResetTimer);
    t.Op("CallAd", &InterstitialCaller::CallAd);
    // What the start of a day does (raised there): the countdown starts over.
    t.StaticOp("RaiseResetTimer", +[] {
        if (!InterstitialCaller::a_OnResetTimer.empty()) InterstitialCaller::a_OnResetTimer.Raise();
    });
}
