/*
 * Pins down the engine core that gameplay code leans on: the order of behaviour callbacks,
 * deferred and immediate destruction, type and tag lookups, parenting, random ranges and events.
 * Most lifecycle tests work the same way: probes append "id.Callback" to a shared log, the world
 * is stepped, and the log is compared with the full expected sequence, so an extra call fails as
 * surely as a missing one. The log is cleared between phases to keep each comparison to one frame
 * or one change. Probes write through a global pointer that the fixture sets, so they belong in
 * tests built on that fixture.
 */
#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/events/Event.h"

using namespace engine;

namespace {

// Set while a CoreTest case runs and null otherwise; a probe callback outside that span would
// write through null.
std::vector<std::string>* g_log = nullptr;

// Writes a log entry for six callbacks, so a test can compare both which ones ran and how those of
// different objects interleave.
struct Probe : Behaviour {
    std::string id;
    explicit Probe(std::string i = "p") : id(std::move(i)) {}
    void Awake() override { g_log->push_back(id + ".Awake"); }
    void OnEnable() override { g_log->push_back(id + ".OnEnable"); }
    void Start() override { g_log->push_back(id + ".Start"); }
    void Update() override { g_log->push_back(id + ".Update"); }
    void OnDisable() override { g_log->push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_log->push_back(id + ".OnDestroy"); }
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        g_log = &log;
    }
    // Worlds are locals of the test bodies and are gone by now, so callbacks that run while a
    // world goes down still find the log.
    void TearDown() override { g_log = nullptr; }
    std::vector<std::string> log;
};

}  // namespace

TEST_F(CoreTest, LifecycleOrderParentFirstAndStartBeforeFirstUpdate) {
    World w;
    w.BeginConstruct();
    GameObject* root = w.CreateObject("root");
    root->AddComponent<Probe>("a");
    GameObject* child = w.CreateObject("child", root->transform());
    child->AddComponent<Probe>("b");
    EXPECT_TRUE(log.empty()) << "nothing runs while a tree is being built";
    w.EndConstruct(root);
    // Awake and OnEnable come as a pair per object, parent before child, and not as all Awakes
    // followed by all OnEnables.
    EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    log.clear();
    w.Step(1.0f / 60);
    // Start runs for both objects before either gets its Update, so an Update may count on its
    // neighbours having started.
    EXPECT_EQ(log, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update"}));
}

TEST_F(CoreTest, ComponentSwitchedOnLaterRunsAwakeEnableThenStartBeforeNextFrame) {
    World w;
    GameObject* env = w.CreateObject("env");
    env->SetActive(false);
    env->AddComponent<Probe>("late");
    EXPECT_TRUE(log.empty()) << "an inactive object is not awoken";
    // A frame passes while the object is off, which shows that neither creation nor stepping wakes
    // it; switching it on does, at once and without waiting for a step.
    w.Step(0.016f);
    env->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
    log.clear();
    w.Step(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"late.Start", "late.Update"}));
    log.clear();
    env->SetActive(false);
    env->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"late.OnDisable", "late.OnEnable"})) << "Awake and Start run once";
}

namespace {

// Each overrides a different frame step; the loop skips steps a type leaves to the base.
struct LateOnly : Behaviour {
    void LateUpdate() override { g_log->push_back("late.LateUpdate"); }
};
struct FixedOnly : Behaviour {
    void FixedUpdate() override { g_log->push_back("fixed.FixedUpdate"); }
};
struct Quiet : Behaviour {};
// Has no Update of its own but inherits one, so skipping unused steps must not be decided by what
// the most derived type itself declares.
struct InheritsUpdate : Probe {
    InheritsUpdate() : Probe("heir") {}
};
// Destroys another behaviour at once from its own step, and adds one that must wait for its Start.
struct Spoiler : Behaviour {
    GameObject* victim = nullptr;
    GameObject* host = nullptr;
    void Update() override {
        g_log->push_back("spoiler.Update");
        // The pointer is cleared after use so that the next frames do not destroy the same object
        // again; the comma keeps both actions under the one condition.
        if (victim) world()->DestroyImmediate(victim), victim = nullptr;
        if (host) host->AddComponent<Probe>("added"), host = nullptr;
    }
};

}  // namespace

