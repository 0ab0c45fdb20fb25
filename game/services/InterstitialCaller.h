#pragma once
#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/routines/Routine.h"

// Shows an interstitial every timeToCall seconds of game time, starting 10 s after the scene
// starts; the countdown starts over at each new day.
class InterstitialCaller : public engine::Behaviour {
public:
    float timeToCall = 10.0f;
    float currentTime = 0.0f;
    bool startTimer = false;

    static inline engine::Ref<InterstitialCaller> instance;
    static inline engine::Event<> a_OnResetTimer;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void ResetTimer();
    void CallAd();

private:
    engine::Routine StartAfterWait();
};
