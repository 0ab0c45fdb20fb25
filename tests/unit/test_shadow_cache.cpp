// Which of the sun's shadow maps a frame redraws: the kept map must never show a caster where it
// no longer is, and must not be redrawn for what only walks about.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/ShadowCache.h"

using engine::render::ShadowCache;

namespace {

struct Scene {
    ShadowCache cache;
    std::vector<ShadowCache::Caster> casters;
    std::vector<char> kept;
    int owners[8] = {};

    Scene() {
        cache.settleFrames = 10;
        cache.batchFrames = 5;
        for (int i = 0; i < 4; ++i) Add(i, glm::vec3(static_cast<float>(i), 0.0f, 0.0f));
    }
    void Add(int who, glm::vec3 at) { casters.push_back({&owners[who], 100u + static_cast<unsigned>(who), 1, glm::translate(glm::mat4(1.0f), at)}); }
    ShadowCache::Caster& Of(int who) {
        return *std::find_if(casters.begin(), casters.end(), [&](const auto& c) { return c.owner == &owners[who]; });
    }
    bool Kept(int who) { return kept[static_cast<std::size_t>(&Of(who) - casters.data())] != 0; }
    ShadowCache::Plan Step(std::uint64_t view = 1) { return cache.Update(casters, view, kept); }
    void Walk(int who) { Of(who).model = glm::translate(Of(who).model, glm::vec3(0.01f, 0.0f, 0.0f)); }
};

}  // namespace

TEST(ShadowCache, AStillSceneIsDrawnOnceAndOrderDoesNotMatter) {
    Scene s;
    ShadowCache::Plan p = s.Step();
    EXPECT_TRUE(p.redrawKept);
    EXPECT_FALSE(p.anyMoving);
    for (int who = 0; who < 4; ++who) EXPECT_TRUE(s.Kept(who));
    std::reverse(s.casters.begin(), s.casters.end());  // the camera turned: nearest first differs
    p = s.Step();
    EXPECT_FALSE(p.redrawKept);
    EXPECT_FALSE(p.redrawMoving);
    p = s.Step(2);  // the sun's framing changed
    EXPECT_TRUE(p.redrawKept);
    EXPECT_TRUE(p.redrawMoving);
}

TEST(ShadowCache, AKeptCasterThatChangesOrGoesLeavesTheKeptMapThatFrame) {
    struct Case {
        const char* what;
        void (*change)(Scene&);
    };
    const Case cases[] = {
        {"moved", [](Scene& s) { s.Walk(2); }},
        {"its mesh rebuilt", [](Scene& s) { s.Of(2).version = 2; }},
        {"another mesh", [](Scene& s) { s.Of(2).mesh = 999; }},
        {"removed", [](Scene& s) { s.casters.erase(s.casters.begin() + 2); }},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Step();
        s.Step();
        c.change(s);
        const ShadowCache::Plan p = s.Step();
        EXPECT_TRUE(p.redrawKept) << c.what;
        EXPECT_EQ(std::count(s.kept.begin(), s.kept.end(), 1), 3) << c.what;
    }
}

TEST(ShadowCache, WalkersRedrawOnlyTheMovingMapUntilTheyStandLongEnough) {
    Scene s;
    s.Step();
    s.Walk(1);
    EXPECT_TRUE(s.Step().redrawKept);  // it leaves the kept map once
    for (int f = 0; f < 50; ++f) {
        s.Walk(1);
        const ShadowCache::Plan p = s.Step();
        ASSERT_FALSE(p.redrawKept) << "frame " << f;
        ASSERT_TRUE(p.redrawMoving && p.anyMoving) << "frame " << f;
        ASSERT_FALSE(s.Kept(1));
    }
    // Standing: nothing to redraw until it has stood the (doubled) settling time and the batch wait.
    int joined = -1;
    for (int f = 1; f <= 60 && joined < 0; ++f) {
        const ShadowCache::Plan p = s.Step();
        if (p.redrawKept) joined = f;
        else EXPECT_FALSE(p.redrawMoving) << "frame " << f;
    }
    EXPECT_EQ(joined, 2 * 10 + 5);
    EXPECT_TRUE(s.Kept(1));
    EXPECT_FALSE(s.Step().anyMoving);
    // A newcomer waits in the moving map; the next kept redraw takes it along at once if it has settled.
    s.Add(5, {9.0f, 0.0f, 0.0f});
    s.Step();
    EXPECT_FALSE(s.Kept(5));
}