TEST_F(CoreTest, FrameStepsKeepOrderWhetherOrNotATypeHasThem) {
    World w;
    GameObject* go = w.CreateObject("mix");
    go->AddComponent<LateOnly>();
    go->AddComponent<Quiet>();
    go->AddComponent<Probe>("p");
    go->AddComponent<FixedOnly>();
    go->AddComponent<InheritsUpdate>();
    // The step comes first and creation order second: LateOnly was added first but logs last, and
    // Quiet adds nothing at all.
    const std::vector<std::string> frame{"fixed.FixedUpdate", "p.Update", "heir.Update", "late.LateUpdate"};
    for (int i = 0; i < 3; ++i) {
        log.clear();
        // A whole fixed step per frame, so each frame runs exactly one.
        w.Step(Time::fixedDeltaTime);
        // Start appears in the first frame only; dropping it lets all three frames be held against
        // one list.
        std::erase_if(log, [](const std::string& e) { return e.ends_with(".Start"); });
        EXPECT_EQ(log, frame) << "frame " << i;
    }
    // Switched off and on again, a behaviour keeps its place in the order.
    go->GetComponent<Probe>()->SetEnabled(false);
    log.clear();
    w.Step(Time::fixedDeltaTime);
    EXPECT_EQ(log, (std::vector<std::string>{"fixed.FixedUpdate", "heir.Update", "late.LateUpdate"}));
    go->GetComponent<Probe>()->SetEnabled(true);
    log.clear();
    w.Step(Time::fixedDeltaTime);
    EXPECT_EQ(log, frame);
}

TEST_F(CoreTest, AStepThatDestroysOrAddsBehavioursAtOnceLeavesTheRestOfTheFrameIntact) {
    World w;
    GameObject* first = w.CreateObject("first");
    first->AddComponent<Probe>("a");
    GameObject* spoilerObject = w.CreateObject("spoiler");
    auto* spoiler = spoilerObject->AddComponent<Spoiler>();
    GameObject* doomed = w.CreateObject("doomed");
    doomed->AddComponent<Probe>("doomed");
    GameObject* last = w.CreateObject("last");
    last->AddComponent<Probe>("z");
    w.Step(1.0f / 60);
    // Victim and host are set after a first frame, so everybody has started and the next log shows
    // nothing but the effect of the spoiler.
    spoiler->victim = doomed;
    spoiler->host = first;
    log.clear();
    w.Step(1.0f / 60);
    // The doomed object stood between the spoiler and z, so its Update was still to come and must
    // be dropped, while z must not be skipped. The added probe wakes at once but gets neither
    // Start nor Update in this frame.
    EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "spoiler.Update", "doomed.OnDisable", "doomed.OnDestroy",
                                             "added.Awake", "added.OnEnable", "z.Update"}));
    log.clear();
    w.Step(1.0f / 60);
    // The added probe sits on the first object and still updates last: the order follows when
    // behaviours were made, not which object holds them.
    EXPECT_EQ(log, (std::vector<std::string>{"added.Start", "a.Update", "spoiler.Update", "z.Update", "added.Update"}))
        << "the new behaviour starts, then runs after those made before it";
}

namespace {

// Logs every frame step, to check where a late starter runs among the others.
struct AllSteps : Behaviour {
    std::string id;
    explicit AllSteps(std::string i) : id(std::move(i)) {}
    void FixedUpdate() override { g_log->push_back(id + ".Fixed"); }
    void Update() override { g_log->push_back(id + ".Update"); }
    void LateUpdate() override { g_log->push_back(id + ".Late"); }
};

}  // namespace

