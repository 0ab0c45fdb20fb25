/*
 * Tests the tween system by stepping a world at 60 frames a second and checking values and
 * callbacks on exact frames. A tween is started through a free function on a transform or a value,
 * shaped by chained setters, and then advanced by World::Step until it ends or is killed. The
 * tests hold it to exact end values, one completion callback, and silence once its target is
 * destroyed. Frame numbers come from the static Time, so the fixture resets it before each test,
 * and some loops reset it again between cases.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/tween/EaseReflect.h"
#include "engine/tween/Tween.h"

using namespace engine;
using namespace engine::tween;

namespace {

constexpr float kFrame = 1.0f / 60;

// Compares component by component with a small tolerance, for directions that come out of rotation
// maths and are not exact.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Runs a job from inside its next Update, as game code starts tweens mid-frame.
struct TweenStarter : Behaviour {
    std::function<void()> job;
    void Update() override {
        // The job is emptied before it runs, so it runs once, and a job that sets a new one has it
        // run in the next Update instead of losing it.
        if (auto f = std::exchange(job, nullptr)) f();
    }
};

class TweenTest : public ::testing::Test {
protected:
    // Time is static and keeps its count from earlier tests. After the reset, frameCount is the
    // number of steps taken, which lets tests compare it with plain frame numbers.
    void SetUp() override { Time::Reset(); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) w.Step(kFrame);
    }
    World w;
    // Must stay below the world, as members are initialised in order and these two are made from
    // it.
    GameObject* go = w.CreateObject("target");
    Transform* tr = go->transform();
};

}  // namespace

TEST_F(TweenTest, EaseTableAndEndpoints) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // The values follow from the curves: InQuad is 0.5 squared, OutQuint is 1 - 0.5^5 = 0.96875,
    // and InExpo is 2^-5 = 0.03125. InBack dips below 0 and the OutBack and OutElastic values lie
    // above 1 because those curves overshoot, so results must not be clamped.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},        {Ease::InQuad, 0.5f, 0.25f},        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},  {Ease::InCubic, 0.5f, 0.125f},      {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InQuart, 0.5f, 0.0625f},    {Ease::OutQuint, 0.5f, 0.96875f},   {Ease::InSine, 0.5f, 0.2928932f},
        {Ease::InOutSine, 0.5f, 0.5f},     {Ease::InExpo, 0.5f, 0.03125f},     {Ease::OutCirc, 0.5f, 0.8660254f},
        {Ease::InBack, 0.5f, -0.0876975f}, {Ease::OutBack, 0.5f, 1.0876975f},  {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::InOutElastic, 0.5f, 0.5f},  {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::InBounce, 0.5f, 0.234375f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << EaseName(c.ease) << "(" << c.t << ")";
    // The ends are compared exactly for all eases. The plain formula for InExpo would give 2^-10
    // at 0, not 0, so such curves need their ends pinned. The name lookups are checked in both
    // directions here too.
    for (int i = 0; i < kEaseCount; ++i) {
        Ease e = static_cast<Ease>(i);
        EXPECT_EQ(Evaluate(e, 0.0f), 0.0f) << EaseName(e);
        EXPECT_EQ(Evaluate(e, 1.0f), 1.0f) << EaseName(e);
        EXPECT_EQ(EaseFromName(EaseName(e)), e);
        EXPECT_EQ(reflect::EnumFromName<Ease>(EaseName(e)), e) << "scene data names eases the same way";
    }
}

TEST_F(TweenTest, EndsExactlyOnItsLastFrameAfterTheDelayThenCallsBack) {
    // The parent sits away from the origin so that local and world positions of the child differ,
    // and a local move that wrote the world position would be caught.
    GameObject* parent = w.CreateObject("parent");
    parent->transform()->SetLocalPosition({5, 0, 0});
    GameObject* child = w.CreateObject("child", parent->transform());
    float value = -1.0f;
    struct Case {
        const char* name;
        std::function<TweenHandle()> start;
        std::function<glm::vec3()> read;
        glm::vec3 end;
    };
    // End values such as 1.1 and 0.3 have no exact float form, so adding up steps or scaling a
    // difference could miss them by a bit. The last frame has to land on the given value itself.
    const Case cases[] = {
        {"move", [&] { return Move(tr, {1.1f, -2.3f, 7.7f}, 1.0f); }, [&] { return tr->position(); }, {1.1f, -2.3f, 7.7f}},
        {"local move", [&] { return LocalMove(child->transform(), {0.3f, 0.2f, 0.1f}, 1.0f); },
         [&] { return child->transform()->localPosition(); }, {0.3f, 0.2f, 0.1f}},
        {"scale", [&] { return Scale(tr, {0.7f, 1.3f, 2.9f}, 1.0f); }, [&] { return tr->localScale(); }, {0.7f, 1.3f, 2.9f}},
        {"value", [&] { return Value(0.1f, 0.3f, 1.0f, [&](float v) { value = v; }, go); },
         [&] { return glm::vec3(value, 0, 0); }, {0.3f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        glm::vec3 atComplete{-9.0f};
        glm::vec3 before = c.read();
        TweenHandle h = c.start()
                            .SetDelay(0.5f)
                            .OnUpdate([&] { log.push_back("update"); })
                            .OnComplete([&] {
                                atComplete = c.read();
                                log.push_back("complete");
                            });
        // The delay of 0.5 seconds is 30 frames, so after 29 nothing may have been written and no
        // callback run.
        Steps(29);
        EXPECT_EQ(c.read(), before) << "untouched during the delay";
        EXPECT_TRUE(log.empty());
        // Now at frame 89, one short of the 30 frames of delay and 60 of movement.
        Steps(60);
        EXPECT_TRUE(h.IsActive());
        EXPECT_NE(c.read(), c.end);
        Steps(1);
        EXPECT_EQ(c.read(), c.end) << "the exact end value on frame 90";
        EXPECT_EQ(atComplete, c.end) << "the final value is in place when the callback runs";
        EXPECT_FALSE(h.IsActive());
        // Frame 30, where the delay runs out, already gives an update. Frames 30 to 90 make 61
        // updates, and the completion is the 62nd entry.
        ASSERT_EQ(log.size(), 62u);  // frames 30..90
        EXPECT_EQ(log[60], "update");
        EXPECT_EQ(log[61], "complete");
        Steps(5);
        EXPECT_EQ(log.size(), 62u) << "completes once";
    }
}

TEST_F(TweenTest, LoopsRestartYoyoAndIncrement) {
    struct Case {
        LoopType type;
        int loops;
        float atFrame40;  // a third into the second loop
        float end;
    };
    // A loop lasts 30 frames, so frame 40 is a third into the second. Restart gives 1/3 again,
    // Yoyo gives (2/3)^2 = 4/9 on the way back, and Incremental builds on the first loop for 1 +
    // 1/3. Yoyo ends at its start after an even number of loops and at its end after an odd one.
    const Case cases[] = {
        {LoopType::Restart, 2, 1.0f / 3, 1.0f},
        {LoopType::Yoyo, 2, 4.0f / 9, 0.0f},
        {LoopType::Yoyo, 3, 4.0f / 9, 1.0f},
        {LoopType::Incremental, 3, 4.0f / 3, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " x" << c.loops);
        Time::Reset();
        float v = -1.0f;
        int completed = 0;
        // InQuad shows the yoyo's way back is the forward curve played backwards: InQuad(2/3) a third in.
        TweenHandle h = Value(0.0f, 1.0f, 0.5f, [&](float x) { v = x; })
                            .SetEase(c.type == LoopType::Yoyo ? Ease::InQuad : Ease::Linear)
                            .SetLoops(c.loops, c.type)
                            .OnComplete([&] { ++completed; });
        Steps(40);
        EXPECT_NEAR(v, c.atFrame40, 1e-4f);
        // Together with the 40 steps before, this stops one frame short of the end: for 2 loops,
        // 40 + 19 = 59 of 60.
        Steps(30 * c.loops - 41);
        EXPECT_EQ(completed, 0);
        Steps(1);
        EXPECT_EQ(v, c.end);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(h.IsActive());
    }

    float v = 0.0f;
    bool completed = false;
    // A loop count of -1 never ends by itself. The 600 frames below cover 20 loops, after which
    // the tween must still be active.
    TweenHandle forever = Value(0.0f, 1.0f, 0.5f, [&](float x) { v = x; }).SetLoops(-1, LoopType::Yoyo).OnComplete([&] {
        completed = true;
    });
    Steps(600);
    EXPECT_TRUE(forever.IsActive());
    forever.Kill();
    EXPECT_FALSE(forever.IsActive());
    Steps(1);
    EXPECT_FALSE(completed) << "a plain kill runs no callback";
}

TEST_F(TweenTest, PunchScaleSwingsAndReturnsToTheOriginal) {
    // Elasticity decides whether the scale also swings to the inner side of the original. At 1 it
    // goes below 2, at 0 it stays at 2 or above.
    for (float elasticity : {1.0f, 0.0f}) {
        SCOPED_TRACE(elasticity);
        tr->SetLocalScale({2, 2, 2});
        PunchScale(tr, {1, 1, 1}, 0.5f, 10, elasticity);
        float lo = 2, hi = 2;
        // Samples 29 of the 30 frames for the extremes. The last frame is checked apart, since the
        // scale must then be exactly the original with no rest of the swing.
        for (int i = 0; i < 29; ++i) {
            Steps(1);
            lo = std::min(lo, tr->localScale().x);
            hi = std::max(hi, tr->localScale().x);
        }
        EXPECT_GT(hi, 2.5f) << "pops out";
        if (elasticity > 0)
            EXPECT_LT(lo, 1.8f) << "swings back past the original";
        else
            EXPECT_GE(lo, 2.0f) << "no inward swing without elasticity";
        Steps(1);
        EXPECT_EQ(tr->localScale(), glm::vec3(2, 2, 2));
    }
}

TEST_F(TweenTest, JumpLandsOnTheTargetAfterArcsOfTheJumpPower) {
    for (int jumps : {1, 2}) {
        SCOPED_TRACE(jumps);
        // Start and target have the same height of 1, so all vertical movement comes from the
        // hops: a jump power of 2 puts the top at 3.
        tr->SetLocalPosition({0, 1, 0});
        Jump(tr, {4, 1, 2}, 2.0f, jumps, 1.0f).SetEase(Ease::Linear);
        std::vector<float> y;
        for (int i = 0; i < 59; ++i) {
            Steps(1);
            y.push_back(tr->position().y);
        }
        int peaks = 0;
        // The comparison allows equality on the left but not on the right, so a flat top of two
        // equal samples counts as one peak.
        for (std::size_t i = 1; i + 1 < y.size(); ++i)
            if (y[i] >= y[i - 1] && y[i] > y[i + 1]) ++peaks;
        EXPECT_EQ(peaks, jumps);
        EXPECT_NEAR(*std::max_element(y.begin(), y.end()), 3.0f, 2e-3f) << "peaks jump power above the path";
        // Index 29 is frame 30, halfway through. One jump is at its top of 3 there, while two
        // jumps are back at height 1 between the hops.
        EXPECT_NEAR(y[29], jumps == 1 ? 3.0f : 1.0f, 1e-3f) << "frame 30: top of the hop, or between two";
        Steps(1);
        EXPECT_EQ(tr->position(), glm::vec3(4, 1, 2));
    }
}

TEST_F(TweenTest, RotationsTurnTheWayAskedIncludingPastAFullTurn) {
    // The sine and cosine of 45 degrees, used for directions halfway between two axes.
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        std::function<TweenHandle()> start;
        int frames;
        std::vector<std::pair<int, glm::vec3>> forward;  // frame -> forward
    };
    // Unrotated, forward is +z, and a yaw of 90 degrees faces +x. The spin turns 720 degrees in 72
    // frames, 10 a frame, so frame 9 faces +x and frame 27 faces -x. Going to 270 the short way
    // passes -45 degrees at the middle, and as given it passes 135. Both end facing -x, so the
    // middle frame is what tells them apart.
    const Case cases[] = {
        {"spin 720 relative", [&] { return LocalRotate(tr, {0, 720, 0}, 1.2f).SetRelative(); }, 72,
         {{9, {1, 0, 0}}, {27, {-1, 0, 0}}, {45, {1, 0, 0}}, {63, {-1, 0, 0}}, {72, {0, 0, 1}}}},
        {"to 270 the short way", [&] { return Rotate(tr, {0, 270, 0}, 1.0f); }, 60,
         {{30, {-h, 0, h}}, {60, {-1, 0, 0}}}},
        {"to 270 as given", [&] { return Rotate(tr, {0, 270, 0}, 1.0f, RotateMode::FastBeyond360); }, 60,
         {{30, {h, 0, -h}}, {60, {-1, 0, 0}}}},
        {"look at", [&] { return LookAt(tr, {5, 0, 0}, 1.0f); }, 60, {{30, {h, 0, h}}, {60, {1, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Time::Reset();
        tr->SetLocalRotation(glm::quat(1, 0, 0, 0));
        TweenHandle t = c.start().SetEase(Ease::Linear);
        int frame = 0;
        for (auto& [at, fwd] : c.forward) {
            // The table holds frame numbers counted from the start, so just the difference to the
            // previous entry is stepped.
            Steps(at - frame);
            frame = at;
            SCOPED_TRACE(at);
            ExpectNear(tr->forward(), fwd);
        }
        EXPECT_FALSE(t.IsActive());
    }
}

TEST_F(TweenTest, TimeScaleAppliesUnlessUnscaled) {
    struct Case {
        float timeScale;
        bool unscaled;
        int endFrame;  // -1: not within 200 frames
    };
    // A one second move needs 120 frames at half speed and never ends at scale 0. Unscaled, it
    // takes 60 frames in both cases.
    for (const Case& c : {Case{0.5f, false, 120}, Case{0.5f, true, 60}, Case{0.0f, false, -1}, Case{0.0f, true, 60}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << (c.unscaled ? " unscaled" : ""));
        Time::Reset();
        Time::timeScale = c.timeScale;
        // -1 stands for not finished, and the case that never ends expects just that.
        long doneAt = -1;
        TweenHandle t = Move(tr, {1, 0, 0}, 1.0f).SetUpdate(c.unscaled).OnComplete([&] { doneAt = Time::frameCount; });
        Steps(200);
        EXPECT_EQ(doneAt, c.endFrame);
        // The stopped tween is still alive here, and its callback refers to a local of this pass,
        // so it must not run on into the next one. For the finished ones the kill changes nothing.
        t.Kill();
    }
}

TEST_F(TweenTest, DestroyedTargetStopsSilently) {
    int updates = 0, completes = 0;
    TweenHandle t = Move(tr, {1, 0, 0}, 1.0f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completes; });
    float v = 0.0f;
    // A value tween has no transform to watch. The object passed last is what ties it to the
    // target's life.
    TweenHandle val = Value(0.0f, 1.0f, 1.0f, [&](float x) { v = x; }, go).OnComplete([&] { ++completes; });
    Steps(10);
    w.Destroy(go);
    EXPECT_NO_THROW(Steps(60));
    EXPECT_EQ(updates, 10) << "not even the frame of the destroy";
    EXPECT_EQ(completes, 0);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(val.IsActive());
    t.Kill(true);  // on a dead tween: nothing
    EXPECT_EQ(completes, 0);
    // The dead tweens must also have left the system, not just fallen silent.
    EXPECT_EQ(w.GetSystem<Tweens>().ActiveCount(), 0u);
}

TEST_F(TweenTest, KillTweensOfAnObjectAndKillWithComplete) {
    GameObject* other = w.CreateObject("other");
    std::vector<std::string> done;
    Move(tr, {1, 0, 0}, 1.0f).OnComplete([&] { done.push_back("a.move"); });
    Scale(tr, 3.0f, 1.0f).OnComplete([&] { done.push_back("a.scale"); });
    Move(other->transform(), {0, 2, 0}, 1.0f).OnComplete([&] { done.push_back("b.move"); });
    Steps(10);
    // The tweens were started on the transform but are found through its object. The count covers
    // the move and the scale, and the other object's move goes on to finish at frame 60.
    EXPECT_EQ(KillTweensOf(go), 2);
    Steps(50);
    EXPECT_EQ(done, (std::vector<std::string>{"b.move"}));
    EXPECT_NE(tr->position(), glm::vec3(1, 0, 0)) << "left where it was";

    // Kill(true) and KillTweensOf(..., true) jump to the end and call back, even before the delay ends.
    done.clear();
    // The callbacks record whether the end value was already in place when they ran, not merely
    // that they ran.
    TweenHandle m = Move(tr, {0, 0, 4}, 1.0f).SetDelay(2.0f).OnComplete([&] {
        done.push_back(tr->position() == glm::vec3(0, 0, 4) ? "moved" : "not moved");
    });
    Scale(tr, 0.5f, 1.0f).OnComplete([&] { done.push_back(tr->localScale() == glm::vec3(0.5f) ? "scaled" : "not scaled"); });
    // Killed inside its two second delay, before it ever moved, yet completing still takes it to
    // the target.
    m.Kill(true);
    // The count is 1 because the move is already gone and the scale is left. A transform is
    // accepted here as well as an object.
    EXPECT_EQ(KillTweensOf(tr, true), 1);
    EXPECT_EQ(done, (std::vector<std::string>{"moved", "scaled"}));
}

TEST_F(TweenTest, CallbacksRunInCreationOrderAndAChainedTweenStartsNextFrame) {
    std::vector<std::string> order;
    for (const char* name : {"first", "second", "third"})
        Value(0.0f, 1.0f, 0.5f, [](float) {}).OnComplete([&order, name] { order.push_back(name); });
    long chainedDone = -1;
    Move(tr, {1, 0, 0}, 0.5f).OnComplete([&] {
        order.push_back("chain");
        // Made during frame 30 and lasting 30 frames, it ends at 60. It starts from where the
        // first move ended, as that final value is written before the callback runs.
        Move(tr, {2, 0, 0}, 0.5f).OnComplete([&] { chainedDone = Time::frameCount; });
        EXPECT_EQ(tr->position(), glm::vec3(1, 0, 0)) << "a new tween does not move in the frame it is made";
    });
    Steps(30);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "chain"}));
    Steps(30);
    EXPECT_EQ(chainedDone, 60);
    EXPECT_EQ(tr->position(), glm::vec3(2, 0, 0));

    // Made in an Update: that frame's own time does not count either.
    long madeAt = -1, doneAt = -1;
    // The job runs in the Update of the next step, so the tween is made in the middle of a frame,
    // before that frame is over.
    go->AddComponent<TweenStarter>()->job = [&] {
        madeAt = Time::frameCount;
        Move(tr, {3, 0, 0}, 1.0f).OnComplete([&] { doneAt = Time::frameCount; });
    };
    // One step to make the tween and 60 to run it. If the frame of its making counted, it would
    // finish at madeAt + 59.
    Steps(61);
    EXPECT_EQ(doneAt, madeAt + 60);
}
