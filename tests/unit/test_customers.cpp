// Customers: how many the spawner lets in and where, a customer's walk through the phases, and the
// checkout queue.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/customers/Customer.h"
#include "game/customers/CustomerDetector.h"
#include "game/customers/CustomerSpawner.h"
#include "game/model/GameLayers.h"
#include "game/model/MyHelper.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/CustomerInteractionArea.h"
#include "game/stock/ObjectPlacer.h"
#include "game/stock/ShelfInteractable.h"
#include "game/stock/ShelfSpawner.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Length of one world step. The waits in the tests below are turned into whole numbers of these
// steps, so an expected time is only exact to about a sixtieth of a second, and the tests check a
// little before and a little after a deadline.
constexpr float kDt = 1.0f / 60;

// Gives each test its own temporary directory, preference store and world. Objects made through
// the helpers belong to the world, so the raw pointers the tests hold are good only until the
// object is destroyed or TearDown drops the world.
class CustomersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        prefs_ = StartGameSandbox(tmp_.path());
        world_ = std::make_unique<World>();
        // The world has to be the current one before a derived fixture creates objects or raises
        // events, so derived SetUp functions call this one first.
        World::SetCurrent(world_.get());
    }
    void TearDown() override {
        // The shop flag and the customer count are static and outlive the world. Without the
        // reset, an open shop or a leftover count would carry over into the next test and change
        // which requests are accepted.
        MyHelper::ResetForTests();
        world_.reset();
        // SpawnerTest points the content root at a temporary directory that goes away with the
        // fixture. Putting the source tree's content back here lets the next test load the real
        // templates.
        scene::AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
        EndGameSandbox(prefs_);
    }
    void Seconds(float s) {
        // Adding a half before the cut to int rounds to the nearest step. 4 s is 240 steps, and a
        // quotient that comes out as 239.99 would otherwise lose one. Seconds(kDt) is exactly one
        // step, which the tests use to let freshly made components start.
        for (int i = 0, n = static_cast<int>(s / kDt + 0.5f); i < n; ++i) world_->Step(kDt);
    }
    GameObject* Point(const char* name, glm::vec3 at, float yaw = 0.0f) {
        GameObject* go = world_->CreateObject(name);
        go->transform()->SetPosition(at);
        go->transform()->SetRotation(Transform::Euler({0.0f, yaw, 0.0f}));
        return go;
    }
    // A counter with `points` queue points in a row along +z from (3, 0, 0), facing +x.
    CashCounterInteractable* Counter(int points) {
        GameObject* go = world_->CreateObject("counter");
        auto* counter = go->AddComponent<CashCounterInteractable>();
        // With 4 points the queue stands at z = 0, 1, 2 and 3. The yaw of 90 is what a customer's
        // facing is later compared with once it has reached its point.
        for (int i = 0; i < points; ++i) counter->billingQue.emplace_back(Point("queue", {3.0f, 0.0f, 1.0f * i}, 90.0f));
        for (int i = 0; i < 4; ++i) counter->itemDeskPos.emplace_back(Point("desk", {3.6f, 1.0f, 0.2f * i}));
        return counter;
    }
    std::unique_ptr<World> world_;
    TempDir tmp_{"petshop-customers"};
    std::unique_ptr<storage::PreferenceStore> prefs_;
};

// ---- The spawner: limits, requests and batches -------------------------------------------------

// Spawned customers here are inert stand-ins, so counting them counts spawns and nothing walks off.
class SpawnerTest : public CustomersTest {
protected:
    // The spawner and its references are wired up before any step runs, because its Start reads
    // them on the first one. The template has only a name and a tag and no Customer component, so
    // what is spawned stays where it was put and never lowers the count.
    void SetUp() override {
        CustomersTest::SetUp();
        fs::create_directories(content_.path() / "templates/standins");
        std::ofstream(content_.path() / "templates/standins/Shopper.json") << R"({"root": {"name": "Shopper", "tag": "Customer"}})";
        scene::AssetDatabase::Get().SetContentRoot(content_.path());
        GameObject* cam = Point("camera", {0.0f, 1.6f, 0.0f});  // looking along +z
        camera_ = cam->AddComponent<Camera>();
        GameObject* go = world_->CreateObject("spawner");
        shelves_ = go->AddComponent<ShelfSpawner>();
        shelves_->_KEY = "SHELFPOOL_";
        spawner_ = go->AddComponent<CustomerSpawner>();
        spawner_->_camera.Reset(camera_);
        spawner_->_shelfSpawner.Reset(shelves_);
        // Twenty queue points here and a threshold of 100 below keep those two caps out of the
        // way, so the limit taken from the shelf count decides unless a test lowers the others.
        spawner_->_cashCounter.Reset(Counter(20));
        spawner_->folderPath = "standins";
        spawner_->customersThreshold = 100;
        // The camera stands at the origin and looks along +z, so a point at z = -10 is behind it
        // and counts as hidden. It is the only spawn point unless a test replaces the list.
        hidden_ = Point("behind", {0.0f, 0.0f, -10.0f});
        spawner_->customerSpawnPoints.emplace_back(hidden_);
        spawner_->customerExitPoint.emplace_back(Point("exit", {5.0f, 0.0f, -10.0f}));
    }
    // Writes the count under the same key that SetUp gives the shelf spawner. The record stays for
    // the rest of the test, so a later call replaces the number but cannot bring back the state of
    // never having been saved.
    void SaveShelfCount(int n) { SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfPool(), "SHELFPOOL_", n); }
    int Spawned() const { return static_cast<int>(world_->FindGameObjectsWithTag("Customer").size()); }

    TempDir content_{"petshop-standins"};
    Camera* camera_ = nullptr;
    ShelfSpawner* shelves_ = nullptr;
    CustomerSpawner* spawner_ = nullptr;
    GameObject* hidden_ = nullptr;
};

