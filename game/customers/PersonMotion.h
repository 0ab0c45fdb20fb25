#pragma once
#include <array>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

// A person's walk and paying pose, made procedurally from the Animator's bools: "Run" swings legs
// and arms with a bob of the hips, "GiveCash" holds the right arm out over the counter. Each blends
// in and out, so a customer who stops or pays never snaps; with neither, the limbs rest and only
// the chest breathes.
//
// The cadence follows how fast the figure really moves (one stride per strideLength walked), so
// feet do not slide whatever speed the agent goes; standing on the spot with "Run" set it steps at
// cycleTime. Only the joints' local poses move, as offsets from the pose they had when recorded.
class PersonMotion : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> _animator;  // empty: the nearest Animator on this object or above
    engine::Ref<engine::GameObject> hips;
    engine::Ref<engine::GameObject> torso;
    engine::Ref<engine::GameObject> head;
    engine::Ref<engine::GameObject> armLeft;
    engine::Ref<engine::GameObject> armRight;
    engine::Ref<engine::GameObject> legLeft;
    engine::Ref<engine::GameObject> legRight;
    float strideLength = 1.3f;  // metres per full cycle (two steps) at full height
    float cycleTime = 0.9f;     // seconds per cycle when stepping without moving
    float legSwing = 24.0f;     // degrees either way
    float armSwing = 18.0f;
    float payArm = -72.0f;      // the right arm's raise, forwards
    float blendTime = 0.2f;
    float payBlendTime = 0.35f;

    void Awake() override;
    void Update() override;
    void OnDisable() override;

    // Takes the joints' current local poses as their rest poses.
    void Record();
    void ResetPose();
    float walkWeight() const { return walk_; }
    float payWeight() const { return pay_; }

private:
    enum { kHips, kTorso, kHead, kArmL, kArmR, kLegL, kLegR, kParts };
    struct Part {
        engine::Ref<engine::GameObject> object;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
        bool recorded = false;
    };

    std::array<Part, kParts> parts_;
    float walk_ = 0.0f, pay_ = 0.0f;
    float phase_ = 0.0f;  // 0..1 through a stride cycle
    float time_ = 0.0f;
    glm::vec3 lastPosition_{0.0f};
    bool hasLast_ = false;
};
