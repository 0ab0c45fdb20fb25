#pragma once
#include "engine/core/Component.h"
#include "engine/physics/Collider.h"

// A spinning gift box in the shop, there once the tutorial is done. Walking into it offers a
// rewarded video for cash; once paid, the box is gone for `_delay` seconds of game time.
class GiftBox : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> _root;        // the visible box
    engine::Ref<engine::Collider> _collider;      // the trigger the player walks into
    engine::Ref<engine::GameObject> tweenTransform;  // the part that spins
    float _delay = 0.0f;
    float _timer = 0.0f;
    bool startTimerFlag = false;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider* other) override;

    void ShowGiftBox();
    // Collected: hidden and away until the countdown runs out.
    void ResetStats();
};