TEST_F(SpawnerTest, FourCustomersPerPlacedShelfAndFourBeforeAnyShelfCount) {
    // The -1 stands for no saved record and must come first, since any later round leaves one
    // behind. A missing record gives a limit of 4, while a saved 0 gives 4 * 0 = 0, so the two
    // must not be treated alike.
    for (int shelves : {-1, 0, 1, 3}) {
        SCOPED_TRACE(shelves);
        if (shelves >= 0) SaveShelfCount(shelves);
        // Start is called by hand for each count, with no world step between, so the limit is seen
        // exactly as Start computes it from the record.
        spawner_->Start();
        EXPECT_EQ(spawner_->totalCustomers, 1);
        EXPECT_EQ(spawner_->maxCustomersAllowed, shelves < 0 ? 4 : 4 * shelves);
    }
}

TEST_F(SpawnerTest, AFourthShelfStartsABatchOfElevenOnePerFourSeconds) {
    SaveShelfCount(3);
    Seconds(kDt);  // the spawner starts: limit 12, shop closed, nobody comes
    EXPECT_EQ(spawner_->maxCustomersAllowed, 12);
    EXPECT_EQ(Spawned(), 0);
    MyHelper::IsShopOpen = true;
    // Set before the event is raised, because the batch size is worked out from it: four shelves
    // allow 16, five are already counted, so 16 - 5 = 11 are still to come.
    MyHelper::totalCustomersSpawned = 5;
    SaveShelfCount(4);
    CustomerSpawner::a_OnUpdateCustomersToSpawn.Raise();
    EXPECT_EQ(spawner_->maxCustomersAllowed, 16);
    EXPECT_EQ(spawner_->customersDifference, 11);
    EXPECT_EQ(Spawned(), 1);  // the first pass at once
    Seconds(4.0f);
    EXPECT_EQ(Spawned(), 2);
    // Passes run at 0, 4, 8 and so on up to 40 s, which makes eleven. Together with the 4 s above
    // this reaches the last one, and the count ends at 5 + 11 = 16, the new limit.
    Seconds(36.0f);
    EXPECT_EQ(Spawned(), 11);
    EXPECT_EQ(MyHelper::totalCustomersSpawned, 16);
    EXPECT_EQ(spawner_->runningBatches(), 1);  // the last pass waits its 4 s too
    Seconds(4.0f);
    EXPECT_EQ(spawner_->runningBatches(), 0);
    EXPECT_EQ(Spawned(), 11);
}

TEST_F(SpawnerTest, AClosedShopRecomputesTheLimitButSpawnsNobody) {
    // This first step starts the spawner with no saved count, so its limit is 4. The 8 checked
    // below can therefore only come from the recomputation after two shelves are saved.
    Seconds(kDt);
    SaveShelfCount(2);
    CustomerSpawner::a_OnUpdateCustomersToSpawn.Raise();
    CustomerSpawner::a_OnSpawnCustomersOnStart.Raise();
    CustomerSpawner::a_OnSpawnCustomer.Raise(1);
    EXPECT_EQ(spawner_->maxCustomersAllowed, 8);
    // Ten seconds would cover three passes of a batch, so a wrongly accepted request would show up
    // here even if its first pass had created nobody.
    Seconds(10.0f);
    EXPECT_EQ(Spawned(), 0);
    EXPECT_EQ(spawner_->runningBatches(), 0);
}

