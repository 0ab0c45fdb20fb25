// Cosmetics: which entries show their buy, equip and equipped controls, what buying takes and
// gives, how equipping moves the mark and puts the look on (at once or a second later), and that
// all of it comes back after a restart. The shipped catalogue is checked against its handlers.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Image.h"
#include "game/cosmetics/AquariumSkinHandler.h"
#include "game/cosmetics/CashCounterSkinHandler.h"
#include "game/cosmetics/Cosmetics.h"
#include "game/cosmetics/FishItem.h"
#include "game/cosmetics/SelfEquipItem.h"
#include "game/cosmetics/ShopLogoManager.h"
#include "game/cosmetics/StoreSkinSelection.h"
#include "game/cosmetics/TextureSkinItem.h"
#include "game/hud/UIManager.h"
#include "game/model/PrefKeys.h"
#include "game/save/DataHandler.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Which of an entry's controls show: buy, equip, the equipped mark.
struct Marks {
    bool buy, equip, equipped;
    // Lets one comparison check all three controls, so a case cannot overlook one that shows by
    // mistake.
    bool operator==(const Marks&) const = default;
};
// The test framework prints values through this when a comparison fails, so the message names the
// controls.
std::ostream& operator<<(std::ostream& os, const Marks& m) {
    return os << "{buy " << m.buy << ", equip " << m.equip << ", equipped " << m.equipped << "}";
}