TEST_F(CoreTest, ABehaviourStartedLateRunsInItsCreationPlaceInEveryStep) {
    World w;
    GameObject* a = w.CreateObject("a");
    a->AddComponent<AllSteps>("a");
    GameObject* pooled = w.CreateObject("pooled");
    pooled->SetActive(false);
    // Made between a and c but on an object that is off, so its place in the order is settled long
    // before it first runs.
    pooled->AddComponent<AllSteps>("b");
    GameObject* c = w.CreateObject("c");
    c->AddComponent<AllSteps>("c");
    w.Step(Time::fixedDeltaTime);
    log.clear();
    w.Step(Time::fixedDeltaTime);
    EXPECT_EQ(log, (std::vector<std::string>{"a.Fixed", "c.Fixed", "a.Update", "c.Update", "a.Late", "c.Late"}))
        << "an object never switched on takes no step";
    pooled->SetActive(true);
    log.clear();
    w.Step(Time::fixedDeltaTime);
    // Coming on late, b is slotted between a and c in all three kinds of step and not appended at
    // the end.
    EXPECT_EQ(log, (std::vector<std::string>{"a.Fixed", "b.Fixed", "c.Fixed", "a.Update", "b.Update", "c.Update",
                                             "a.Late", "b.Late", "c.Late"}))
        << "it starts before the fixed step and runs between those made before and after it";
    // Off and on again it keeps that place; a second late starter made after all goes last.
    pooled->SetActive(false);
    GameObject* d = w.CreateObject("d");
    d->SetActive(false);
    d->AddComponent<AllSteps>("d");
    // This frame passes with both b and d off, so the two return together afterwards: b as one
    // that ran before, d as one that never started.
    w.Step(Time::fixedDeltaTime);
    d->SetActive(true);
    pooled->SetActive(true);
    log.clear();
    w.Step(Time::fixedDeltaTime);
    EXPECT_EQ(log, (std::vector<std::string>{"a.Fixed", "b.Fixed", "c.Fixed", "d.Fixed", "a.Update", "b.Update",
                                             "c.Update", "d.Update", "a.Late", "b.Late", "c.Late", "d.Late"}));
}

namespace {

// Type lookups through a second base, which sits at an offset inside the object.
struct Tagged {
    virtual ~Tagged() = default;
    int tagValue = 7;
};
// The two types list their bases in opposite order, so Tagged sits at different places inside them
// and one fixed pointer adjustment cannot serve both.
struct Mixed : Behaviour, Tagged {};
struct OtherMixed : Tagged, Behaviour {};
// Has no Tagged base, so a lookup through it must give null, in later rounds as well.
struct Plain : Behaviour {};

}  // namespace

TEST_F(CoreTest, TypeLookupsGiveWhatDynamicCastGivesAskedAgainAndAgain) {
    World w;
    GameObject* go = w.CreateObject("lookups");
    auto* plain = go->AddComponent<Plain>();
    auto* mixed = go->AddComponent<Mixed>();
    auto* other = go->AddComponent<OtherMixed>();
    // The same questions are put three times, so an answer remembered from an earlier round has to
    // be as right as the first one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const auto& c : go->components()) {
            EXPECT_EQ(FastCast<Tagged>(c.get()), dynamic_cast<Tagged*>(c.get()));
            EXPECT_EQ(FastCast<Mixed>(c.get()), dynamic_cast<Mixed*>(c.get()));
            EXPECT_EQ(FastCast<Plain>(c.get()), dynamic_cast<Plain*>(c.get()));
            EXPECT_EQ(FastCast<const Behaviour>(static_cast<const Component*>(c.get())), dynamic_cast<const Behaviour*>(c.get()));
        }
        EXPECT_EQ(go->GetComponent<Tagged>(), static_cast<Tagged*>(mixed));
        // Both matches come back in the order they were added, each already adjusted to its Tagged
        // part.
        EXPECT_EQ(go->GetComponents<Tagged>(), (std::vector<Tagged*>{mixed, other}));
        EXPECT_EQ(go->GetComponent<OtherMixed>(), other);
        EXPECT_EQ(go->GetComponent<Plain>(), plain);
        EXPECT_EQ(go->GetComponent<Tagged>()->tagValue, 7);
        EXPECT_EQ(FastCast<Tagged>(static_cast<Component*>(nullptr)), nullptr);
    }
}

TEST_F(CoreTest, DestroyIsDeferredToFrameEndAndRefsThenReadEmpty) {
    World w;
    GameObject* go = w.CreateObject("crate");
    auto* p = go->AddComponent<Probe>("c");
    Ref<GameObject> ref(go);
    Ref<Probe> pref(p);
    w.Step(0.016f);
    log.clear();
    w.Destroy(go);
    EXPECT_TRUE(ref) << "still there until the frame ends";
    // Lookups drop the object as soon as it is marked, although the reference above still reads
    // it; code that holds a reference and code that searches disagree until the frame ends.
    EXPECT_EQ(w.FindObjectOfType<Probe>(), nullptr) << "but no longer found";
    w.Step(0.016f);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(pref);
    // There is no Update in the log: a marked object sits out the frame at whose end it goes.
    EXPECT_EQ(log, (std::vector<std::string>{"c.OnDisable", "c.OnDestroy"}));
}