TEST_F(SpawnerTest, ARequestIsJudgedOnceAgainstLimitThresholdAndQueuePoints) {
    struct Case {
        const char* what;
        int present, limit, queuePoints, threshold;
        bool open, accepted;
    };
    // In each row a single condition decides and the others are far from their bounds. The queue
    // check refuses only above the number of points, so 6 present with 6 points pass and 7 do not.
    // Threshold and limit refuse on equality already: 8 of 8 and 4 of 4 are turned away, 7 of 8
    // are let in.
    const Case cases[] = {
        {"as many present as queue points", 6, 100, 6, 100, true, true},
        {"one more than the queue points", 7, 100, 6, 100, true, false},
        {"at the threshold", 8, 100, 20, 8, true, false},
        {"one below the threshold", 7, 100, 20, 8, true, true},
        {"at the limit", 4, 4, 20, 100, true, false},
        {"shop closed", 0, 4, 20, 100, false, false},
    };
    // The spawner has to start before the loop, because Start sets maxCustomersAllowed itself and
    // would overwrite the limit of the first case.
    Seconds(kDt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spawner_->_cashCounter->billingQue.resize(static_cast<std::size_t>(c.queuePoints));
        spawner_->maxCustomersAllowed = c.limit;
        spawner_->customersThreshold = c.threshold;
        MyHelper::IsShopOpen = c.open;
        MyHelper::totalCustomersSpawned = c.present;
        // Customers from earlier accepted cases are still in the world, so the case is judged by
        // the difference. Three passes at 0, 4 and 8 s plus the last wait fill the twelve seconds
        // below.
        const int before = Spawned();
        spawner_->SpawnCustomer(3);
        EXPECT_EQ(spawner_->runningBatches() == 1, c.accepted);
        // Accepted, the whole batch comes even though the count passes the caps on the way.
        Seconds(12.0f);
        EXPECT_EQ(Spawned() - before, c.accepted ? 3 : 0);
        EXPECT_EQ(spawner_->runningBatches(), 0);
    }
}

TEST_F(SpawnerTest, APassThatFindsEverySpotVisibleCreatesNobodyAndTheBatchStillTakesTwelveSeconds) {
    Seconds(kDt);
    MyHelper::IsShopOpen = true;
    // The hidden point has to go, or every pass would find it and no pass could be skipped.
    spawner_->customerSpawnPoints.clear();
    GameObject* inView = Point("in view", {0.0f, 0.0f, 8.0f});
    spawner_->customerSpawnPoints.emplace_back(inView);
    spawner_->SpawnCustomer(3);
    EXPECT_EQ(Spawned(), 0) << "never chose a hidden point: the first one, visible, is skipped";
    // The spot becomes hidden only for the second pass, at 4 s. The passes at 0 and 8 s find it in
    // view and create nobody, so a batch of three yields one customer: a skipped pass is used up
    // and not made good later.
    camera_->transform()->SetRotation(Transform::Euler({0.0f, 180.0f, 0.0f}));  // looks away
    Seconds(4.0f);
    EXPECT_EQ(Spawned(), 1);
    camera_->transform()->SetRotation(Transform::Euler({0.0f, 0.0f, 0.0f}));
    Seconds(4.0f);
    EXPECT_EQ(Spawned(), 1);
    EXPECT_EQ(spawner_->runningBatches(), 1);
    // The waits add up to 11.9 s here and 12.1 s after the next one, so the two checks close in on
    // the end of the batch at 3 * 4 = 12 s from both sides.
    Seconds(3.9f);
    EXPECT_EQ(spawner_->runningBatches(), 1);
    Seconds(0.2f);
    EXPECT_EQ(spawner_->runningBatches(), 0);
}

TEST_F(SpawnerTest, CustomersAppearOnlyWhereTheCameraCannotSeeThem) {
    Seconds(kDt);
    MyHelper::IsShopOpen = true;
    GameObject* inView = Point("in view", {0.0f, 0.0f, 8.0f});
    // The hidden point sits between two visible ones, so taking simply the first or the last entry
    // would fail. Eight passes at 4 s each fill the 32 s below, and every customer must stand on
    // the middle point.
    spawner_->customerSpawnPoints = {Ref<GameObject>(inView), Ref<GameObject>(hidden_), Ref<GameObject>(inView)};
    EXPECT_TRUE(spawner_->IsVisibleToCamera(inView->transform()->position()));
    EXPECT_FALSE(spawner_->IsVisibleToCamera(hidden_->transform()->position()));
    // The 0.5 m box counts as seen when only its corner pokes into the view.
    EXPECT_TRUE(spawner_->IsVisibleToCamera({0.0f, 1.6f, -0.2f}));
    spawner_->maxCustomersAllowed = 8;
    spawner_->SpawnCustomer(8);
    Seconds(32.0f);
    auto shoppers = world_->FindGameObjectsWithTag("Customer");
    EXPECT_EQ(shoppers.size(), 8u);
    for (GameObject* s : shoppers) EXPECT_EQ(s->transform()->position(), hidden_->transform()->position());
}

// ---- One customer's phases ----------------------------------------------------------------------

