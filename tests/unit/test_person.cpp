// Customers' figures: a seed picks the look, the crowd shares shapes and colours, and the Animator's
// "Run" and "GiveCash" drive the legs and the paying arm.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "game/customers/PersonLook.h"
#include "game/customers/PersonMotion.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

float AngleDeg(const glm::quat& a, const glm::quat& b) {
    glm::quat d = glm::conjugate(a) * b;
    return glm::degrees(2.0f * std::atan2(glm::length(glm::vec3(d.x, d.y, d.z)), std::abs(d.w)));
}

class PersonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Random::Global().Seed(3);
        scene::AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
        palette_ = scene::AssetDatabase::Get().Load<PersonPalette>("customers/PersonPalette");
        ASSERT_TRUE(palette_);
    }
    void TearDown() override {
        world_.reset();
        World::SetCurrent(nullptr);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Step(kFrame);
    }

    // A customer as its template will hold one: an Animator on the customer, the figure on a child.
    struct Person {
        GameObject* customer;
        Animator* animator;
        PersonLook* look;
        PersonMotion* motion;
    };
    Person Make(int seed, glm::vec3 at = glm::vec3(0.0f)) {
        GameObject* customer = world_->CreateObject("Customer");
        customer->transform()->SetLocalPosition(at);
        auto* animator = customer->AddComponent<Animator>();
        auto& scenes = world_->GetSystem<scene::SceneManager>();
        GameObject* body = scenes.Instantiate("people/PersonBody", customer->transform());
        EXPECT_TRUE(scenes.LastErrors().empty()) << scenes.LastErrors().front().ToString();
        EXPECT_NE(body, nullptr);
        auto* look = body ? body->GetComponent<PersonLook>() : nullptr;
        auto* motion = body ? body->GetComponent<PersonMotion>() : nullptr;
        EXPECT_TRUE(look && motion);
        if (look && seed != 0) look->Build(seed);
        return {customer, animator, look, motion};
    }

    // What a figure shows: each part's name, shape and colour, in building order.
    static std::vector<std::string> Parts(const PersonLook& look) {
        std::vector<std::string> out;
        for (MeshRenderer* r : look.rig()->GetComponentsInChildren<MeshRenderer>()) {
            const auto& c = r->material.color;
            const auto& s = r->size;
            out.push_back(r->gameObject()->name + " " + r->mesh + " " + std::to_string(s.x) + "x" + std::to_string(s.y) + "x" +
                          std::to_string(s.z) + " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        }
        return out;
    }

    std::unique_ptr<World> world_;
    std::shared_ptr<PersonPalette> palette_;
};

TEST_F(PersonTest, SeedsGiveDistinctLooksAndTheSameSeedTheSameLook) {
    std::vector<PersonLook::Look> looks;
    for (int seed = 1; seed <= 40; ++seed) looks.push_back(PersonLook::Choose(seed, *palette_));
    // A line of six newcomers never has two alike, and a full shop hardly any.
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j) EXPECT_FALSE(looks[i] == looks[j]) << "seeds " << i + 1 << " and " << j + 1;
    int distinct = 0;
    for (std::size_t i = 0; i < looks.size(); ++i)
        distinct += std::none_of(looks.begin(), looks.begin() + static_cast<long>(i), [&](const auto& l) { return l == looks[i]; });
    EXPECT_GE(distinct, 38);
    // Every build, hair style and kind of legs turns up in a full shop.
    std::set<int> builds, hair, lower;
    for (const auto& l : looks) {
        builds.insert(l.build);
        hair.insert(static_cast<int>(l.hair));
        lower.insert(static_cast<int>(l.lower));
    }
    EXPECT_EQ(builds.size(), static_cast<std::size_t>(PersonLook::kBuilds));
    EXPECT_EQ(hair.size(), static_cast<std::size_t>(PersonLook::kHairStyles));
    EXPECT_EQ(lower.size(), 3u);

    // The same seed builds the same figure, part for part; another seed another one.
    Person a = Make(7), b = Make(7), c = Make(8);
    EXPECT_EQ(Parts(*a.look), Parts(*b.look));
    EXPECT_NE(Parts(*a.look), Parts(*c.look));
    EXPECT_EQ(a.look->rig()->transform()->localScale(), b.look->rig()->transform()->localScale());

    // A person of the template without a seed draws one of its own.
    Person d = Make(0), e = Make(0);
    EXPECT_NE(d.look->seed, 0);
    EXPECT_NE(d.look->seed, e.look->seed);
}