// Gives a case its own preference store, one world and a count of cash redraws. Entries made by
// the builders keep their state in the preferences under _KEY, so what a case writes before
// NewWorld can be read back after it.
class CosmeticsTest : public ::testing::Test {
public:  // the cases' builders reach in
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        // The returned store is kept because TearDown has to hand it back to EndGameSandbox.
        prefs_ = StartGameSandbox(tmp_.path());
        DataHandler::ResetForTests();
        cashRedraws_ = 0;
        ++salt_;  // the preference file outlives a case run again inside one test
        NewWorld();
        // The event is static and outlives the fixture, so the handler is keyed by this object and
        // has to be removed in TearDown, or it would count into a dead fixture.
        UIManager::a_OnUpdateCashOnScreen.Add(this, [this] { ++cashRedraws_; });
    }
    void TearDown() override {
        UIManager::a_OnUpdateCashOnScreen.Remove(this);
        // The world goes before the sandbox ends, so components are destroyed while the preference
        // setup is still in place.
        world_.reset();
        DataHandler::ResetForTests();
        EndGameSandbox(prefs_);
    }
    // A restart: the scene goes, the preference store stays.
    void NewWorld() {
        // Reset first, so the old world is fully gone before the new one is constructed; a plain
        // assignment would have both alive for a moment. All object pointers taken from the old
        // world dangle from here on.
        world_.reset();
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
    }
    void Run(float seconds) {
        // Steps whole frames until the time is reached, so a duration is rounded up: Run(kFrame)
        // is exactly one step.
        for (float t = 0.0f; t < seconds; t += kFrame) world_->Step(kFrame);
    }
    GameObject* Child(GameObject* parent, const char* name, bool active) {
        GameObject* go = world_->CreateObject(name, parent->transform());
        go->SetActive(active);
        return go;
    }
    // An entry under an inactive panel, as the store panel holds them until it is shown.
    template <class T>
    T* TextureEntry(GameObject* panel, int index, float cost, bool free) {
        GameObject* go = world_->CreateObject("entry " + std::to_string(index), panel->transform());
        auto* e = go->AddComponent<T>();
        // The controls start out as for an entry nobody owns, buy shown and the others hidden, so
        // any other state a test sees was set by the code under test.
        e->purchaseBtn.Reset(Child(go, "buy", true));
        e->equipBtn.Reset(Child(go, "equip", false));
        e->selector.Reset(Child(go, "equipped", false));
        e->skinIndex = index;
        e->cost = cost;
        e->IsFree = free;
        // The type name keeps walls, floors and backdrops with equal indexes apart. The salt
        // changes in SetUp and not in NewWorld, so an entry rebuilt after a restart finds its old
        // flag.
        e->_KEY = std::string(typeid(T).name()) + "_" + std::to_string(index) + "_" + std::to_string(salt_);
        return e;
    }
    template <class T>
    T* SelfEntry(GameObject* panel, int index, int price, bool free) {
        // Mirrors TextureEntry for the entries whose controls and price have other field names and
        // whose price is an integer; the two cannot share one body.
        GameObject* go = world_->CreateObject("entry " + std::to_string(index), panel->transform());
        auto* e = go->AddComponent<T>();
        e->buyBtn.Reset(Child(go, "buy", true));
        e->equipBtn.Reset(Child(go, "equip", false));
        e->selected.Reset(Child(go, "equipped", false));
        e->index = index;
        e->price = price;
        e->IsFree = free;
        e->_KEY = std::string(typeid(T).name()) + "_" + std::to_string(index) + "_" + std::to_string(salt_);
        return e;
    }
    GameObject* Panel() {
        GameObject* p = world_->CreateObject("panel");
        p->SetActive(false);
        return p;
    }
    SkinMaterial* Material(const char* name) {
        GameObject* go = world_->CreateObject(name);
        auto* m = go->AddComponent<SkinMaterial>();
        // Two renderers, so a repaint that reaches just the first piece is noticed.
        m->renderers.emplace_back(world_->CreateObject("piece 1")->AddComponent<MeshRenderer>());
        m->renderers.emplace_back(world_->CreateObject("piece 2")->AddComponent<MeshRenderer>());
        return m;
    }
    // The shop's wall and floor: textures "floor0".."floor3", entry 0 free.
    struct Interior {
        StoreSkinSelection* handler;
        GameObject* panel;
        std::vector<FloorTextureItem*> floors;
    };
    // Builds but runs no frame, so a caller can still set preferences before the handler starts.
    // The panel stays off until the test shows it.
    Interior BuildInterior() {
        Interior s;
        s.handler = world_->CreateObject("skins")->AddComponent<StoreSkinSelection>();
        s.handler->m_wall.Reset(Material("wall"));
        s.handler->m_floor.Reset(Material("floor"));
        for (int i = 0; i < 4; ++i) {
            s.handler->_wallTextures.push_back({"wall" + std::to_string(i)});
            s.handler->_floorTextures.push_back({"floor" + std::to_string(i)});
        }
        s.panel = Panel();
        // Prices are 0, 100, 200 and 300 for entries 0 to 3, and entry 0 is free as well.
        for (int i = 0; i < 4; ++i) s.floors.push_back(TextureEntry<FloorTextureItem>(s.panel, i, 100.0f * i, i == 0));
        return s;
    }
    // Reads each control's own switch, so the marks can be compared even while the panel above
    // them is off.
    static Marks Of(const TextureSkinItem* e) {
        return {e->purchaseBtn->activeSelf(), e->equipBtn->activeSelf(), e->selector->activeSelf()};
    }
    static Marks Of(const SelfEquipItem* e) { return {e->buyBtn->activeSelf(), e->equipBtn->activeSelf(), e->selected->activeSelf()}; }

    TempDir tmp_{"petshop-cosmetics"};
    std::unique_ptr<storage::PreferenceStore> prefs_;
    std::unique_ptr<World> world_;
    // Raises of the cash event since the last SetUp; a purchase must cause exactly one and a
    // refused one none.
    int cashRedraws_ = 0;
    int salt_ = 0;
};