class CustomerWalkTest : public CustomersTest {
protected:
    // Sets up real walking: a floor slab whose top lies at y = 0 and which reaches 15 m to each
    // side is baked into the navigation mesh before any customer exists. The spawner mainly
    // supplies the exit point. The shop is never opened here, so requests for new customers are
    // only counted by Replacement.
    void SetUp() override {
        CustomersTest::SetUp();
        auto& nav = world_->GetSystem<NavMeshSystem>();
        nav.SetGeometryProvider([](World&, NavGeometry& g) {
            g.AddBox(glm::mat4(1.0f), {0.0f, -0.1f, 0.0f}, {30.0f, 0.2f, 30.0f});
        });
        ASSERT_TRUE(nav.Bake(NavBuildSettings{}));
        GameObject* go = world_->CreateObject("spawner");
        spawner_ = go->AddComponent<CustomerSpawner>();
        spawner_->customerExitPoint.emplace_back(Point("exit", {-10.0f, 0.0f, -10.0f}));
        counter_ = Counter(4);
        CustomerSpawner::a_OnSpawnCustomer.Add(this, &CustomerWalkTest::Replacement);
    }
    void TearDown() override {
        // The event is static and outlives the fixture. A handler left subscribed would be called
        // in a later test on an object that is gone, so it is removed before the base class tears
        // down the world.
        CustomerSpawner::a_OnSpawnCustomer.Remove(this, &CustomerWalkTest::Replacement);
        CustomersTest::TearDown();
    }
    void Replacement(int n) {
        replacements_ += n;
        // Keeps the count as it stood at the moment of the call, which lets a test prove the order
        // of the two steps and not just their final result. The starting value of -1 means that no
        // request has come yet.
        countAtReplacement_ = MyHelper::totalCustomersSpawned;
    }
    ShelfInteractable* Shelf(glm::vec3 at) {
        auto& scenes = world_->GetSystem<scene::SceneManager>();
        GameObject* go = scenes.Instantiate("shelves/Shelf_Cat_Food", at, glm::quat(1, 0, 0, 0));
        EXPECT_TRUE(go);
        go->SetActive(true);
        return go ? go->GetComponent<ShelfInteractable>() : nullptr;
    }
    // Puts `n` goods on the shelf as stocking does, without a crate.
    void Stock(ShelfInteractable* shelf, int n) {
        auto& scenes = world_->GetSystem<scene::SceneManager>();
        // The list, the slot's flag, the slot counter and the total have to move together, since
        // taking goods relies on all of them agreeing. Filling continues at the counter, so a
        // second call adds to what is there. The caller must leave room for n goods, as the index
        // is not checked.
        for (int i = 0; i < n; ++i) {
            StackPoint* slot = shelf->_stackPoints[static_cast<std::size_t>(shelf->stackPointCounter)].get();
            GameObject* good = scenes.Instantiate("items/Cat_Food", slot->transform()->position(), glm::quat(1, 0, 0, 0));
            shelf->itemList.emplace_back(good);
            slot->isFill = true;
            ++shelf->stackPointCounter;
            ++shelf->totalItems;
        }
    }
    // Customers enter through here instead of the spawner, so the count is raised by hand. Leaving
    // lowers it again, and tests expect it back at 0. The customer picks its shelf spot only when
    // it starts, so callers run one step before looking at its state.
    Customer* Arrive(glm::vec3 at = {0.0f, 0.0f, -8.0f}) {
        auto& scenes = world_->GetSystem<scene::SceneManager>();
        GameObject* go = scenes.Instantiate("customers/Customer", at, glm::quat(1, 0, 0, 0));
        EXPECT_TRUE(go && scenes.LastErrors().empty());
        ++MyHelper::totalCustomersSpawned;
        return go ? go->GetComponent<Customer>() : nullptr;
    }
    // Done at the shelf with a good in hand, it joins the queue.
    void Queue(Customer* c) {
        // Clearing the flag ends the walk to the shelf. Joining the line is then the customer's
        // own GoToBillingDesk, so the queue is filled by the game's code and not by the test.
        c->isApproachingShelf = false;
        c->customerItems.emplace_back(world_->CreateObject("good"));
        c->GoToBillingDesk();
    }
    // Checks before each step and once more after the last, so a condition that comes true on the
    // very last step still counts. It stops as soon as the condition holds, which lets the caller
    // time further waits from that moment.
    bool Until(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            if (done()) return true;
            world_->Step(kDt);
        }
        return done();
    }
    CustomerSpawner* spawner_ = nullptr;
    CashCounterInteractable* counter_ = nullptr;
    int replacements_ = 0;
    int countAtReplacement_ = -1;
};

TEST_F(CustomerWalkTest, AtASpotOutsideEveryVolumeItLeavesOneSecondAfterArrivingAndFreesTheSpot) {
    ShelfInteractable* shelf = Shelf({0.0f, 0.0f, 5.0f});  // empty: its customer area sleeps
    Customer* c = Arrive();
    Seconds(kDt);
    ASSERT_TRUE(c->isApproachingShelf);
    CustomerPoint* spot = c->_customerPoint.get();
    ASSERT_TRUE(spot && spot->isFill);
    EXPECT_TRUE(spot->transform()->IsChildOf(shelf->transform()));
    EXPECT_EQ(c->targetShelfPos, spot->transform()->position());
    Seconds(0.1f);
    EXPECT_TRUE(c->anim->GetBool("Run"));
    ASSERT_TRUE(Until([&] { return !c->isApproachingShelf; }, 20.0f));
    EXPECT_LT(glm::distance(c->transform()->position(), c->targetShelfPos), 0.2f);
    // Together with the 0.1 s below this brackets the one second wait: 57 steps after arriving the
    // customer is still there, 63 steps after it has left and given its spot back.
    Seconds(0.95f);
    EXPECT_FALSE(c->IsLeaving);
    Seconds(0.1f);
    EXPECT_TRUE(c->IsLeaving && c->goToExit && c->IsOutOfEvent);
    EXPECT_FALSE(spot->isFill);
    EXPECT_EQ(c->_exitPoint.get(), spawner_->customerExitPoint[0].get());
}