TEST_F(PersonTest, RebuildingReplacesTheFigure) {
    Person p = Make(5);
    GameObject* first = p.look->rig();
    p.look->Build(6);
    EXPECT_FALSE(first->activeInHierarchy());
    Frames(1);
    int rigs = 0;
    for (Transform* ch : p.look->transform()->children()) rigs += ch->gameObject()->name == "Rig";
    EXPECT_EQ(rigs, 1);
    EXPECT_EQ(p.motion->legLeft.get()->transform()->parent()->parent(), p.look->rig()->transform());
}

// Forty customers draw from a few dozen meshes and no more materials than the palette has colours,
// so the renderer can batch the crowd.
TEST_F(PersonTest, ACrowdSharesMeshesAndMaterials) {
    std::set<const void*> meshes;
    std::set<std::tuple<float, float, float, float, float, float>> materials;
    std::size_t parts = 0;
    for (int seed = 1; seed <= 40; ++seed) {
        Person p = Make(seed, {static_cast<float>(seed), 0.0f, 0.0f});
        for (MeshRenderer* r : p.look->rig()->GetComponentsInChildren<MeshRenderer>()) {
            ++parts;
            meshes.insert(r->sharedMesh().get());
            const auto& m = r->material;
            materials.insert({m.color.r, m.color.g, m.color.b, m.color.a, m.smoothness, m.specular});
            EXPECT_TRUE(m.texture.empty());
        }
    }
    const std::size_t colours = palette_->skinTones.size() + palette_->hairColours.size() + palette_->topColours.size() +
                                palette_->bottomColours.size() + palette_->shoeColours.size() + palette_->hatColours.size() + 1;
    EXPECT_GE(parts, 40u * 14u);
    EXPECT_LE(meshes.size(), 60u);
    EXPECT_LE(materials.size(), colours);
}

