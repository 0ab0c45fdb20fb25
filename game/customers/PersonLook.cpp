/*
 * Builds a person out of simple meshes from a seed and a colour palette. Choose turns the seed
 * into a set of indices, and Build looks these up in the palette, removes the former figure and
 * assembles a new one as a tree of joints: hips carry legs and torso, the torso carries arms and
 * head. Meshes hang from the joints, so turning a joint moves what is below it. At the end the
 * joints are handed to PersonMotion, if the object has one.
 */
#include "game/customers/PersonLook.h"

#include <climits>
#include <vector>

#include <spdlog/spdlog.h>

#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "game/customers/PersonMotion.h"

namespace {

using engine::GameObject;
using engine::render::Material;

// Proportions per build, in metres at height 1.
struct BuildShape {
    float torsoWidth, torsoDepth, hipWidth, legThickness, armThickness;
};
// Indexed by look_.build without a check. Raising kBuilds without adding a row here would still
// compile and give a build with zero widths.
constexpr BuildShape kBuildShapes[PersonLook::kBuilds] = {
    {0.34f, 0.19f, 0.30f, 0.12f, 0.085f},  // slim
    {0.38f, 0.21f, 0.33f, 0.13f, 0.09f},   // regular
    {0.44f, 0.25f, 0.37f, 0.145f, 0.10f},  // broad
};

// Joint heights: hips at 0.9 m, legs 0.86 m from hip joint to sole, shoulders 1.46 m, neck 1.56 m.
constexpr float kHipHeight = 0.90f;
constexpr float kLegLength = 0.86f;
// Heights add up along the chain: 0.90 + 0.06 puts the torso joint at 0.96 m, so the shoulders
// land at 1.46 and the neck at 1.56. Changing this one moves the whole upper body.
constexpr float kWaist = 0.06f;     // torso joint above the hips
constexpr float kShoulder = 0.50f;  // above the torso joint
constexpr float kNeck = 0.60f;

// The range check also covers an empty list, for which Draw gives index 0.
glm::vec4 Pick(const std::vector<glm::vec4>& list, int index, glm::vec4 fallback) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : fallback;
}

// An empty list uses up no random number, so giving it a first entry shifts the later draws in
// Choose and changes the looks of existing seeds.
int Draw(engine::Random& r, std::size_t count) { return count ? r.Range(0, static_cast<int>(count)) : 0; }

// Surface finishes: one material per colour and finish, equal values everywhere, so the whole
// crowd draws with a handful of materials.
Material Finish(glm::vec4 colour, float smoothness, float specular) {
    Material m;
    m.color = colour;
    m.smoothness = smoothness;
    m.specular = specular;
    return m;
}
Material Skin(glm::vec4 c) { return Finish(c, 0.3f, 0.15f); }
Material Cloth(glm::vec4 c) { return Finish(c, 0.15f, 0.1f); }
Material HairFinish(glm::vec4 c) { return Finish(c, 0.4f, 0.25f); }
Material Shoe(glm::vec4 c) { return Finish(c, 0.45f, 0.3f); }

// A joint has no mesh of its own; it is the pivot for what hangs from it, and its position is
// relative to the parent joint.
GameObject* Joint(GameObject* parent, const char* name, glm::vec3 at) {
    GameObject* j = parent->world()->CreateObject(name, parent->transform());
    j->transform()->SetLocalPosition(at);
    return j;
}

// The braced lists in Build fill this by position, so a new field belongs at the end; put in the
// middle it would shift bevels and tapers.
struct Shape {
    const char* mesh;
    glm::vec3 size;
    float bevel = 0.0f;
    float taper = 1.0f;
    int segments = 0;
};

// Small parts (eyes, hands, hair pieces) throw no shadow: too small to see in it, and every caster
// costs a draw in the shadow pass while the crowd walks.
void Part(GameObject* joint, const char* name, const Shape& s, glm::vec3 centre, const Material& m, bool shadow = true) {
    GameObject* p = joint->world()->CreateObject(name, joint->transform());
    p->transform()->SetLocalPosition(centre);
    auto* r = p->AddComponent<engine::MeshRenderer>();
    r->mesh = s.mesh;
    r->size = s.size;
    r->bevel = s.bevel;
    r->taper = s.taper;
    r->segments = s.segments;
    r->material = m;
    r->castShadows = shadow;
}

}  // namespace