TEST_F(CustomerWalkTest, WithNoFreeSpotItLeavesUnservedAtOnceAndIsReplacedAtTheExit) {
    // Both rounds must end the same way: a shop without shelves and a shop whose spots are all
    // taken each leave the customer with no point to go to.
    for (bool anyShelf : {false, true}) {
        SCOPED_TRACE(anyShelf ? "every spot taken" : "no shelf");
        replacements_ = 0;
        ShelfInteractable* shelf = anyShelf ? Shelf({0.0f, 0.0f, 5.0f}) : nullptr;
        if (shelf)
            for (CustomerPoint* p : shelf->gameObject()->GetComponentsInChildren<CustomerPoint>(true)) p->isFill = true;
        Customer* c = Arrive();
        // The reference turns empty once the object is destroyed, so it can be watched safely. The
        // plain pointer c must not be touched after the customer has been removed.
        Ref<GameObject> body(c->gameObject());
        Seconds(kDt);
        EXPECT_TRUE(c->IsLeaving && c->goToExit && c->IsOutOfEvent);
        EXPECT_FALSE(c->_customerPoint);
        ASSERT_TRUE(Until([&] { return !body; }, 30.0f)) << "walked out and was removed";
        EXPECT_EQ(MyHelper::totalCustomersSpawned, 0);
        EXPECT_EQ(replacements_, 1);
        EXPECT_EQ(countAtReplacement_, 0) << "the count drops before the replacement is asked for";
        if (shelf) world_->Destroy(shelf->gameObject());
        Seconds(kDt);
    }
}

TEST_F(CustomerWalkTest, CustomersLeavingTogetherAllGoThoughTheyCrowdTheExit) {
    // Six sent out at once to the one exit: they cannot all stand on its point, and those pressing
    // round it never come to a stop. Each that has come to the exit is out of the shop.
    Shelf({-6.0f, 0.0f, 8.0f});
    std::vector<Ref<GameObject>> leaving;
    for (int i = 0; i < 6; ++i) {
        // Two rows of three, 0.8 m apart: x is -4, -3.2 and -2.4, z is -6 and then -6.8. They
        // start close to the exit and to each other, so they reach it nearly together.
        Customer* c = Arrive({-4.0f + 0.8f * static_cast<float>(i % 3), 0.0f, -6.0f - 0.8f * static_cast<float>(i / 3)});
        leaving.emplace_back(c->gameObject());
    }
    Seconds(kDt);
    for (auto& go : leaving) go->GetComponent<Customer>()->GoToExitDoor();
    EXPECT_TRUE(Until([&] { return std::none_of(leaving.begin(), leaving.end(), [](const Ref<GameObject>& g) { return bool(g); }); },
                      40.0f))
        << "every one walked out and was removed";
    EXPECT_EQ(replacements_, 6);
}

TEST_F(CustomerWalkTest, ATemplateWithoutANavigationAgentIsLoggedAndRemoved) {
    CapturedLog log;
    GameObject* go = world_->CreateObject("no legs");
    go->tag = "Customer";
    // The object has the tag and the Customer component but nothing to walk with. Its removal must
    // lower the count as well, or a broken template would hold a place in the shop for good.
    go->AddComponent<Customer>();
    ++MyHelper::totalCustomersSpawned;
    Ref<GameObject> body(go);
    Seconds(kDt * 2);
    EXPECT_FALSE(body);
    EXPECT_EQ(MyHelper::totalCustomersSpawned, 0);
    EXPECT_EQ(log.Count({"customers: Component Navmesh Agent Not Found!", "no legs", "removed"}), 1);
}

