/*
 * Checks a scene cache against the world it watches: a small shop is built, changed one row at a
 * time, and after each row the cache must return the same pointers in the same order as the
 * world's own lookups. A single cache lives through the whole list, so a slip in following an
 * early change can still show rows later. The second test takes the one kind of change that may be
 * noticed late and runs the unscaled clock on until the scene is read in full again. Both tests
 * reset the clock before building the shop, because that time is shared static state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/bot/SceneCache.h"

using namespace engine;

namespace {

struct Fruit : Behaviour {};
// The cache is declared for Fruit alone, yet a lookup for Fruit has to return this derived kind
// too.
struct Apple : Fruit {};
struct Weight {
    virtual ~Weight() = default;
    int grams = 0;
};
// The looked-for type as a second base: its pointer is not the component's.
struct Stone : Weight, Behaviour {};
struct Till : Behaviour {};

using Cache = SceneCache<Fruit, Stone>;

struct Shop {
    World w;
    GameObject* hall = nullptr;
    GameObject* shelf = nullptr;
    GameObject* crate = nullptr;
    GameObject* till = nullptr;

    Shop() {
        hall = w.CreateObject("hall");
        shelf = w.CreateObject("shelf", hall->transform());
        shelf->AddComponent<Fruit>();
        shelf->AddComponent<Stone>();
        crate = w.CreateObject("crate");
        crate->AddComponent<Apple>();
        till = w.CreateObject("till");
        till->tag = "Till";
        till->AddComponent<Till>();
        // One frame has ended before a cache is made, so the cache first meets these objects in a
        // scene already running.
        w.Step(1.0f / 60.0f);
    }
};

// The cache answers as the world's own lookups would; its types asked in either order, as each
// catches up with the scene on its own.
void ExpectSameAsWorld(Shop& s, Cache& cache, const std::string& after, bool stonesFirst) {
    // Whichever type is asked first has to notice the change by itself; the later call then shows
    // that the first did not use the change up for it.
    if (stonesFirst) {
        EXPECT_EQ(cache.All<Stone>(), s.w.FindObjectsOfType<Stone>()) << after;
    }
    EXPECT_EQ(cache.All<Fruit>(), s.w.FindObjectsOfType<Fruit>()) << after;
    EXPECT_EQ(cache.All<Stone>(), s.w.FindObjectsOfType<Stone>()) << after;
    EXPECT_EQ(cache.One<Till>(), s.w.FindObjectOfType<Till>()) << after;
    // Passing true counts switched-off objects as well, so with the till off this finds it while
    // the line above expects null from both sides.
    EXPECT_EQ(cache.One<Till>(true), s.w.FindObjectOfType<Till>(true)) << after;
    EXPECT_EQ(cache.Tagged("Till"), s.w.FindWithTag("Till")) << after;
}

}  // namespace

TEST(BotSceneCache, AnswersAsTheWorldAfterEveryKindOfChange) {
    Time::Reset();
    Shop s;
    Cache cache(s.w);
    struct Change {
        const char* what;
        std::function<void(Shop&)> apply;
        bool step;  // the frame ends before the cache is asked
    };
    // Rows share one shop and depend on their order: the apple is destroyed in one row and gone in
    // the next, and the new till stands in for the one destroyed before it.
    const std::vector<Change> changes = {
        {"nothing", [](Shop&) {}, false},
        {"a new crate", [](Shop& s) { s.w.CreateObject("crate 2")->AddComponent<Apple>(); }, false},
        {"the hall switched off", [](Shop& s) { s.hall->SetActive(false); }, false},
        {"the hall switched on", [](Shop& s) { s.hall->SetActive(true); }, false},
        {"the shelf moved under a switched-off object",
         [](Shop& s) {
             GameObject* store = s.w.CreateObject("store");
             store->SetActive(false);
             s.shelf->transform()->SetParent(store->transform());
         },
         false},
        {"the shelf back in the hall", [](Shop& s) { s.shelf->transform()->SetParent(s.hall->transform()); }, false},
        {"a crate with a stone and an apple",
         [](Shop& s) {
             GameObject* crate = s.w.CreateObject("crate 3");
             crate->AddComponent<Stone>();
             crate->AddComponent<Apple>();
         },
         false},
        {"a switched-off crate with an apple, then switched on",
         [](Shop& s) {
             GameObject* crate = s.w.CreateObject("crate 4");
             crate->SetActive(false);
             crate->AddComponent<Apple>();
             // The frame ends while the crate is still off, so switching it on is a change to an
             // old object and not part of its creation.
             s.w.Step(1.0f / 60.0f);
             crate->SetActive(true);
         },
         false},
        {"the crate's apple destroyed, in its frame", [](Shop& s) { s.w.Destroy(s.crate->GetComponent<Apple>()); }, false},
        {"the crate's apple gone", [](Shop&) {}, true},
        {"the shelf destroyed, in its frame", [](Shop& s) { s.w.Destroy(s.shelf); }, false},
        {"the shelf gone", [](Shop&) {}, true},
        {"the till switched off", [](Shop& s) { s.till->SetActive(false); }, false},
        {"the till switched on", [](Shop& s) { s.till->SetActive(true); }, false},
        {"the till destroyed", [](Shop& s) { s.w.Destroy(s.till); }, true},
        {"a new till",
         [](Shop& s) {
             s.till = s.w.CreateObject("till 2");
             s.till->tag = "Till";
             s.till->AddComponent<Till>();
         },
         false},
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i].apply(s);
        if (changes[i].step) s.w.Step(1.0f / 60.0f);
        ExpectSameAsWorld(s, cache, changes[i].what, i % 2 == 1);
    }
    // All of it from what was new each time, without reading the whole scene again.
    EXPECT_EQ(cache.fullReads(), 1u);
}

// A component attached to an object built earlier is not looked for on every look; the whole
// scene is read again now and then for it.
TEST(BotSceneCache, ReadsTheWholeSceneAgainNowAndThen) {
    Time::Reset();
    Shop s;
    Cache cache(s.w);
    // This first look costs the first full read, so the stone added next lands on an object the
    // cache has already passed.
    ASSERT_EQ(cache.All<Stone>().size(), 1u);
    s.crate->AddComponent<Stone>();
    while (Time::unscaledTime < Cache::kFullReadEvery) s.w.Step(0.25f);
    EXPECT_EQ(cache.All<Stone>(), s.w.FindObjectsOfType<Stone>());
    EXPECT_EQ(cache.fullReads(), 2u);
}
