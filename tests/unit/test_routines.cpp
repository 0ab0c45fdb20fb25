/*
 * Steps a World at a fixed 60 frames a second and checks on which frame its coroutines and delayed
 * calls act. A routine is started on a behaviour, runs at once to its first wait and goes on as
 * later steps advance the global Time, which is reset before each test so that frame numbers count
 * from zero. Tokens passed into the routines show, by their reference count, when a routine's
 * frame is freed after it ends, is stopped, throws or loses its owner. The delayed calls use a
 * derived fixture with a probe whose operation is found by name.
 */
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"

using namespace engine;

namespace {

// One step of this length at time scale 1 makes 60 frames a second, so the expected frames can be
// worked out directly: 0.25 s is 15 frames.
constexpr float kFrame = 1.0f / 60;

struct RoutineHost : Behaviour {};

// Runs a job from inside its next Update, as game code starts routines mid-frame.
struct RoutineStarter : Behaviour {
    std::function<void()> job;
    void Update() override {
        // The job is taken out before it is called, so it runs in one Update only and may itself
        // set the next job.
        if (auto f = std::exchange(job, nullptr)) f();
    }
};

// The delayed-call target: its public operation is found by name through the registry.
struct RoutinesInvokeProbe : Behaviour {
    std::vector<long>* calls = nullptr;  // frame of each call; kept outside so it outlives the probe
    void Ping() { calls->push_back(Time::frameCount); }
};

// A routine takes a copy of a life token as a parameter; the copy lives in its frame, so the
// token's count shows whether the frame has been freed (even a frame that never ran).
using Life = std::shared_ptr<int>;
// A count of 1 means the test's own pointer is the only one left, so the test has to keep its
// token while it asks.
bool Freed(const Life& life) { return life.use_count() == 1; }

enum class WaitKind { Scaled, Realtime, Frame };

// Writes the frame number only after the wait is over, so a value of -1 set by the caller survives
// if the routine never resumes. The pointer must stay valid as long as the routine can run.
Routine WaitOnce(WaitKind kind, float seconds, long* resumedAt) {
    switch (kind) {
        case WaitKind::Scaled: co_await WaitForSeconds{seconds}; break;
        case WaitKind::Realtime: co_await WaitForSecondsRealtime{seconds}; break;
        case WaitKind::Frame: co_await NextFrame{}; break;
    }
    *resumedAt = Time::frameCount;
}

// Never ends by itself. It ticks once when started and once per frame after that, so n frames
// later the count is n + 1. The unnamed token is still copied into the coroutine frame.
Routine Ticker(int* ticks, Life) {
    while (true) {
        ++*ticks;
        co_await NextFrame{};
    }
}

Routine Log(std::vector<std::string>* log, std::string name, Life) {
    log->push_back(name + ".begin");
    co_await NextFrame{};
    log->push_back(name + ".end");
}

class RoutineTest : public ::testing::Test {
protected:
    // Time is global, so it would otherwise carry the frame count and time scale of an earlier
    // test into this one.
    void SetUp() override { Time::Reset(); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) w.Step(kFrame);
    }
    // The members below are initialised from the world, so it has to be declared before them; it
    // is also destroyed after them.
    World w;
    Routines& routines = w.GetSystem<Routines>();
    GameObject* go = w.CreateObject("host");
    RoutineHost* host = go->AddComponent<RoutineHost>();
};

}  // namespace

// Registers the operation under the name that Invoke looks up; without it the call by "Ping" would
// find nothing.
PETSHOP_REFLECT(RoutinesInvokeProbe) { t.Op("Ping", &RoutinesInvokeProbe::Ping); }

