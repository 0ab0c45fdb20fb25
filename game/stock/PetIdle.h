#pragma once
#include <array>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

enum class PetKind { Land = 0, Fish = 1 };

// A pet's idle motion, made procedurally from the Animator's "Idle_" index: 0 breathe, 1 look
// around, 2 tail wag and ear twitch, 3 sit and hop. A fish always swims in place (sway, tail and fin
// flicks); its index only changes the pace and where in the water it hangs.
//
// Only the local poses of the named parts move, as offsets from the pose they had when the pet woke;
// the pet's own root belongs to the tweens that carry it around. An idle blends in over blendTime
// (from the rest pose when the pet wakes), so a pet never snaps. Every pet starts at its own random point of
// its cycles, so a carrier full of them does not move in step.
class PetIdle : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> _animator;  // empty: the Animator on this object
    engine::Ref<engine::GameObject> body;     // carries everything else; breathes and hops
    engine::Ref<engine::GameObject> head;
    engine::Ref<engine::GameObject> tail;
    engine::Ref<engine::GameObject> earLeft;  // a fish's side fins
    engine::Ref<engine::GameObject> earRight;
    PetKind kind = PetKind::Land;
    float blendTime = 0.4f;  // seconds from one idle to the next
    float speed = 1.0f;      // all cycles

    static constexpr int kIdleCount = 4;

    void Awake() override;
    void Update() override;
    void OnDisable() override;

    // The idle being shown (what the Animator asks for, out-of-range indices read as 0).
    int CurrentIdle() const;
    // How much of each idle is in the pose now; they sum to at most 1.
    float Weight(int index) const { return index >= 0 && index < kIdleCount ? weights_[index] : 0.0f; }
    // Puts every part back on its rest pose.
    void ResetPose();

private:
    struct Part {
        engine::Ref<engine::GameObject> object;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
        bool recorded = false;
    };
    struct Offset {
        glm::vec3 position{0.0f};
        glm::vec3 euler{0.0f};  // degrees, in the parent's axes
        glm::vec3 scale{1.0f};
    };
    enum { kBody, kHead, kTail, kEarL, kEarR, kParts };

    void Record();
    void PoseLand(std::array<Offset, kParts>& o) const;
    void PoseFish(std::array<Offset, kParts>& o) const;

    std::array<Part, kParts> parts_;
    std::array<float, kIdleCount> weights_{};  // all 0: the rest pose
    float time_ = 0.0f;   // this pet's clock, from a random start
    float swim_ = 0.0f;   // a fish's swim cycle, advanced at the blended pace
};

PETSHOP_ENUM(PetKind, {0, "Land"}, {1, "Fish"});