// What an entry shows the first time its panel opens. Equip is offered only to owned entries.
TEST_F(CosmeticsTest, AnEntryOffersEquipOnlyOnceItIsOwned) {
    struct Case {
        const char* what;
        bool free, owned;
        // The look index held in the preferences, set against the entry's own index: the equipped
        // mark is expected exactly where the two agree, as in the last row, where an unowned entry
        // shows both buy and equipped.
        int stored, index;
        Marks marks;
    };
    const std::vector<Case> cases = {
        {"a new game: the free entry 0 is owned and equipped", true, false, 0, 0, {false, false, true}},
        {"a free entry is owned without paying", true, false, 0, 1, {false, true, false}},
        {"not owned: only the buy control", false, false, 0, 1, {true, false, false}},
        {"owned: equip in place of buy", false, true, 0, 1, {false, true, false}},
        {"owned and equipped", false, true, 1, 1, {false, false, true}},
        {"the default look of an entry nobody owns", false, false, 0, 0, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* panel = Panel();
        auto* e = TextureEntry<WallTextureItem>(panel, c.index, 150.0f, c.free);
        // A key per case keeps the owned flag written for one row from being seen by the next.
        e->_KEY = std::string("WALL_") + c.what;
        // Flag and stored index are written while the panel is off, so they are in place before
        // the entry is first shown.
        if (c.owned) PrefKeys::SetWallSkinStatus(e->_KEY, 1);
        // With an argument this stores the index. It is written even when it is 0, or a row would
        // inherit the 1 of the row before.
        PrefKeys::WallSkinIndex(c.stored);
        panel->SetActive(true);
        Run(kFrame);
        EXPECT_EQ(Of(e), c.marks);
        EXPECT_EQ(e->IsOwned(), c.free || c.owned);
        // Showing an entry must not charge for it; 1000 is the cash the sandboxed game has here.
        EXPECT_EQ(PrefKeys::Cash(), 1000.0f);
        world_->Destroy(panel);
    }
}

// One purchase of each kind with the cash just enough or a cent short.
TEST_F(CosmeticsTest, BuyingTakesExactlyThePriceOrNothing) {
    struct Kind {
        const char* name;
        // Builds the entry and its handler, buys, and says whether the entry is owned now.
        std::function<bool(CosmeticsTest&)> buy;
    };
    const std::vector<Kind> kinds = {
        {"wall", [](CosmeticsTest& t) {
             auto* h = t.world_->CreateObject("h")->AddComponent<StoreSkinSelection>();
             auto* e = t.TextureEntry<WallTextureItem>(t.Panel(), 1, 250.0f, false);
             h->BuyWallTexture(e);
             // True needs the owned flag and both controls to agree, so a purchase that stores the
             // flag but leaves the buttons alone counts as failed.
             return e->IsOwned() && !e->purchaseBtn->activeSelf() && e->equipBtn->activeSelf();
         }},
        {"floor", [](CosmeticsTest& t) {
             auto* h = t.world_->CreateObject("h")->AddComponent<StoreSkinSelection>();
             auto* e = t.TextureEntry<FloorTextureItem>(t.Panel(), 1, 250.0f, false);
             h->BuyFloorTexture(e);
             return e->IsOwned() && !e->purchaseBtn->activeSelf() && e->equipBtn->activeSelf();
         }},
        {"aquarium backdrop", [](CosmeticsTest& t) {
             auto* h = t.world_->CreateObject("h")->AddComponent<AquariumSkinHandler>();
             auto* e = t.TextureEntry<AquariumTextureItem>(t.Panel(), 1, 250.0f, false);
             h->BuyAquariumTexture(e);
             return e->IsOwned() && !e->purchaseBtn->activeSelf() && e->equipBtn->activeSelf();
         }},
        {"counter", [](CosmeticsTest& t) {
             auto* h = t.world_->CreateObject("h")->AddComponent<CashCounterSkinHandler>();
             auto* e = t.SelfEntry<CashCounterItem>(t.Panel(), 1, 250, false);
             h->BuyCashCounterTexture(e);
             return e->IsOwned() && !e->buyBtn->activeSelf() && e->equipBtn->activeSelf();
         }},
        {"logo", [](CosmeticsTest& t) {
             auto* h = t.world_->CreateObject("h")->AddComponent<ShopLogoManager>();
             auto* e = t.SelfEntry<ShopLogoItem>(t.Panel(), 1, 250, false);
             h->BuyLogo(e);
             return e->IsOwned() && !e->buyBtn->activeSelf() && e->equipBtn->activeSelf();
         }},
        {"fish", [](CosmeticsTest& t) {
             auto* h = t.world_->CreateObject("h")->AddComponent<AquariumSkinHandler>();
             h->aquariumFishes.emplace_back(t.world_->CreateObject("fish"));
             // Hidden first, so that seeing it active below proves the purchase showed it. The
             // entry's index is left at its default, which has to pick fish 0.
             h->aquariumFishes[0]->SetActive(false);
             GameObject* go = t.world_->CreateObject("fish entry");
             auto* e = go->AddComponent<FishItem>();
             e->buyBtn.Reset(t.Child(go, "buy", true));
             e->price = 250;
             e->_KEY = "FISH_TEST_" + std::to_string(t.salt_);
             h->BuyFish(e);
             return e->IsBought() && !e->buyBtn->activeSelf() && h->aquariumFishes[0]->activeSelf();
         }},
    };
    struct Cash {
        float cash;
        bool buys;
        float after;
    };
    // The refused row must keep exactly 249.99, which holds because nothing is subtracted at all.
    // The other sums, 250 - 250 and 1000 - 250, are exact in float, so plain equality is enough.
    const std::vector<Cash> amounts = {{250.0f, true, 0.0f}, {249.99f, false, 249.99f}, {1000.0f, true, 750.0f}};
    for (const Kind& k : kinds)
        for (const Cash& a : amounts) {
            SCOPED_TRACE(std::string(k.name) + " with " + std::to_string(a.cash));
            // Starts each pair of kind and amount from a new sandbox, world and redraw count by
            // running the fixture's own steps by hand. SetUp also raises the salt, so a key bought
            // in an earlier round reads as not owned.
            TearDown();
            SetUp();
            PrefKeys::Cash(a.cash);
            EXPECT_EQ(k.buy(*this), a.buys);
            EXPECT_EQ(PrefKeys::Cash(), a.after);
            EXPECT_EQ(cashRedraws_, a.buys ? 1 : 0);
        }
}

TEST_F(CosmeticsTest, EquippingFloorTwoMovesTheMarkRepaintsAtOnceAndSurvivesARestart) {
    PrefKeys::Cash(1000);
    Interior s = BuildInterior();
    Run(kFrame);
    EXPECT_EQ(s.handler->m_floor->GetTexture("_MainTex"), "floor0");  // a new game wears entry 0
    s.panel->SetActive(true);
    Run(kFrame);
    EXPECT_EQ(Of(s.floors[0]), (Marks{false, false, true}));
    // Entry 2 costs 100 * 2 = 200, which takes 1000 to 800. Buying alone does not move the mark;
    // that takes the Equip below.
    s.floors[2]->Buy();
    EXPECT_EQ(PrefKeys::Cash(), 800.0f);
    s.floors[2]->Equip();
    EXPECT_EQ(Of(s.floors[0]), (Marks{false, true, false}));
    EXPECT_EQ(Of(s.floors[2]), (Marks{false, false, true}));
    EXPECT_EQ(PrefKeys::FloorSkinIndex(), 2);
    // Checked on each piece before another frame runs, so a repaint put off to the next step would
    // fail here.
    for (auto& r : s.handler->m_floor->renderers) EXPECT_EQ(r->material.texture, "floor2");  // no frame needed
    // Floors and walls are stored apart: equipping a floor leaves the wall at its entry 0.
    EXPECT_EQ(s.handler->m_wall->GetTexture("_MainTex"), "wall0");

    // Equip on an entry that is not owned does nothing, however it is reached.
    s.floors[3]->Equip();
    EXPECT_EQ(PrefKeys::FloorSkinIndex(), 2);
    EXPECT_EQ(Of(s.floors[2]), (Marks{false, false, true}));
    EXPECT_EQ(Of(s.floors[3]), (Marks{true, false, false}));
    EXPECT_EQ(s.handler->m_floor->GetTexture("_MainTex"), "floor2");

    NewWorld();
    // All pointers in s belonged to the old world, so the whole set is built again. The keys come
    // out the same, which is how entry 2 is known as owned.
    s = BuildInterior();
    Run(kFrame);
    EXPECT_EQ(s.handler->m_floor->GetTexture("_MainTex"), "floor2");
    s.panel->SetActive(true);
    Run(kFrame);
    EXPECT_EQ(Of(s.floors[0]), (Marks{false, true, false}));
    EXPECT_EQ(Of(s.floors[1]), (Marks{true, false, false}));
    EXPECT_EQ(Of(s.floors[2]), (Marks{false, false, true}));
    EXPECT_EQ(Of(s.floors[3]), (Marks{true, false, false}));
    // Ownership is still checked after a restart: the unowned entry 3 changes neither the stored
    // index nor the cash.
    s.floors[3]->Equip();
    EXPECT_EQ(PrefKeys::FloorSkinIndex(), 2);
    EXPECT_EQ(PrefKeys::Cash(), 800.0f);
}

// The sign and the counter change a second after equipping; the panel opening again moves nothing.
TEST_F(CosmeticsTest, LogoAndCounterFinishGoOnASecondLaterAndComeBackAfterARestart) {
    PrefKeys::Cash(1000);
    // The results go out through references so that a second call, after a restart, replaces
    // pointers that died with the old world.
    auto build = [this](std::vector<ShopLogoItem*>& logos, std::vector<CashCounterItem*>& counters, ShopLogoManager*& sign,
                        CashCounterSkinHandler*& counter, GameObject*& panel) {
        GameObject* signGo = world_->CreateObject("sign");
        sign = signGo->AddComponent<ShopLogoManager>();
        sign->_renderer.Reset(signGo->AddComponent<SpriteRenderer>());
        sign->_sprites = {"logo0", "logo1", "logo2"};
        counter = world_->CreateObject("counter")->AddComponent<CashCounterSkinHandler>();
        counter->_counterRenderer.Reset(world_->CreateObject("front")->AddComponent<MeshRenderer>());
        counter->_orderRenderer.Reset(world_->CreateObject("desk")->AddComponent<MeshRenderer>());
        for (const char* t : {"finish0", "finish1", "finish2"}) {
            render::Material m;
            m.texture = t;
            counter->_materials.push_back(m);
        }
        panel = Panel();
        logos.clear();
        counters.clear();
        for (int i = 0; i < 3; ++i) {
            // Prices are 0, 100 and 200 in both lists, with entry 0 free.
            logos.push_back(SelfEntry<ShopLogoItem>(panel, i, 100 * i, i == 0));
            logos.back()->_sprite = "logo" + std::to_string(i);
            counters.push_back(SelfEntry<CashCounterItem>(panel, i, 100 * i, i == 0));
        }
    };
    std::vector<ShopLogoItem*> logos;
    std::vector<CashCounterItem*> counters;
    ShopLogoManager* sign = nullptr;
    CashCounterSkinHandler* counter = nullptr;
    GameObject* panel = nullptr;
    build(logos, counters, sign, counter, panel);
    Run(kFrame);
    EXPECT_EQ(sign->_renderer->sprite, "logo0");
    EXPECT_EQ(counter->_counterRenderer->material.texture, "finish0");
    panel->SetActive(true);
    Run(kFrame);
    EXPECT_EQ(Of(logos[0]), (Marks{false, false, true}));
    EXPECT_EQ(Of(logos[1]), (Marks{true, false, false}));

    logos[2]->Equip();  // not owned: refused
    counters[2]->Equip();
    // Longer than the one-second delay, so a refused equip that was merely late to show would be
    // caught.
    Run(1.5f);
    EXPECT_EQ(PrefKeys::ShopLogo(), 0);
    EXPECT_EQ(sign->_renderer->sprite, "logo0");
    EXPECT_EQ(counter->_orderRenderer->material.texture, "finish0");

    logos[2]->Buy();
    counters[1]->Buy();
    // Logo 2 costs 200 and counter 1 costs 100: 1000 - 300 = 700.
    EXPECT_EQ(PrefKeys::Cash(), 700.0f);
    logos[2]->Equip();
    counters[1]->Equip();
    // The marks and the stored indexes change at once; what waits is the look on the sign and the
    // counter.
    EXPECT_EQ(Of(logos[0]), (Marks{false, true, false}));
    EXPECT_EQ(Of(logos[2]), (Marks{false, false, true}));
    EXPECT_EQ(PrefKeys::ShopLogo(), 2);
    EXPECT_EQ(PrefKeys::CashCounterTexture(), 1);
    // The two runs close in on the delay: at about 0.9 s the old looks must still be there, at
    // about 1.1 s the new ones.
    Run(0.9f);
    EXPECT_EQ(sign->_renderer->sprite, "logo0");
    EXPECT_EQ(counter->_counterRenderer->material.texture, "finish0");
    Run(0.2f);
    EXPECT_EQ(sign->_renderer->sprite, "logo2");
    EXPECT_EQ(counter->_counterRenderer->material.texture, "finish1");
    EXPECT_EQ(counter->_orderRenderer->material.texture, "finish1");

    // Opening the panel again makes the entries refresh themselves, which must not count as
    // equipping; the run after it is long enough for a delayed change to show.
    panel->SetActive(false);
    panel->SetActive(true);
    Run(1.5f);
    EXPECT_EQ(Of(logos[0]), (Marks{false, true, false}));
    EXPECT_EQ(Of(logos[1]), (Marks{true, false, false}));
    EXPECT_EQ(Of(logos[2]), (Marks{false, false, true}));
    EXPECT_EQ(sign->_renderer->sprite, "logo2");
    // The equipped entry is held in a static reference, so it has to point at logo 2 and not at
    // whichever entry refreshed last.
    EXPECT_EQ(ShopLogoManager::_logoItem.get(), logos[2]);

    NewWorld();
    build(logos, counters, sign, counter, panel);
    Run(kFrame);
    // One frame after a restart the stored look is already on: the one-second wait belongs to
    // equipping, not to loading.
    EXPECT_EQ(sign->_renderer->sprite, "logo2");
    EXPECT_EQ(counter->_counterRenderer->material.texture, "finish1");
    panel->SetActive(true);
    Run(kFrame);
    EXPECT_EQ(Of(logos[1]), (Marks{true, false, false}));
    EXPECT_EQ(Of(logos[2]), (Marks{false, false, true}));
    EXPECT_EQ(Of(counters[1]), (Marks{false, false, true}));
    EXPECT_EQ(Of(counters[2]), (Marks{true, false, false}));
    counters[2]->Equip();
    Run(1.5f);
    EXPECT_EQ(PrefKeys::CashCounterTexture(), 1);
    EXPECT_EQ(counter->_counterRenderer->material.texture, "finish1");
}

TEST_F(CosmeticsTest, AFishNeedsItsAquariumLevelThenSwimsAtOnceAndAfterEveryRestart) {
    PrefKeys::Cash(1000);
    auto build = [this](AquariumSkinHandler*& h, FishItem*& entry) {
        h = world_->CreateObject("aquarium")->AddComponent<AquariumSkinHandler>();
        // The handler gets a backdrop too, so the restarts below can check that its default look
        // goes on beside the fish.
        h->m_wall.Reset(Material("backdrop"));
        h->_aquariumTextures = {{"reef0"}, {"reef1"}};
        for (int i = 0; i < 2; ++i) {
            h->aquariumFishes.emplace_back(world_->CreateObject("fish " + std::to_string(i)));
            h->aquariumFishes.back()->SetActive(false);
        }
        GameObject* go = world_->CreateObject("fish entry");
        entry = go->AddComponent<FishItem>();
        entry->buyBtn.Reset(Child(go, "buy", true));
        entry->index = 1;
        entry->requiredAquariumLvl = 1;
        entry->price = 120;
        // A fixed key, the same in each build, ties the entry made after a restart to the purchase
        // made before it.
        entry->_KEY = "FISH_1_";
    };
    AquariumSkinHandler* h = nullptr;
    FishItem* fish = nullptr;
    build(h, fish);
    Run(kFrame);
    // The cash would cover 120, so what refuses the purchase is the aquarium level, and the
    // refusal must leave cash, flag, fish and button as they were.
    fish->Buy();
    EXPECT_EQ(PrefKeys::Cash(), 1000.0f);
    EXPECT_FALSE(fish->IsBought());
    EXPECT_FALSE(h->aquariumFishes[1]->activeSelf());
    EXPECT_TRUE(fish->buyBtn->activeSelf());

    // Meeting the required level exactly is enough. The price then takes 1000 to 880.
    DataHandler::aquariumLevel = 1;
    fish->Buy();
    EXPECT_EQ(PrefKeys::Cash(), 880.0f);
    EXPECT_TRUE(h->aquariumFishes[1]->activeSelf());
    EXPECT_FALSE(h->aquariumFishes[0]->activeSelf());
    fish->Buy();  // once only
    EXPECT_EQ(PrefKeys::Cash(), 880.0f);

    // The second restart follows a session in which the fish was only restored, never bought, so
    // the purchase must not depend on being written again.
    for (int restart = 0; restart < 2; ++restart) {
        NewWorld();
        build(h, fish);
        Run(kFrame);
        EXPECT_TRUE(h->aquariumFishes[1]->activeSelf());
        // Fish 0 stays hidden, which shows that the entry's index picks the fish and that not all
        // of them are switched on.
        EXPECT_FALSE(h->aquariumFishes[0]->activeSelf());
        EXPECT_FALSE(fish->buyBtn->activeSelf());
        EXPECT_EQ(h->m_wall->GetTexture("_MainTex"), "reef0");
    }
}

// The shipped catalogue: six or more looks a kind, entry 0 free, one owned flag per entry, and
// every entry pointing at a look its handler has.
TEST(CosmeticsContent, TheCatalogueMatchesItsHandlersAndNoTwoEntriesShareAKey) {
    TempDir tmp("petshop-cosmetics-content");
    auto prefs = StartGameSandbox(tmp.path());
    {
        // The inner scope ends the world before the sandbox is closed below.
        World w;
        World::SetCurrent(&w);
        auto& sm = w.GetSystem<scene::SceneManager>();
        GameObject* panel = sm.Instantiate("player/StorePanel");
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(sm.LastErrors().empty()) << sm.LastErrors().front().ToString();
        GameObject* shop = sm.Instantiate("environment/Shop");
        ASSERT_NE(shop, nullptr);
        EXPECT_TRUE(sm.LastErrors().empty()) << sm.LastErrors().front().ToString();

        // Every owned or bought flag of every catalogue kind, sections and licences included.
        std::set<std::string> keys;
        int withKey = 0;
        // Goes through all components by reflection and looks for a _KEY field, so a new kind of
        // entry is covered without being listed here. True takes in inactive objects, since the
        // panel may be hidden.
        for (Component* c : panel->GetComponentsInChildren<Component>(true)) {
            const reflect::TypeInfo* t = reflect::Registry::Get().TypeOf(*c);
            const reflect::FieldInfo* f = t ? t->FindField("_KEY") : nullptr;
            if (!f) continue;
            // The field is read through the component's reflected type, so the pointer is first
            // cast to that type.
            const std::string key = f->get(t->castFromComponent(c)).get<std::string>();
            EXPECT_FALSE(key.empty()) << c->gameObject()->name;
            // Two entries with one key would share one owned flag: buying either would give both.
            // Insert reports false for a key already seen.
            EXPECT_TRUE(keys.insert(key).second) << "key " << key << " is used twice";
            ++withKey;
        }
        EXPECT_GE(withKey, 36);

        auto* skins = shop->GetComponentInChildren<StoreSkinSelection>(true);
        auto* aquarium = shop->GetComponentInChildren<AquariumSkinHandler>(true);
        auto* sign = shop->GetComponentInChildren<ShopLogoManager>(true);
        ASSERT_TRUE(skins && aquarium && sign);
        // There are as many entries as looks, indexes stay below the number of looks, and no two
        // are equal, so no look is sold twice. Entry 0 must be free at price 0 and the others must
        // cost something.
        auto textures = [](auto entries, const std::vector<StoreSkin>& list, const char* kind) {
            SCOPED_TRACE(kind);
            EXPECT_GE(entries.size(), 6u);
            EXPECT_EQ(entries.size(), list.size());
            std::set<int> indexes;
            for (auto* e : entries) {
                indexes.insert(e->skinIndex);
                EXPECT_LT(e->skinIndex, static_cast<int>(list.size()));
                if (e->skinIndex == 0) EXPECT_TRUE(e->IsFree && e->cost == 0.0f);
                else EXPECT_TRUE(!e->IsFree && e->cost > 0.0f);
            }
            EXPECT_EQ(indexes.size(), entries.size());
        };
        textures(panel->GetComponentsInChildren<WallTextureItem>(true), skins->_wallTextures, "walls");
        textures(panel->GetComponentsInChildren<FloorTextureItem>(true), skins->_floorTextures, "floors");
        textures(panel->GetComponentsInChildren<AquariumTextureItem>(true), aquarium->_aquariumTextures, "backdrops");

        auto logos = panel->GetComponentsInChildren<ShopLogoItem>(true);
        EXPECT_GE(logos.size(), 6u);
        EXPECT_EQ(logos.size(), sign->_sprites.size());
        for (auto* l : logos) {
            ASSERT_LT(l->index, static_cast<int>(sign->_sprites.size()));
            // The entry names its sprite and also points into the sign's list; both have to lead
            // to the same picture, or the shop would show another logo than the card.
            EXPECT_EQ(l->_sprite, sign->_sprites[static_cast<std::size_t>(l->index)]) << "logo " << l->index;
            EXPECT_EQ(l->IsFree, l->index == 0);
        }
        EXPECT_EQ(shop->GetComponentsInChildren<ShopLogoManager>(true).size(), 2u);  // inside and outside

        auto fish = panel->GetComponentsInChildren<FishItem>(true);
        EXPECT_GE(fish.size(), 6u);
        EXPECT_EQ(fish.size(), aquarium->aquariumFishes.size());
        for (auto* f : fish) {
            // Asserted and not merely expected, because a fish index past the end would point at
            // no fish in the aquarium.
            ASSERT_LT(f->index, static_cast<int>(aquarium->aquariumFishes.size()));
            EXPECT_GT(f->price, 0);
            EXPECT_LE(f->requiredAquariumLvl, 2);
        }
        auto counters = panel->GetComponentsInChildren<CashCounterItem>(true);
        EXPECT_GE(counters.size(), 6u);
        for (auto* c : counters) EXPECT_EQ(c->IsFree, c->index == 0);

        // Every look and every entry's picture can be painted: a typo in a recipe would leave a
        // plain surface in the shop and an empty card in the panel.
        std::vector<std::string> recipes = sign->_sprites;
        for (auto* list : {&skins->_wallTextures, &skins->_floorTextures, &aquarium->_aquariumTextures})
            for (const StoreSkin& t : *list) recipes.push_back(t._texture);
        // Card pictures are taken from images named "Picture". Empty ones and those starting with
        // "thumb:" are left out, as they are not passed to the texture loader here.
        for (auto* img : panel->GetComponentsInChildren<ui::Image>(true))
            if (img->gameObject()->name == "Picture" && !img->sprite.empty() && img->sprite.rfind("thumb:", 0) != 0)
                recipes.push_back(img->sprite);
        EXPECT_GE(recipes.size(), 60u);
        // The set drops repeats, since a look and its card may name the same recipe, so each is
        // loaded once.
        for (const std::string& r : std::set<std::string>(recipes.begin(), recipes.end())) {
            std::string error;
            EXPECT_FALSE(render::LoadTexture(r, &error).empty()) << r << ": " << error;
        }
        // The current world is a global pointer to a local object, so it is cleared before that
        // object goes out of scope.
        World::SetCurrent(nullptr);
    }
    EndGameSandbox(prefs);
}

}  // namespace
