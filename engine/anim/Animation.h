#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

namespace engine {

// One keyed change of a clip: a child object's local pose goes from one value to another.
struct AnimationTrack {
    Ref<GameObject> target;  // empty: the animation's own object
    bool animatePosition = false;
    glm::vec3 fromPosition{0.0f};
    glm::vec3 toPosition{0.0f};
    bool animateRotation = false;
    glm::vec3 fromEuler{0.0f};  // degrees, local
    glm::vec3 toEuler{0.0f};
};

struct AnimationClip {
    std::string name;
    float length = 0.5f;  // seconds
    std::vector<AnimationTrack> tracks;
};

// A clip player with named clips (a lid that opens and closes). `clip` names the clip that is set;
// Play runs it from its start and leaves every track on its end pose. With playAutomatically the set
// clip's end pose is applied when the object wakes, so the authored start state shows at once.
class Animation : public Behaviour {
public:
    std::vector<AnimationClip> clips;
    std::string clip;
    bool playAutomatically = true;

    // The clip that is set, or null.
    const AnimationClip* CurrentClip() const;
    // Sets the clip by name; false (and nothing changes) when there is no such clip.
    bool SetClip(const std::string& name);
    void Play();
    bool isPlaying() const { return playing_; }
    float normalizedTime() const;

    void Awake() override;
    void Update() override;

private:
    void Apply(const AnimationClip& c, float t);
    bool playing_ = false;
    float time_ = 0.0f;
};

}  // namespace engine