// Legs swing only while "Run"; the right arm is held out only while "GiveCash"; and once either is
// cleared the limbs come back to exactly where they rested.
TEST_F(PersonTest, RunSwingsTheLegsAndGiveCashHoldsOutTheArm) {
    struct Case {
        bool run, giveCash;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Run " << c.run << " GiveCash " << c.giveCash);
        Person p = Make(11);
        GameObject* legL = p.motion->legLeft.get();
        GameObject* legR = p.motion->legRight.get();
        GameObject* armR = p.motion->armRight.get();
        GameObject* armL = p.motion->armLeft.get();
        ASSERT_TRUE(legL && legR && armR && armL);
        const glm::quat restL = legL->transform()->localRotation(), restR = legR->transform()->localRotation();
        const glm::quat restArmR = armR->transform()->localRotation(), restArmL = armL->transform()->localRotation();
        p.animator->SetBool("Run", c.run);
        p.animator->SetBool("GiveCash", c.giveCash);

        float swing = 0.0f;
        bool opposite = true;
        for (int f = 0; f < 90; ++f) {
            Frames(1);
            const float l = AngleDeg(legL->transform()->localRotation(), restL);
            swing = std::max(swing, l);
            // Walking, one leg goes forward as the other goes back.
            const float zl = (legL->transform()->localRotation() * glm::vec3(0, -1, 0)).z;
            const float zr = (legR->transform()->localRotation() * glm::vec3(0, -1, 0)).z;
            if (std::abs(zl) > 0.05f && zl * zr > 0.0f) opposite = false;
        }
        if (c.run) {
            EXPECT_GT(swing, 15.0f);
            EXPECT_TRUE(opposite);
        } else {
            EXPECT_EQ(swing, 0.0f);
        }
        // Where the right hand points, in the person's own axes: forwards over the counter when paying.
        const glm::vec3 hand = armR->transform()->localRotation() * glm::vec3(0, -1, 0);
        if (c.giveCash) {
            EXPECT_GT(hand.z, 0.9f);
        } else {
            EXPECT_LT(hand.z, 0.5f);
        }
        if (!c.run) {
            EXPECT_EQ(armL->transform()->localRotation(), restArmL);
        }

        p.animator->SetBool("Run", false);
        p.animator->SetBool("GiveCash", false);
        Frames(static_cast<int>(std::max(p.motion->blendTime, p.motion->payBlendTime) / kFrame) + 2);
        EXPECT_EQ(p.motion->walkWeight(), 0.0f);
        EXPECT_EQ(p.motion->payWeight(), 0.0f);
        EXPECT_LT(AngleDeg(legL->transform()->localRotation(), restL), 1e-3f);
        EXPECT_LT(AngleDeg(legR->transform()->localRotation(), restR), 1e-3f);
        EXPECT_LT(AngleDeg(armR->transform()->localRotation(), restArmR), 1e-3f);
        world_->DestroyImmediate(p.customer);
    }
}

// With nothing drawn the limbs are left at rest; the weights the game reads still follow.
TEST_F(PersonTest, HeadlessTheWeightsFollowAndTheLimbsStayAtRest) {
    const bool wasHeadless = Application::isHeadless;
    Application::isHeadless = true;
    Person p = Make(11);
    GameObject* legL = p.motion->legLeft.get();
    GameObject* armR = p.motion->armRight.get();
    ASSERT_TRUE(legL && armR);
    const glm::quat restLeg = legL->transform()->localRotation(), restArm = armR->transform()->localRotation();
    p.animator->SetBool("Run", true);
    p.animator->SetBool("GiveCash", true);
    Frames(60);
    EXPECT_EQ(p.motion->walkWeight(), 1.0f);
    EXPECT_EQ(p.motion->payWeight(), 1.0f);
    EXPECT_EQ(legL->transform()->localRotation(), restLeg);
    EXPECT_EQ(armR->transform()->localRotation(), restArm);
    Application::isHeadless = wasHeadless;
}

// The steps keep pace with the ground covered: twice as fast, twice the steps, so feet do not slide.
TEST_F(PersonTest, StepsKeepPaceWithTheWalk) {
    auto steps = [&](float speed) {
        Person p = Make(4);
        p.animator->SetBool("Run", true);
        GameObject* legL = p.motion->legLeft.get();
        int crossings = 0;
        float last = 0.0f;
        for (int f = 0; f < 240; ++f) {
            p.customer->transform()->SetLocalPosition(p.customer->transform()->localPosition() + glm::vec3(0, 0, speed * kFrame));
            Frames(1);
            const float z = (legL->transform()->localRotation() * glm::vec3(0, -1, 0)).z;
            if (f > 20 && (z > 0.0f) != (last > 0.0f)) ++crossings;
            last = z;
        }
        const float height = p.look->rig()->transform()->localScale().y;
        world_->DestroyImmediate(p.customer);
        // Two crossings per stride cycle of strideLength × height.
        return std::pair<float, float>(static_cast<float>(crossings), 2.0f * speed * (220 * kFrame) / (1.3f * height));
    };
    auto [slow, slowExpected] = steps(1.2f);
    auto [fast, fastExpected] = steps(2.4f);
    EXPECT_NEAR(slow, slowExpected, 1.5f);
    EXPECT_NEAR(fast, fastExpected, 1.5f);
}

}  // namespace
