/*
 * Repeats a network check and acts when the answer changes. Watch asks, sleeps until Apply has set
 * answered_, then waits out the interval, so its checks do not overlap. Apply runs on the frame
 * thread and updates the shared reachability flag, the panel and, once consent is settled, the
 * adverts.
 */
#include "game/services/CheckInternetConnectivity.h"

#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/routines/Wait.h"
#include "engine/services/Services.h"
#include "game/model/MyHelper.h"
#include "game/services/AdsManager.h"
#include "game/services/Dispatcher.h"

void CheckInternetConnectivity::Start() { engine::StartCoroutine(this, Watch()); }

engine::Routine CheckInternetConnectivity::Watch() {
    engine::Ref<CheckInternetConnectivity> self(this);
    for (;;) {
        // Cleared before the check is asked; clearing it afterwards could wipe out a quick answer
        // and leave the wait below without an end.
        answered_ = false;
        engine::services::ServicesSystem::Of(*world()).network().Check([self](bool up) {
            Dispatcher::RunOnMainThread(std::function<void(bool)>([self](bool osUp) {
                                            if (self) self->Apply(osUp);
                                        }),
                                        up);
        });
        co_await engine::WaitUntil{[this] { return answered_; }};
        // The interval counts from the answer: with 5 seconds and an answer after 1, checks start
        // about 6 seconds apart.
        co_await *MyHelper::GetWait(checkInterval);
    }
}

void CheckInternetConnectivity::Apply(bool osReachable) {
    answered_ = true;
    ++checks_;
    const bool connected = engine::services::Reachability::Resolve(osReachable);
    engine::Application::internetReachable = connected;
    // A repeated answer stops here, after the shared flag is refreshed. With wasConnected false at
    // the start, a first answer of up counts as a change and can start the adverts.
    if (connected == wasConnected) return;
    wasConnected = connected;
    if (panel_internet) panel_internet->SetActive(!connected);
    if (!connected) return;
    // Adverts start here only once the player has answered the consent question; the consent
    // flow starts them otherwise.
    AdsManager* ads = AdsManager::instance.get();
    if (ads && !ads->adsAreInitialized && AdsManager::ConsentSettled()) {
        ads->adsAreInitialized = true;
        ads->InitializeMobileAds();
    }
}

PETSHOP_REFLECT(CheckInternetConnectivity) {
    t.Field("panel_internet", &CheckInternetConnectivity::panel_internet);
    t.Field("checkInterval", &CheckInternetConnectivity::checkInterval);
    t.Field("wasConnected", &CheckInternetConnectivity::wasConnected);
    t.Property("checks", [](const CheckInternetConnectivity& c) { return c.checks(); });
}