TEST_F(RoutineTest, WaitsResumeOnTheExactFrame) {
    struct Case {
        const char* name;
        WaitKind kind;
        float seconds;
        float timeScale;
        long frames;  // after the starting frame; -1: never within 300
        bool midFrame = false;  // started from an Update: that frame's own time does not count
    };
    // The expected frames follow from the time added per frame: at half speed a frame adds 1/120
    // s, so 1 s takes 120 frames, while the realtime wait ignores the scale and takes 60.
    const Case cases[] = {
        {"1 s scaled", WaitKind::Scaled, 1.0f, 1.0f, 60},
        {"0.25 s scaled", WaitKind::Scaled, 0.25f, 1.0f, 15},
        {"1 s at half speed", WaitKind::Scaled, 1.0f, 0.5f, 120},
        {"scaled at time scale 0", WaitKind::Scaled, 1.0f, 0.0f, -1},
        {"0 s still waits a frame", WaitKind::Scaled, 0.0f, 1.0f, 1},
        {"1 s real at half speed", WaitKind::Realtime, 1.0f, 0.5f, 60},
        {"1 s real at time scale 0", WaitKind::Realtime, 1.0f, 0.0f, 60},
        {"next frame", WaitKind::Frame, 0.0f, 1.0f, 1},
        {"1 s from an Update", WaitKind::Scaled, 1.0f, 1.0f, 60, true},
        {"1 s real from an Update", WaitKind::Realtime, 1.0f, 1.0f, 60, true},
        {"next frame from an Update", WaitKind::Frame, 0.0f, 1.0f, 1, true},
    };
    auto* starter = go->AddComponent<RoutineStarter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Time::Reset();
        Time::timeScale = c.timeScale;
        w.Step(kFrame);  // start mid-game
        long start = Time::frameCount;
        long resumedAt = -1;
        // Both ways of starting use this same call; only the moment differs, between two steps or
        // inside an Update.
        auto begin = [&] { routines.StartCoroutine(host, WaitOnce(c.kind, c.seconds, &resumedAt)); };
        if (c.midFrame) {
            starter->job = begin;
            w.Step(kFrame);
            // The job ran inside the step just made, one frame after start was read, so the count
            // begins at that frame.
            ++start;
        } else {
            begin();  // between frames
        }
        // Well past the longest expected wait of 120 frames, so a result still at -1 shows that
        // the wait does not end.
        Steps(300);
        EXPECT_EQ(resumedAt, c.frames < 0 ? -1 : start + c.frames);
        // The case at time scale 0 is still waiting and holds a pointer to this iteration's
        // resumedAt, so it has to be stopped before that variable goes.
        routines.StopAllCoroutines(host);
    }
}

TEST_F(RoutineTest, StartRunsToTheFirstWaitAndConditionsArePolledEachFrame) {
    bool open = false;
    std::vector<long> marks;
    // Arguments are copied into the coroutine frame, whereas captures would stay in the lambda
    // object, so what the routine needs is passed in as pointers.
    auto body = [](bool* open, std::vector<long>* marks) -> Routine {
        marks->push_back(Time::frameCount);
        co_await WaitUntil{[open] { return *open; }};
        marks->push_back(Time::frameCount);
        co_await WaitWhile{[open] { return *open; }};
        marks->push_back(Time::frameCount);
        co_await WaitUntil{[] { return true; }};  // already true: goes straight on
        marks->push_back(Time::frameCount);
    };
    RoutineHandle h = StartCoroutine(host, body(&open, &marks));
    EXPECT_EQ(marks, (std::vector<long>{0})) << "runs synchronously up to its first wait";
    Steps(5);
    EXPECT_EQ(marks.size(), 1u);
    // Opened after frame 5, the first wait passes in frame 6. Closed again, the second passes in
    // frame 7, and the third, already true, costs no frame, so 7 is recorded twice.
    open = true;
    Steps(1);
    open = false;
    Steps(1);
    EXPECT_EQ(marks, (std::vector<long>{0, 6, 7, 7}));
    EXPECT_FALSE(routines.IsRunning(h));
}

TEST_F(RoutineTest, SharedWaitTokenServesTwoRoutinesAtOnce) {
    // The game hands out one cached token per duration and several routines await it together.
    static const WaitForSeconds token{1.0f};
    auto body = [](const WaitForSeconds* t, bool byPointer, long* at) -> Routine {
        // Both forms have to work, awaiting the token through a pointer and as an object.
        if (byPointer)
            co_await t;
        else
            co_await *t;
        *at = Time::frameCount;
    };
    long a = -1, b = -1;
    routines.StartCoroutine(host, body(&token, true, &a));
    // The second routine starts at frame 30, when the first is half way. Each waits its own 60
    // frames, giving 60 and 90.
    Steps(30);
    routines.StartCoroutine(host, body(&token, false, &b));
    Steps(90);
    EXPECT_EQ(a, 60);
    EXPECT_EQ(b, 90);
    EXPECT_EQ(token.seconds, 1.0f);
}