// The same seed and palette list sizes give the same person, whatever the colours in the lists.
// This rests on the order of the draws: one added or moved in the middle changes what follows for
// existing seeds, so new ones belong at the end.
PersonLook::Look PersonLook::Choose(int seed, const PersonPalette& p) {
    engine::Random r(static_cast<std::uint32_t>(seed));
    Look l;
    l.build = r.Range(0, kBuilds);
    l.height = Draw(r, p.heights.size());
    l.skin = Draw(r, p.skinTones.size());
    l.hair = static_cast<Hair>(r.Range(0, kHairStyles));
    l.hairColour = Draw(r, p.hairColours.size());
    l.top = Draw(r, p.topColours.size());
    l.bottom = Draw(r, p.bottomColours.size());
    l.shoes = Draw(r, p.shoeColours.size());
    l.hat = Draw(r, p.hatColours.size());
    const int lower = r.Range(0, 10);  // mostly trousers
    // Of the ten values 0 to 9, 0 to 5 give trousers, 6 and 7 shorts, 8 and 9 a skirt: 60, 20 and
    // 20 percent.
    l.lower = lower < 6 ? Lower::Trousers : lower < 8 ? Lower::Shorts : Lower::Skirt;
    l.shortSleeves = r.Range(0, 2) == 1;
    return l;
}

// Seed 0 stands for "pick one". The draw starts at 1, so the stored result is never taken for
// unset, and Build can repeat the same person from it.
void PersonLook::Awake() {
    if (seed == 0) seed = engine::Random::Global().Range(1, INT_MAX);
    Build(seed);
}