TEST_F(CustomerWalkTest, TakingFromTheShelfTableOfCases) {
    struct Case {
        int onShelf, wanted;
        int taken, left;
        bool queues;
    };
    const Case cases[] = {
        {5, 3, 3, 2, true},   // the three last slots go; the first two stay
        {1, 3, 1, 0, true},   // exactly one good: that one is enough
        {2, 4, 2, 0, false},  // not enough: it waits at the shelf for more
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.onShelf << " on the shelf, " << k.wanted << " wanted");
        ShelfInteractable* shelf = Shelf({0.0f, 0.0f, 5.0f});
        Stock(shelf, k.onShelf);
        // Copied before anything is taken, because the shelf's own list shrinks. With five goods
        // and three taken, the customer must hold entries 4, 3 and 2 in that order, and slots 0
        // and 1 stay filled.
        std::vector<GameObject*> goods;
        for (auto& g : shelf->itemList) goods.push_back(g.get());
        Customer* c = Arrive({0.0f, 0.0f, 3.0f});
        c->_customerOrder = std::make_shared<CustomerOrderScriptable>();
        c->_customerOrder->totalOrderAmt = k.wanted;
        Seconds(kDt);
        // Puts the customer straight into the picking state at this shelf, so that walking there
        // and the area's trigger play no part in the timing checked below.
        c->isApproachingShelf = false;
        c->isPickingItem = true;
        c->_shelfInteractable.Reset(shelf);
        c->PickItemsFromShelf();
        ASSERT_EQ(static_cast<int>(c->customerItems.size()), k.taken);
        EXPECT_EQ(shelf->totalItems, k.left);
        for (int i = 0; i < k.taken; ++i) EXPECT_EQ(c->customerItems[i].get(), goods[goods.size() - 1 - i]) << "from the back";
        for (int i = 0; i < 12; ++i) EXPECT_EQ(shelf->_stackPoints[i]->isFill, i < k.left) << "slot " << i;
        Seconds(1.0f);
        EXPECT_EQ(c->currentOrderAmt, 0) << "the goods wait a second";
        Seconds(0.3f * k.taken + 0.05f);
        EXPECT_EQ(c->currentOrderAmt, k.taken) << "then hop over one every 0.3 s";
        EXPECT_EQ(c->IsOutOfEvent, k.queues);
        EXPECT_EQ(c->isPickingItem, k.queues);
        EXPECT_EQ(counter_->l_customers.size(), k.queues ? 1u : 0u);
        if (!k.queues) {
            // Restocked, the area calls again: the two last of the new stock complete the order.
            Stock(shelf, 3);
            // The customer already holds two of its four. Three new goods fill slots 0 to 2, two
            // are taken from the back, so the newest becomes its third item and one remains. Two
            // hops at 0.3 s after the one second wait end at 1.6 s, and counting the old goods
            // again would give more than 4.
            GameObject* newest = shelf->itemList.back().get();
            c->PickItemsFromShelf();
            EXPECT_EQ(c->customerItems.size(), 4u);
            EXPECT_EQ(c->customerItems[2].get(), newest);
            EXPECT_EQ(shelf->totalItems, 1);
            Seconds(1.0f + 0.65f);
            EXPECT_EQ(c->currentOrderAmt, 4) << "only the new goods hop";
            EXPECT_TRUE(c->IsOutOfEvent);
            EXPECT_EQ(counter_->l_customers.size(), 1u);
        }
        // The counter is shared by all the cases, and each expects a line holding only its own
        // customer. The final step lets the removals take effect before the next shelf is placed
        // on the same spot.
        counter_->l_customers.clear();
        world_->Destroy(c->gameObject());
        world_->Destroy(shelf->gameObject());
        Seconds(kDt);
    }
}

TEST_F(CustomerWalkTest, ATakingThatFindsTheShelfEmptyLetsTheCustomerGoHome) {
    ShelfInteractable* shelf = Shelf({0.0f, 0.0f, 5.0f});
    Customer* c = Arrive({0.0f, 0.0f, 3.0f});
    Seconds(kDt);
    ASSERT_TRUE(Until([&] { return !c->isApproachingShelf; }, 20.0f));
    // Another customer took the last good in the same step the area called this one.
    auto* area = shelf->interactionArea->GetComponent<CustomerInteractionArea>();
    // The area of an empty shelf is inactive, so it is woken by hand. Its trigger function is then
    // called directly with the customer's collider, which hits exactly the moment when the shelf
    // has run out.
    shelf->interactionArea->SetActive(true);
    area->OnTriggerStay(c->gameObject()->GetComponent<Collider>());
    EXPECT_FALSE(c->isPickingItem);
    EXPECT_TRUE(c->customerItems.empty());
    Seconds(1.05f);
    EXPECT_TRUE(c->IsLeaving && c->goToExit);
    EXPECT_FALSE(c->_customerPoint->isFill);
}

TEST_F(CustomerWalkTest, AMovedShelfReroutesOnlyCustomersNotYetQueued) {
    Shelf({0.0f, 0.0f, 5.0f});
    Customer* walking = Arrive({-2.0f, 0.0f, -8.0f});
    Customer* queued = Arrive({2.0f, 0.0f, -8.0f});
    Seconds(kDt);
    // Queued before the event is raised, so its target is already the first queue point. The event
    // reaches both customers, and only the one still at the shelves may be sent to its spot again.
    Queue(queued);
    ASSERT_TRUE(Until([&] { return !walking->isApproachingShelf; }, 20.0f));
    ObjectPlacer::a_OnUpdateCustomerTarget.Raise();
    EXPECT_TRUE(walking->isApproachingShelf) << "back to its saved spot";
    EXPECT_FALSE(queued->isApproachingShelf);
    EXPECT_EQ(queued->target.get(), counter_->billingQue[0].get());
    // Already standing there, it arrives again at once and gets a fresh leave check.
    Seconds(3 * kDt);
    EXPECT_FALSE(walking->isApproachingShelf);
    Seconds(1.0f);
    EXPECT_TRUE(walking->IsLeaving);
}