namespace {

// On its destruction takes another object with it at once, and leaves a new one behind.
struct Taker : Behaviour {
    GameObject* other = nullptr;
    void OnDestroy() override {
        g_log->push_back("taker.OnDestroy");
        // Runs while the world is already working through its destroyed objects, so that work has
        // to stand both a removal and a creation from inside a callback.
        if (other) world()->DestroyImmediate(other);
        world()->CreateObject("heir")->AddComponent<Probe>("heir");
    }
};

}  // namespace

TEST_F(CoreTest, ManyDestroyedInOneFrameGoInOrderWithEveryCallbackAndTheRestRunOn) {
    World w;
    std::vector<GameObject*> objects;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) {
        objects.push_back(w.CreateObject(id));
        objects.back()->AddComponent<Probe>(id);
    }
    GameObject* child = w.CreateObject("b1", objects[1]->transform());
    child->AddComponent<Probe>("b1");
    auto* taker = objects[3]->AddComponent<Taker>();
    // Destroying d, which carries the taker, therefore removes f as well, although f is never
    // marked itself.
    taker->other = objects[5];
    w.Step(1.0f / 60);
    const std::size_t before = w.objects().size();
    log.clear();
    // Marked out of creation order on purpose: the log below must show e, b, d, a, the order of
    // the calls. The child b1 goes with b.
    for (int i : {4, 1, 3, 0}) w.Destroy(objects[i]);
    w.Step(1.0f / 60);
    // Within b's tree both objects are disabled before either is destroyed. The removal of f and
    // the birth of heir fall inside d's turn, and a still gets its callbacks after them.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "c.Update", "f.Update",  // the rest were already on their way out
                       "e.OnDisable", "e.OnDestroy", "b.OnDisable", "b1.OnDisable", "b.OnDestroy", "b1.OnDestroy",
                       "d.OnDisable", "d.OnDestroy", "taker.OnDestroy", "f.OnDisable", "f.OnDestroy", "heir.Awake",
                       "heir.OnEnable", "a.OnDisable", "a.OnDestroy"}));
    // Six go: e, b, b1, d, f and a. One comes: heir.
    EXPECT_EQ(w.objects().size(), before - 6 + 1);
    log.clear();
    w.Step(1.0f / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"heir.Start", "c.Update", "heir.Update"}));
}

TEST_F(CoreTest, ReparentKeepsWorldPoseWhenAsked) {
    World w;
    GameObject* a = w.CreateObject("a");
    a->transform()->SetLocalPosition({1, 2, 3});
    a->transform()->SetEulerAngles({0, 90, 0});
    GameObject* b = w.CreateObject("b");
    b->transform()->SetLocalPosition({5, 0, 0});
    // With true, the local pose is worked out anew so that b stays at (5,0,0) in the world,
    // although its parent is moved and turned.
    b->transform()->SetParent(a->transform(), true);
    auto p = b->transform()->position();
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, 0, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    GameObject* c = w.CreateObject("c");
    c->transform()->SetLocalPosition({0, 0, 1});
    c->transform()->SetParent(a->transform(), false);
    p = c->transform()->position();  // (0,0,1) turned 90 degrees about Y is (1,0,0), plus a's position
    EXPECT_NEAR(p.x, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
}

TEST_F(CoreTest, EulerRoundTrip) {
    for (glm::vec3 e : {glm::vec3(10, 20, 30), glm::vec3(0, 270, 0), glm::vec3(-45, 0, 0)}) {
        glm::vec3 back = Transform::ToEuler(Transform::Euler(e));
        glm::quat q1 = Transform::Euler(e), q2 = Transform::Euler(back);
        // Rotations are compared and not angles, since different angle triples can mean the same
        // turn. A quaternion and its negative are also the same rotation, hence the absolute value
        // of the dot product.
        EXPECT_NEAR(std::abs(glm::dot(q1, q2)), 1.0f, 1e-5) << e.x << "," << e.y << "," << e.z;
    }
}

TEST_F(CoreTest, FindByTagAndTypeSeeActiveObjectsOnly) {
    World w;
    GameObject* a = w.CreateObject("a");
    a->tag = "Customer";
    GameObject* b = w.CreateObject("b");
    b->tag = "Customer";
    b->AddComponent<Probe>("pb");
    a->SetActive(false);
    EXPECT_EQ(w.FindWithTag("Customer"), b);
    EXPECT_EQ(w.FindGameObjectsWithTag("Customer").size(), 1u);
    b->SetActive(false);
    EXPECT_EQ(w.FindObjectOfType<Probe>(), nullptr);
    // Passing true brings switched-off objects back into the search, so the probe on b is found.
    EXPECT_NE(w.FindObjectOfType<Probe>(true), nullptr);
}

TEST(RandomTest, IntegerRangesExcludeUpperBoundFloatRangesIncludeBoth) {
    Random r(7);
    int lo = 100, hi = -1;
    // There are 45 possible integers, so each is drawn about 444 times on average and both ends, 5
    // and 49, can be expected to turn up. The fixed seed makes the outcome repeatable.
    for (int i = 0; i < 20000; ++i) {
        int v = r.Range(5, 50);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        float f = r.Range(1.0f, 2.0f);
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 2.0f);
    }
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 49);
    // An empty range gives its lower bound.
    EXPECT_EQ(r.Range(3, 3), 3);
    Random a(42), b(42);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000)) << "same seed, same draws";
}