void PersonLook::Build(int newSeed) {
    seed = newSeed;
    static const PersonPalette kPlain;  // no palette: everyone in the fallback colours below
    if (!palette)
        spdlog::warn("people: {} has no palette; the person is drawn in plain colours", gameObject()->name);
    const PersonPalette& pal = palette ? *palette : kPlain;
    look_ = Choose(seed, pal);

    // The old figure (or one copied along with a cloned customer) goes at once from view and
    // from the motion; the object itself at the end of the frame.
    for (engine::Transform* ch : std::vector<engine::Transform*>(transform()->children())) {
        GameObject* old = ch->gameObject();
        // Other children of the customer are left alone. A second Build in the same frame still
        // finds the rig already due for removal and must skip it.
        if (old->name != "Rig" || old->destroyPending()) continue;
        old->SetActive(false);
        world()->Destroy(old);
    }

    const BuildShape& b = kBuildShapes[look_.build];
    // With no heights listed the index is 0 and the test fails, which gives height 1.
    const float height = look_.height < static_cast<int>(pal.heights.size()) ? pal.heights[look_.height] : 1.0f;
    const Material skin = Skin(Pick(pal.skinTones, look_.skin, {0.93f, 0.74f, 0.58f, 1.0f}));
    const Material top = Cloth(Pick(pal.topColours, look_.top, {0.6f, 0.6f, 0.62f, 1.0f}));
    const Material bottom = Cloth(Pick(pal.bottomColours, look_.bottom, {0.3f, 0.3f, 0.34f, 1.0f}));
    const Material shoes = Shoe(Pick(pal.shoeColours, look_.shoes, {0.2f, 0.18f, 0.16f, 1.0f}));
    const Material hair = HairFinish(Pick(pal.hairColours, look_.hairColour, {0.3f, 0.22f, 0.16f, 1.0f}));
    const Material hat = Cloth(Pick(pal.hatColours, look_.hat, {0.5f, 0.3f, 0.3f, 1.0f}));
    const Material eyes = Finish(pal.eyeColour, 0.7f, 0.5f);

    GameObject* rig = world()->CreateObject("Rig", transform());
    // Sizes below are for height 1, and this scale fits them to the person: at 1.1 the hips stand
    // at 0.99 m.
    rig->transform()->SetLocalScale(glm::vec3(height));
    rig_.Reset(rig);

    // Legs and hips.
    GameObject* hips = Joint(rig, "Hips", {0.0f, kHipHeight, 0.0f});
    const bool skirt = look_.lower == Lower::Skirt;
    if (skirt)
        Part(hips, "Skirt", {"cylinder", {b.hipWidth + 0.10f, 0.40f, b.torsoDepth + 0.12f}, 0.0f, 0.75f}, {0.0f, -0.15f, 0.0f}, bottom);
    else
        Part(hips, "Pelvis", {"roundedBox", {b.hipWidth, 0.14f, b.torsoDepth * 0.95f}, 0.03f}, {0.0f, -0.01f, 0.0f}, bottom);
    // Keeps the outside of the leg 5 mm within the hips. Slim: 0.15 - 0.06 - 0.005 = 0.085.
    const float legX = b.hipWidth * 0.5f - b.legThickness * 0.5f - 0.005f;
    const float leg = skirt ? b.legThickness * 0.85f : b.legThickness;
    // The leg joints sit 4 cm below the hips (0.86 - 0.90), which brings the soles to exactly 0 on
    // the ground.
    GameObject* legs[2] = {Joint(hips, "Leg_L", {-legX, kLegLength - kHipHeight, 0.0f}),
                           Joint(hips, "Leg_R", {legX, kLegLength - kHipHeight, 0.0f})};
    for (GameObject* l : legs) {
        switch (look_.lower) {
        case Lower::Trousers:
            Part(l, "Leg", {"roundedBox", {leg, 0.80f, leg + 0.01f}, 0.03f}, {0.0f, -0.40f, 0.0f}, bottom);
            break;
        case Lower::Shorts:
            // Parts are placed by their centre: the shorts reach from 0 to -0.34 and the shin
            // takes over there, down to -0.82. Change one length and the other must follow.
            Part(l, "Shorts", {"roundedBox", {leg + 0.01f, 0.34f, leg + 0.02f}, 0.03f}, {0.0f, -0.17f, 0.0f}, bottom);
            Part(l, "Shin", {"roundedBox", {leg * 0.85f, 0.48f, leg * 0.85f}, 0.03f}, {0.0f, -0.58f, 0.0f}, skin);
            break;
        case Lower::Skirt:
            Part(l, "Leg", {"roundedBox", {leg, 0.80f, leg}, 0.03f}, {0.0f, -0.40f, 0.0f}, skin);
            break;
        }
        // Spans -0.79 to -0.86, overlapping the leg by at least 1 cm so that no gap shows. The
        // forward shift makes +z the front of the person.
        Part(l, "Shoe", {"roundedBox", {leg + 0.03f, 0.07f, 0.24f}, 0.03f}, {0.0f, -kLegLength + 0.035f, 0.035f}, shoes, false);
    }

    // Torso, arms and head.
    GameObject* torso = Joint(hips, "Torso", {0.0f, kWaist, 0.0f});
    // The chest ends at 0.55 and the neck runs from 0.54 to 0.61, past the head joint at 0.60, so
    // both seams are hidden.
    Part(torso, "Chest", {"roundedBox", {b.torsoWidth, 0.56f, b.torsoDepth}, 0.05f}, {0.0f, 0.27f, 0.0f}, top);
    Part(torso, "Neck", {"cylinder", {0.09f, 0.07f, 0.09f}}, {0.0f, 0.575f, 0.0f}, skin, false);
    // Leaves 5 mm between arm and chest. Regular: 0.19 + 0.045 + 0.005 = 0.24.
    const float armX = b.torsoWidth * 0.5f + b.armThickness * 0.5f + 0.005f;
    const float arm = b.armThickness;
    GameObject* arms[2] = {Joint(torso, "Arm_L", {-armX, kShoulder, 0.0f}), Joint(torso, "Arm_R", {armX, kShoulder, 0.0f})};
    for (GameObject* a : arms) {
        if (look_.shortSleeves) {
            Part(a, "Sleeve", {"roundedBox", {arm + 0.01f, 0.22f, arm + 0.01f}, 0.03f}, {0.0f, -0.10f, 0.0f}, top);
            // One piece for forearm and hand, from -0.18 to -0.62; its top is tucked 3 cm into the
            // sleeve, which ends at -0.21.
            Part(a, "Forearm", {"roundedBox", {arm * 0.85f, 0.44f, arm * 0.85f}, 0.03f}, {0.0f, -0.40f, 0.0f}, skin, false);
        } else {
            Part(a, "Sleeve", {"roundedBox", {arm, 0.52f, arm}, 0.03f}, {0.0f, -0.26f, 0.0f}, top);
            Part(a, "Hand", {"roundedBox", {arm * 0.85f, 0.11f, arm * 0.85f}, 0.03f}, {0.0f, -0.575f, 0.0f}, skin, false);
        }
    }
    GameObject* head = Joint(torso, "Head", {0.0f, kNeck, 0.0f});
    Part(head, "Face", {"roundedBox", {0.19f, 0.23f, 0.21f}, 0.07f}, {0.0f, 0.115f, 0.0f}, skin);
    // The front of the face is at z 0.105; eyes centred at 0.104 and 0.02 deep stand out by 9 mm.
    const Shape eye{"sphere", {0.028f, 0.034f, 0.02f}, 0.0f, 1.0f, 8};
    Part(head, "Eye_L", eye, {-0.042f, 0.125f, 0.104f}, eyes, false);
    Part(head, "Eye_R", eye, {0.042f, 0.125f, 0.104f}, eyes, false);
    // Slightly wider than the face and reaching from 0.1575 to 0.2425, so it covers the crown at
    // 0.23 but stays clear of the eyes, which end at 0.142.
    const Shape cap{"roundedBox", {0.205f, 0.085f, 0.225f}, 0.04f};
    switch (look_.hair) {
    case Hair::Short:
        Part(head, "Hair", cap, {0.0f, 0.2f, -0.008f}, hair, false);
        break;
    case Hair::Long:
        Part(head, "Hair", cap, {0.0f, 0.2f, -0.008f}, hair, false);
        Part(head, "Hair_Back", {"roundedBox", {0.205f, 0.27f, 0.07f}, 0.03f}, {0.0f, 0.08f, -0.085f}, hair, false);
        break;
    case Hair::Bun:
        Part(head, "Hair", cap, {0.0f, 0.2f, -0.008f}, hair, false);
        Part(head, "Bun", {"sphere", {0.1f, 0.1f, 0.1f}, 0.0f, 1.0f, 10}, {0.0f, 0.235f, -0.095f}, hair, false);
        break;
    case Hair::Bob:
        Part(head, "Hair", cap, {0.0f, 0.2f, -0.008f}, hair, false);
        Part(head, "Hair_Back", {"roundedBox", {0.225f, 0.15f, 0.13f}, 0.05f}, {0.0f, 0.11f, -0.05f}, hair, false);
        break;
    // The hat replaces the hair altogether, so the drawn hair colour does not show.
    case Hair::Cap:
        Part(head, "Hat", {"cylinder", {0.215f, 0.07f, 0.235f}, 0.0f, 0.9f, 16}, {0.0f, 0.225f, -0.005f}, hat, false);
        Part(head, "Brim", {"roundedBox", {0.19f, 0.015f, 0.1f}, 0.005f}, {0.0f, 0.195f, 0.13f}, hat, false);
        break;
    // Not quite bare: a low band of hair remains round the back of the head.
    case Hair::Bald:
        Part(head, "Hair", {"roundedBox", {0.2f, 0.07f, 0.09f}, 0.03f}, {0.0f, 0.11f, -0.075f}, hair, false);
        break;
    }

    // A rebuild must replace these references, as the old joints are about to be destroyed. Record
    // comes last, once all seven point into the new rig.
    if (auto* motion = gameObject()->GetComponent<PersonMotion>()) {
        motion->hips.Reset(hips);
        motion->torso.Reset(torso);
        motion->head.Reset(head);
        motion->legLeft.Reset(legs[0]);
        motion->legRight.Reset(legs[1]);
        motion->armLeft.Reset(arms[0]);
        motion->armRight.Reset(arms[1]);
        motion->Record();
    }
}

// Choose casts plain numbers to these enums, so a new style needs its value within the drawn
// range, a name here and a case in Build.
PETSHOP_ENUM(PersonLook::Lower, {0, "Trousers"}, {1, "Shorts"}, {2, "Skirt"});
PETSHOP_ENUM(PersonLook::Hair, {0, "Short"}, {1, "Long"}, {2, "Bun"}, {3, "Bob"}, {4, "Cap"}, {5, "Bald"});

// Writing seed or palette alone leaves the figure as it is; it changes when Build runs. The hair
// and lower values describe the last figure built.
PETSHOP_REFLECT(PersonLook) {
    t.Field("seed", &PersonLook::seed);
    t.Field("palette", &PersonLook::palette);
    t.Property("hair", [](const PersonLook& p) { return p.look().hair; });
    t.Property("lower", [](const PersonLook& p) { return p.look().lower; });
    t.Op("Build", &PersonLook::Build);
}