TEST_F(RoutineTest, OwnerGoingAwayStopsTheRoutineAndFreesItsFrame) {
    struct Case {
        const char* name;
        // Gets everything a case might act on; the lambdas capture nothing, so a plain function
        // pointer can hold them.
        void (*act)(World&, GameObject* parent, GameObject* child, Behaviour* b);
        bool keepsRunning;
    };
    const Case cases[] = {
        {"object destroyed", [](World& w, GameObject*, GameObject* c, Behaviour*) { w.Destroy(c); }, false},
        {"behaviour destroyed", [](World& w, GameObject*, GameObject*, Behaviour* b) { w.Destroy(b); }, false},
        {"object deactivated", [](World&, GameObject*, GameObject* c, Behaviour*) { c->SetActive(false); }, false},
        {"parent deactivated", [](World&, GameObject* p, GameObject*, Behaviour*) { p->SetActive(false); }, false},
        {"behaviour only disabled", [](World&, GameObject*, GameObject*, Behaviour* b) { b->SetEnabled(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* parent = w.CreateObject("parent");
        // The routine's owner sits on the child, so the parent case shows that being inactive
        // through an ancestor also stops it.
        GameObject* child = w.CreateObject("child", parent->transform());
        auto* b = child->AddComponent<RoutineHost>();
        int ticks = 0;
        auto life = std::make_shared<int>();
        RoutineHandle h = routines.StartCoroutine(b, Ticker(&ticks, life));
        Steps(3);
        // One tick at the start and one in each of three frames.
        EXPECT_EQ(ticks, 4);
        c.act(w, parent, child, b);
        // Switched straight back on: a stopped routine stays stopped.
        child->SetActive(true);
        parent->SetActive(true);
        Steps(3);
        // A routine that goes on adds three more ticks to reach 7. A stopped one stays at 4,
        // although its object was switched on again before these frames.
        EXPECT_EQ(ticks, c.keepsRunning ? 7 : 4) << "never resumed on a gone owner";
        EXPECT_EQ(Freed(life), !c.keepsRunning);
        EXPECT_EQ(routines.IsRunning(h), c.keepsRunning);
        // Ends the routine that outlived its case too, so in each case the token is free after one
        // more frame.
        w.Destroy(parent);
        Steps(1);
        EXPECT_TRUE(Freed(life));
    }
}

TEST_F(RoutineTest, CannotStartOnAnInactiveObject) {
    go->SetActive(false);
    int ticks = 0;
    auto life = std::make_shared<int>();
    // Calling Ticker already creates the frame and copies the token, so a refused start must also
    // free a routine that never ran. The handle is then false, and not even the first tick
    // happens.
    RoutineHandle h = routines.StartCoroutine(host, Ticker(&ticks, life));
    EXPECT_FALSE(h);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(Freed(life));
}

TEST_F(RoutineTest, StopCoroutineAndStopAllFreeTheirFrames) {
    int t1 = 0, t2 = 0, t3 = 0;
    auto l1 = std::make_shared<int>(), l2 = std::make_shared<int>(), l3 = std::make_shared<int>();
    auto* other = w.CreateObject("other")->AddComponent<RoutineHost>();
    RoutineHandle h1 = StartCoroutine(host, Ticker(&t1, l1));
    RoutineHandle h2 = StartCoroutine(host, Ticker(&t2, l2));
    StartCoroutine(other, Ticker(&t3, l3));
    Steps(1);
    // Stopping frees the frame at once, with no step in between, and touches only the routine
    // named by the handle.
    StopCoroutine(host, h1);
    EXPECT_TRUE(Freed(l1));
    EXPECT_FALSE(routines.IsRunning(h1));
    EXPECT_TRUE(routines.IsRunning(h2));
    Steps(1);
    StopAllCoroutines(host);
    EXPECT_TRUE(Freed(l2));
    EXPECT_FALSE(Freed(l3)) << "another behaviour's routines go on";
    Steps(1);
    // Each count is 1 for the start plus the frames lived through: one for the first routine, two
    // for the second and three for the one on the other behaviour.
    EXPECT_EQ(t1, 2);
    EXPECT_EQ(t2, 3);
    EXPECT_EQ(t3, 4);

    // A routine that stops itself runs on to its next wait and is then freed.
    auto self = [](Routines* rs, RoutineHandle* me, int* after, Life) -> Routine {
        co_await NextFrame{};
        // A frame cannot be freed while its own code is running. The first increment still
        // happens, and the routine is freed at the wait that follows, so the second does not.
        rs->StopCoroutine(*me);
        ++*after;
        co_await NextFrame{};
        ++*after;
    };
    RoutineHandle me;
    int after = 0;
    auto l4 = std::make_shared<int>();
    me = routines.StartCoroutine(host, self(&routines, &me, &after, l4));
    Steps(3);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(Freed(l4));
}

TEST_F(RoutineTest, AwaitingRoutinesRunsThemInlineOrWaitsForTheirEnd) {
    std::vector<std::string> log;
    auto childLife = std::make_shared<int>(), parentLife = std::make_shared<int>(), otherLife = std::make_shared<int>();
    auto parent = [](std::vector<std::string>* log, Life childLife, RoutineHandle other, Life) -> Routine {
        log->push_back("parent.begin");
        // Awaiting a routine runs it in place up to its first wait, which is why child.begin is
        // logged before StartCoroutine returns.
        co_await Log(log, "child", childLife);
        log->push_back("parent.after-child");
        // Awaiting a handle does not start anything; it waits for a routine that is already
        // running by itself.
        co_await other;
        log->push_back("parent.end");
    };
    auto other = [](std::vector<std::string>* log, Life) -> Routine {
        co_await WaitForSeconds{0.1f};
        log->push_back("other.end");
    };
    RoutineHandle o = routines.StartCoroutine(host, other(&log, otherLife));
    RoutineHandle h = routines.StartCoroutine(host, parent(&log, childLife, o, parentLife));
    EXPECT_EQ(log, (std::vector<std::string>{"parent.begin", "child.begin"}));
    Steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"parent.begin", "child.begin", "child.end", "parent.after-child"}))
        << "the awaiting routine goes on in the frame its sub-routine ends";
    // One count is the test's and one is the parent's parameter; the child's copy went when the
    // child ended, although the parent is still running.
    EXPECT_EQ(childLife.use_count(), 2) << "the parent's own copy is left";
    // The other routine waits 0.1 s, which is 6 frames from frame 0. These steps go to frame 7, so
    // there is time for it to end and for the parent to go on.
    Steps(6);
    EXPECT_EQ(log, (std::vector<std::string>{"parent.begin", "child.begin", "child.end", "parent.after-child",
                                             "other.end", "parent.end"}));
    EXPECT_FALSE(routines.IsRunning(h));
    EXPECT_TRUE(Freed(parentLife));
    EXPECT_TRUE(Freed(childLife));
    EXPECT_TRUE(Freed(otherLife));

    // Stopping a routine while it waits inside a sub-routine frees both frames.
    auto innerLife = std::make_shared<int>(), outerLife = std::make_shared<int>();
    auto outer = [](int* ticks, Life inner, Life) -> Routine { co_await Ticker(ticks, inner); };
    int ticks = 0;
    RoutineHandle s = routines.StartCoroutine(host, outer(&ticks, innerLife, outerLife));
    Steps(2);
    EXPECT_EQ(ticks, 3);
    // The handle names the outer routine, but the inner one has no owner besides it, so both
    // tokens must be free at once.
    routines.StopCoroutine(s);
    EXPECT_TRUE(Freed(innerLife));
    EXPECT_TRUE(Freed(outerLife));
}