TEST_F(CustomerWalkTest, TheLastScanShowsThePaymentAndPayingSendsTheCustomerOut) {
    Customer* c = Arrive({0.0f, 0.0f, 3.0f});
    Seconds(kDt);
    for (int i = 0; i < 3; ++i) c->customerItems.emplace_back(world_->CreateObject("good"));
    counter_->_currentCustomer.Reset(c);
    CashCounterInteractable::a_OnScanItem.Assign(counter_, &CashCounterInteractable::ScanItem);
    // With three goods the payment appears on the third scan. The fourth goes past the number of
    // goods and must leave the payment showing.
    for (int scan = 1; scan <= 4; ++scan) {
        CashCounterInteractable::a_OnScanItem.Invoke();
        EXPECT_EQ(c->cash->activeSelf(), scan >= 3) << "scan " << scan;
        EXPECT_EQ(c->anim->GetBool("GiveCash"), scan >= 3) << "scan " << scan;
    }
    // The handler is static and bound to this test's counter, so it has to be released before the
    // counter is destroyed.
    CashCounterInteractable::a_OnScanItem.Clear();
    counter_->OnEnable();  // subscribed like the scene's counter
    CashCounterInteractable::a_OnCustomerIsFree.Raise();
    counter_->OnDisable();
    EXPECT_TRUE(c->goToExit);
    EXPECT_FALSE(c->anim->GetBool("GiveCash"));
    // The x of the exit point placed in SetUp, which shows that paying sends the customer to the
    // exit and not back to a shelf.
    EXPECT_EQ(c->_navmeshAgent->destination().x, -10.0f);
}

// ---- The queue ------------------------------------------------------------------------------------

TEST_F(CustomerWalkTest, OnlyTheHeadOfTheLineIsServedAndLaysEveryGoodWhileTheFirstAreScanned) {
    Shelf({0.0f, 0.0f, 8.0f});
    Customer* head = Arrive({-2.0f, 0.0f, -8.0f});
    Customer* next = Arrive({2.0f, 0.0f, -8.0f});
    Customer* leaving = Arrive({4.0f, 0.0f, -8.0f});
    Seconds(kDt);
    Queue(head);
    for (int i = 0; i < 2; ++i) head->customerItems.emplace_back(world_->CreateObject("good"));
    Queue(next);
    // Only the flag is set and the customer never joins the line, so it stands for one that passes
    // through the volume on its way out.
    leaving->goToExit = true;
    auto* detector = world_->CreateObject("head volume")->AddComponent<CustomerDetector>();
    detector->_cashCounter.Reset(counter_);
    auto body = [](Customer* c) { return c->gameObject()->GetComponent<Collider>(); };
    ASSERT_TRUE(body(head) && body(next) && body(leaving));

    // Brushing the volume takes no sale: not the one on its way out, not the second in line.
    detector->OnTriggerEnter(body(leaving));
    detector->OnTriggerEnter(body(next));
    EXPECT_FALSE(counter_->_currentCustomer);
    detector->OnTriggerEnter(body(head));
    EXPECT_EQ(counter_->_currentCustomer.get(), head);
    detector->OnTriggerEnter(body(next));
    EXPECT_EQ(counter_->_currentCustomer.get(), head) << "a sale is not taken over";

    // The first good is scanned the moment it lies on the desk; the other two are laid all the same.
    std::vector<GameObject*> goods;
    for (auto& g : head->customerItems) {
        // Collected before the goods change hands, so the checks below look at the same objects
        // wherever they end up.
        goods.push_back(g.get());
        g->SetActive(false);  // carried, as taken from a shelf
        g->transform()->SetParent(head->itemStackPoint->transform(), true);
    }
    CashCounterInteractable::a_OnScanItem.Assign(counter_, &CashCounterInteractable::ScanItem);
    // By now the first good lies on the desk and is scanned while two are still to come. The next
    // second must be enough for the other two, and a scan in between must not stop the laying.
    Seconds(1.05f);
    CashCounterInteractable::a_OnScanItem.Invoke();
    Seconds(1.0f);
    for (std::size_t i = 0; i < goods.size(); ++i) {
        EXPECT_TRUE(goods[i]->activeSelf()) << "good " << i << " is on the desk";
        EXPECT_EQ(goods[i]->transform()->parent(), nullptr) << "good " << i << " left the hands";
    }
    CashCounterInteractable::a_OnScanItem.Invoke();
    CashCounterInteractable::a_OnScanItem.Invoke();
    EXPECT_TRUE(head->cash->activeSelf()) << "three scans for three goods";
    CashCounterInteractable::a_OnScanItem.Clear();

    // Paid and gone: the next one, already standing in the volume, is served now.
    head->GoToExitDoor();
    // The next customer entered the volume while the head was being served, and standing still
    // brings no second enter call. Only the stay call can start its sale.
    detector->OnTriggerStay(body(next));
    EXPECT_EQ(counter_->_currentCustomer.get(), next);
}

