#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/customers/PersonPalette.h"

// A customer's figure, built from a seed: build, height, skin, hair style and colour, clothes and
// shoes, each drawn from the palette. The parts are plain MeshRenderers of a few fixed shapes per
// build, so every person shares meshes and materials with the rest of the crowd and the renderer
// can batch them.
//
// The figure hangs below a child "Rig" (feet at the object's origin, facing +z): Hips, with Leg_L
// and Leg_R, and Torso, with Arm_L, Arm_R and Head. A PersonMotion on the same object is handed
// those joints whenever the figure is built.
class PersonLook : public engine::Behaviour {
public:
    int seed = 0;  // 0: drawn when the person wakes, so every customer looks different
    std::shared_ptr<PersonPalette> palette;

    enum class Lower { Trousers = 0, Shorts = 1, Skirt = 2 };
    enum class Hair { Short = 0, Long = 1, Bun = 2, Bob = 3, Cap = 4, Bald = 5 };
    static constexpr int kBuilds = 3;  // slim, regular, broad
    static constexpr int kHairStyles = 6;

    // What a seed picks: indices into the palette's lists and the code's shapes.
    struct Look {
        int build = 1;
        int height = 0, skin = 0, hairColour = 0, top = 0, bottom = 0, shoes = 0, hat = 0;
        Hair hair = Hair::Short;
        Lower lower = Lower::Trousers;
        bool shortSleeves = false;
        bool operator==(const Look&) const = default;
    };
    static Look Choose(int seed, const PersonPalette& palette);

    void Awake() override;
    // Replaces the figure with the one of this seed.
    void Build(int newSeed);
    const Look& look() const { return look_; }
    engine::GameObject* rig() const { return rig_.get(); }

private:
    Look look_;
    engine::Ref<engine::GameObject> rig_;
};