TEST_F(RoutineTest, AnExceptionEndsOnlyThatRoutine) {
    int ticks = 0;
    auto tickerLife = std::make_shared<int>(), throwerLife = std::make_shared<int>();
    routines.StartCoroutine(host, Ticker(&ticks, tickerLife));
    auto thrower = [](Life) -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("broken routine");
    };
    RoutineHandle h = routines.StartCoroutine(host, thrower(throwerLife));
    // The exception is raised while the world steps and must not come out of Step; it ends the
    // routine and frees its frame.
    EXPECT_NO_THROW(Steps(1));
    EXPECT_FALSE(routines.IsRunning(h));
    EXPECT_TRUE(Freed(throwerLife));

    // A sub-routine's exception reaches the routine awaiting it, which may handle it.
    auto inner = [](Life) -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("inner");
    };
    // Takes over the routine before it has started, so the exception appears at the co_await here
    // and not in the scheduler.
    auto guarded = [](Routine sub, std::string* caught) -> Routine {
        try {
            co_await std::move(sub);
        } catch (const std::runtime_error& e) {
            *caught = e.what();
        }
        // A co_await is not allowed inside a catch block, so this wait stands after it. It shows
        // that a routine goes on normally once it has handled the exception.
        co_await NextFrame{};
        caught->append(" handled");
    };
    std::string caught;
    auto innerLife = std::make_shared<int>();
    routines.StartCoroutine(host, guarded(inner(innerLife), &caught));
    EXPECT_NO_THROW(Steps(2));
    EXPECT_EQ(caught, "inner handled");
    EXPECT_TRUE(Freed(innerLife));
    // One tick at the start and one for each of the three frames stepped in this test, two of
    // which had an exception in them.
    EXPECT_EQ(ticks, 4) << "the other routine is unaffected";
    EXPECT_FALSE(Freed(tickerLife));
}

// ---- delayed calls ----