TEST_F(CustomerWalkTest, TheQueueFillsItsPointsInJoiningOrderAndMovesUpWhenTheHeadHasPaid) {
    for (float x : {-6.0f, 0.0f, 6.0f}) Shelf({x, 0.0f, 8.0f});  // spots for all five
    std::vector<Customer*> line;
    for (int i = 0; i < 5; ++i) line.push_back(Arrive({-4.0f + 2.0f * i, 0.0f, -8.0f}));
    Seconds(kDt);
    for (Customer* c : line) Queue(c);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(line[i]->target.get(), counter_->billingQue[i].get()) << i;
        EXPECT_TRUE(line[i]->counterLook);
    }
    EXPECT_FALSE(line[4]->target) << "more customers than points: the fifth keeps its way";
    ASSERT_TRUE(Until([&] { return !line[0]->counterLook && !line[1]->counterLook; }, 20.0f));
    EXPECT_EQ(line[0]->transform()->eulerAngles().y, 90.0f) << "turned to the point's facing";
    // One joining behind leaves those ahead alone.
    line[0]->_navmeshAgent->SetDestination({0.0f, 0.0f, 0.0f});
    counter_->ArrangeCustomersInQue();
    EXPECT_EQ(line[0]->_navmeshAgent->destination().x, 0.0f) << "already holding its point: not sent again";

    // The event that a customer is free acts on the current customer, so the head has to be the
    // one at the counter. It then leaves the line, and the others each move up one point.
    counter_->_currentCustomer.Reset(line[0]);
    counter_->OnEnable();
    CashCounterInteractable::a_OnCustomerIsFree.Raise();
    counter_->OnDisable();
    EXPECT_EQ(counter_->l_customers.size(), 4u);
    // The customer at index 4, who had no point before, now gets the last one, index 3. Everyone's
    // counterLook is set again, since each has a new place to reach and to turn at.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(line[i]->target.get(), counter_->billingQue[i - 1].get()) << i;
        EXPECT_TRUE(line[i]->counterLook) << i;
    }
}

TEST_F(CustomerWalkTest, OneStandingInTheLineWhileTheOneAheadIsStuckBehindItTakesItsPlaceUnlessThatOneIsServed) {
    // The shop's layout: the line runs along the counter's front, its second point just past the
    // counter's end. The first to join came from beyond that end; the second, nearer, stands at its
    // point first and so closes the way round the end to the head.
    auto& nav = world_->GetSystem<NavMeshSystem>();
    nav.SetGeometryProvider([](World&, NavGeometry& g) {
        g.AddBox(glm::mat4(1.0f), {0.0f, -0.1f, 0.0f}, {30.0f, 0.2f, 30.0f});
        // The counter's body spans z from -1.61 to 0.83. The head's point at z = 0 lies along its
        // front, while the second point at z = 1 is just past its end, where a waiting customer
        // blocks the way round.
        g.AddBox(glm::mat4(1.0f), {3.8f, 0.55f, -0.39f}, {0.74f, 1.1f, 2.44f});
    });
    ASSERT_TRUE(nav.Bake(NavBuildSettings{}));
    Shelf({-6.0f, 0.0f, 8.0f});
    for (bool served : {false, true}) {
        SCOPED_TRACE(served ? "the far one is being served" : "nobody is served yet");
        Customer* far = Arrive({4.0f, 0.0f, 9.0f});
        Customer* near = Arrive({2.0f, 0.0f, 1.8f});
        Seconds(kDt);
        Queue(far);
        Queue(near);
        // Being served is what forbids the swap. With the far customer as the current one, the
        // order must stay as it was joined, even though the near one still stands in its way.
        if (served) counter_->_currentCustomer.Reset(far);
        ASSERT_EQ(near->target.get(), counter_->billingQue[1].get());
        Customer* head = served ? far : near;
        Customer* second = served ? near : far;
        // In the served round this has to run out its full 15 s and return false, which proves
        // that no swap happens in that time. In the other round it ends as soon as the near
        // customer leads.
        const bool closedUp = Until([&] { return counter_->l_customers[0].get() == near; }, 15.0f);
        EXPECT_EQ(closedUp, !served);
        EXPECT_EQ(counter_->l_customers[0].get(), head);
        EXPECT_EQ(head->target.get(), counter_->billingQue[0].get());
        EXPECT_EQ(second->target.get(), counter_->billingQue[1].get());
        if (!served) {
            // Both come to their points, and the order holds once they stand there.
            EXPECT_TRUE(Until([&] { return !far->counterLook && !near->counterLook; }, 20.0f));
            // Several more line checks pass while both stand at their points. A rule that swapped
            // whenever it looked at the line would turn the order back here.
            Seconds(4.0f * CashCounterInteractable::kLineCheckInterval);
            EXPECT_EQ(counter_->l_customers[0].get(), near);
        }
        for (Customer* c : {far, near}) world_->Destroy(c->gameObject());
        // Both rounds use the same counter. The next one needs an empty line and no current
        // customer, or the far customer would not get the first point.
        counter_->l_customers.clear();
        counter_->_currentCustomer.Reset(nullptr);
        Seconds(kDt);
    }
}

}  // namespace