namespace {
struct Listener : Object {
    std::vector<int>* out;
    int id;
    Listener(std::vector<int>* o, int i) : out(o), id(i) {}
    // Packs who heard and what was heard into one number: listener 2 hearing 5 records 205.
    void On(int v) { out->push_back(id * 100 + v); }
};
}  // namespace

TEST(EventTest, HandlersRunInOrderAddedAndRemoveTakesOneSubscription) {
    Event<int> ev;
    std::vector<int> got;
    ev.Raise(1);  // nobody listens: nothing happens
    EXPECT_TRUE(got.empty());
    Listener a(&got, 1), b(&got, 2);
    ev.Add(&a, &Listener::On);
    ev.Add(&b, &Listener::On);
    ev.Add(&a, &Listener::On);
    ev.Raise(5);
    EXPECT_EQ(got, (std::vector<int>{105, 205, 105}));
    got.clear();
    // Listener a is subscribed twice, and the later subscription goes: 106 still comes before 206.
    // Had the first one gone, the order would be reversed.
    ev.Remove(&a, &Listener::On);
    ev.Raise(6);
    EXPECT_EQ(got, (std::vector<int>{106, 206}));
    ev.Remove(&b, &Listener::On);
    ev.Remove(&a, &Listener::On);
    EXPECT_TRUE(ev.empty());
}

TEST(EventTest, RaiseIteratesASnapshot) {
    Event<> ev;
    int calls = 0;
    int owner = 0;
    // The addresses of the two ints serve only as keys to subscribe and remove by.
    ev.Add(&owner, [&] {
        ++calls;
        ev.Add(&calls, [&] { calls += 10; });  // added during the raise: runs next time
        ev.Remove(&owner);
    });
    ev.Raise();
    EXPECT_EQ(calls, 1);
    // The first handler has removed itself, so only the one added during the first raise runs: 1 +
    // 10 = 11.
    ev.Raise();
    EXPECT_EQ(calls, 11);
}

TEST(EventTest, SingleSlotCallbackKeepsOnlyTheLastAssignment) {
    Callback<> cb;
    std::vector<int> got;
    Listener a(&got, 1), b(&got, 2);
    // Invoking an unset callback does nothing; the result below holds only what the last
    // assignment added.
    cb.Invoke();
    cb.Assign([&] { a.On(0); });
    cb.Assign([&] { b.On(0); });
    cb.Invoke();
    EXPECT_EQ(got, (std::vector<int>{200}));
    cb.Clear();
    EXPECT_FALSE(cb.IsSet());
}

// activeInHierarchy is kept between changes; every kind of change must still be seen.
TEST(HierarchyActive, FollowsSwitchesAndMovesAfterBeingAsked) {
    engine::World w;
    engine::GameObject* a = w.CreateObject("a");
    engine::GameObject* b = w.CreateObject("b");
    engine::GameObject* child = w.CreateObject("child", a->transform());
    EXPECT_TRUE(child->activeInHierarchy());
    a->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // Asked again with nothing changed in between, so the kept answer is checked as well as the
    // fresh one.
    EXPECT_FALSE(child->activeInHierarchy());
    // The child's own switch was never touched, so moving it from a switched-off parent to an
    // active one is enough to make it active.
    child->transform()->SetParent(b->transform());
    EXPECT_TRUE(child->activeInHierarchy());
    b->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    child->transform()->SetParent(nullptr);
    EXPECT_TRUE(child->activeInHierarchy());
    // Created directly under a switched-off parent, so it must be inactive the first time it is
    // asked.
    engine::GameObject* late = w.CreateObject("late", b->transform());
    EXPECT_FALSE(late->activeInHierarchy());
}