class InvokeTest : public RoutineTest {
protected:
    void SetUp() override {
        // The base resets Time, so the frame numbers the probe records count from zero.
        RoutineTest::SetUp();
        probe->calls = &calls;
    }
    std::vector<long> calls;
    RoutinesInvokeProbe* probe = go->AddComponent<RoutinesInvokeProbe>();
};

TEST_F(InvokeTest, CallsTheNamedOperationAfterAScaledDelay) {
    struct Case {
        float delay;
        float timeScale;
        long frame;
        bool fromUpdate = false;  // scheduled in frame 1's Update
    };
    auto* starter = go->AddComponent<RoutineStarter>();
    // Delays follow the time scale: 0.5 s at half speed is 60 frames. A delay of 0 runs in frame
    // 1, not at once, and a scale of 0 never gets there. Scheduled in frame 1's Update, 1 s ends
    // in frame 61, as that frame's own time does not count.
    for (const Case& c : {Case{1.0f, 1.0f, 60}, Case{0.5f, 0.5f, 60}, Case{0.0f, 1.0f, 1}, Case{1.0f, 0.0f, -1},
                          Case{1.0f, 1.0f, 61, true}}) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " at scale " << c.timeScale
                                        << (c.fromUpdate ? " from an Update" : ""));
        Time::Reset();
        calls.clear();
        Time::timeScale = c.timeScale;
        if (c.fromUpdate) {
            starter->job = [&] { Invoke(probe, "Ping", c.delay); };
            Steps(1);
        } else {
            Invoke(probe, "Ping", c.delay);
        }
        EXPECT_TRUE(IsInvoking(probe, "Ping"));
        Steps(200);
        EXPECT_EQ(calls, c.frame < 0 ? std::vector<long>{} : std::vector<long>{c.frame});
        EXPECT_EQ(IsInvoking(probe, "Ping"), c.frame < 0);
        // At time scale 0 the call is still pending and would otherwise run during the next case.
        CancelInvoke(probe);
    }
}

TEST_F(InvokeTest, RepeatingKeepsItsCadenceUntilCancelled) {
    // The first call comes after 0.5 s, frame 30, and then one every 0.25 s, or 15 frames: 45, 60,
    // 75.
    InvokeRepeating(probe, "Ping", 0.5f, 0.25f);
    int other = 0;
    InvokeHandle fn = routines.InvokeRepeating(probe, [&other] { ++other; }, 0.0f, 1.0f);
    Steps(75);
    EXPECT_EQ(calls, (std::vector<long>{30, 45, 60, 75}));
    CancelInvoke(probe, "Ping");
    EXPECT_FALSE(IsInvoking(probe, "Ping"));
    EXPECT_TRUE(IsInvoking(probe)) << "cancelling by name leaves the function call";
    Steps(60);
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(other, 3);  // frames 1, 60, 120: a fixed schedule from the call
    routines.CancelInvoke(fn);
    // The steps go from frame 135 to 195, past frame 180 where the next call would have come, so
    // an unchanged count shows that the cancel worked.
    Steps(60);
    EXPECT_EQ(other, 3);
    EXPECT_FALSE(IsInvoking(probe));
}

TEST_F(InvokeTest, GoesOnWhileInactiveAndEndsWithTheOwner) {
    InvokeRepeating(probe, "Ping", 0.0f, 0.5f);
    Steps(1);
    go->SetActive(false);
    // The second call is due at 0.5 s from the scheduling, frame 30, and comes although the object
    // is inactive, where a routine would have been stopped.
    Steps(30);
    EXPECT_EQ(calls, (std::vector<long>{1, 30})) << "an inactive object's calls still run";
    go->SetActive(true);
    w.Destroy(go);
    // These frames pass 60 and 90, where further calls were due, so the count of two shows that
    // they ended with the object.
    EXPECT_NO_THROW(Steps(60));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(InvokeTest, AMissingOrThrowingCallIsLoggedNotFatal) {
    // An unknown name is accepted here without throwing; when its time comes the call is dropped,
    // so it is no longer pending afterwards.
    Invoke(probe, "NoSuchOperation", 0.0f);
    int after = 0;
    // The first delay and the interval are one frame each, so three steps make three calls, each
    // of which throws.
    routines.InvokeRepeating(probe, [&after] {
        ++after;
        throw std::runtime_error("bad call");
    }, kFrame, kFrame);
    EXPECT_NO_THROW(Steps(3));
    EXPECT_FALSE(IsInvoking(probe, "NoSuchOperation"));
    EXPECT_EQ(after, 3) << "a repeating call that throws keeps repeating";
}
