/*
 * Checks the saved-preference accessors against a real store file. Two hand-written tables, one of
 * fixed keys and one of keyed families, pair each name with the PrefKeys functions that read and
 * write it, and the tests loop over them. PrefKeys finds its store through the process-wide
 * current PreferenceStore, so the fixture installs one before a test and uninstalls it before
 * destroying it. The fixed-key table repeats kinds and defaults on purpose: a change in PrefKeys
 * fails until it is made here too.
 */
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "engine/storage/PreferenceStore.h"
#include "game/model/PrefKeys.h"

namespace {

namespace fs = std::filesystem;
using engine::storage::PreferenceStore;
using Kind = PreferenceStore::Kind;

// Every fixed key through its own accessors, written out independently of PrefKeys::KnownKeys().
struct Accessor {
    const char* key;
    Kind kind;
    // A double holds every int and float exactly, so one type can carry the values of both kinds
    // without rounding.
    double def;
    std::function<double()> get;
    std::function<void(double)> set;
};

// The one name becomes both the stored key's text and the function that is called, so an entry
// cannot pair a key with another key's accessor. The accessors are overloaded, without an argument
// to read and with one to write, which is why they are wrapped in lambdas.
#define INT_KEY(name, d) \
    Accessor{#name, Kind::Int, d, [] { return double(PrefKeys::name()); }, [](double v) { PrefKeys::name(int(v)); }}
#define FLOAT_KEY(name, d) \
    Accessor{#name, Kind::Float, d, [] { return double(PrefKeys::name()); }, [](double v) { PrefKeys::name(float(v)); }}

const std::vector<Accessor>& Accessors() {
    static const std::vector<Accessor> all = {
        INT_KEY(IsTutorialComplete, 0),   INT_KEY(TutorialStep, 0),        INT_KEY(IsControlsTutorialComplete, 0),
        INT_KEY(IsFirstCrate, 0),         INT_KEY(IsFirstShelf, 0),        INT_KEY(IsFirstCustomer, 0),
        INT_KEY(CrateUniqueID, 0),        INT_KEY(ShelfUniqueID, 0),       INT_KEY(ShelfboxUniqueID, 0),
        FLOAT_KEY(Cash, 1000),            INT_KEY(ProfitToken, 2),         INT_KEY(ShopLogo, 0),
        INT_KEY(IsDayEnd, 0),             INT_KEY(CheckoutsPerformed, 0),  FLOAT_KEY(Income, 0),
        FLOAT_KEY(OtherCosts, 0),         FLOAT_KEY(TotalProfit, 0),       INT_KEY(IsShopMax, 0),
        INT_KEY(GameMusicStatus, 0),      INT_KEY(WallSkinIndex, 0),       INT_KEY(FloorSkinIndex, 0),
        INT_KEY(CashCounterTexture, 0),   INT_KEY(AquariumTextureIndex, 0), INT_KEY(firstopen, 0),
        FLOAT_KEY(MasterVolume, 1),       FLOAT_KEY(MusicVolume, 1),       FLOAT_KEY(EffectsVolume, 1),
        FLOAT_KEY(UIScale, 1),            INT_KEY(Fullscreen, 0),          INT_KEY(VSync, 1),
        INT_KEY(WindowWidth, 1280),       INT_KEY(WindowHeight, 720),
    };
    return all;
}

struct Family {
    const char* name;
    std::function<int(const std::string&)> get;
    std::function<void(const std::string&, int)> set;
};

// Getter and setter have different names here, so their plain function addresses are enough.
#define FAMILY(name) Family{#name, &PrefKeys::Get##name, &PrefKeys::Set##name}

const std::vector<Family>& Families() {
    static const std::vector<Family> all = {
        FAMILY(SectionKey),     FAMILY(AquariumKey),     FAMILY(FishKey),        FAMILY(ShopLogoKey),
        FAMILY(WallSkinStatus), FAMILY(FloorSkinStatus), FAMILY(CashCounterKey), FAMILY(AquariumSkinStatus),
    };
    return all;
}

// A fresh store in its own folder for every test.
class PrefKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
        Open();
    }
    void TearDown() override {
        PreferenceStore::SetCurrent(nullptr);
        store_.reset();
    }
    // Also used in the middle of a test to reopen the file. The old store is closed before the new
    // one opens, so what is read afterwards comes from disk and not from memory.
    void Open() {
        PreferenceStore::SetCurrent(nullptr);
        store_.reset();
        store_ = std::make_unique<PreferenceStore>(dir_ / "prefs.db");
        PreferenceStore::SetCurrent(store_.get());
    }

    // Declared before the store and therefore destroyed after it, so the folder outlives the
    // file's user.
    TempDir tmp_{"petshop-prefkeys"};
    fs::path dir_;
    std::unique_ptr<PreferenceStore> store_;
};

TEST_F(PrefKeysTest, EmptyStoreReadsEveryDefaultWithoutWriting) {
    // Equal sizes, together with finding every entry of the table below, mean that neither list
    // has a key the other lacks.
    ASSERT_EQ(PrefKeys::KnownKeys().size(), Accessors().size());
    for (const Accessor& a : Accessors()) {
        SCOPED_TRACE(a.key);
        const PrefKeys::KnownKey* known = PrefKeys::FindKnownKey(a.key);
        ASSERT_NE(known, nullptr);
        EXPECT_EQ(known->kind, a.kind);
        EXPECT_EQ(known->defaultValue, a.def);
        EXPECT_EQ(a.get(), a.def);
    }
    EXPECT_EQ(PrefKeys::Cash(), 1000.0f);
    EXPECT_EQ(PrefKeys::ProfitToken(), 2);
    // Reading a default must not store it; otherwise a later change of the default would not reach
    // players who had merely read the key.
    EXPECT_TRUE(store_->All().empty());
    EXPECT_EQ(PrefKeys::FindKnownKey("FirstOpen"), nullptr);  // key strings are exact
}

TEST_F(PrefKeysTest, EachAccessorStoresItsTypeUnderExactlyItsOwnName) {
    double n = 3;
    for (const Accessor& a : Accessors()) {
        SCOPED_TRACE(a.key);
        // The value grows with each key, so two accessors sharing a name would be caught. A
        // quarter is exact in binary and would be lost if a float key were stored as an int.
        const double value = a.kind == Kind::Int ? n : n + 0.25;
        a.set(value);
        const auto stored = store_->Get(a.key);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->kind, a.kind);
        EXPECT_EQ(a.kind == Kind::Int ? double(stored->i) : double(stored->f), value);
        EXPECT_EQ(a.get(), value);
        n += 1;
    }
    // One key per accessor: nobody wrote under a misspelt or shared name.
    EXPECT_EQ(store_->All().size(), Accessors().size());
}

TEST_F(PrefKeysTest, CashRoundTripsBitForBitAcrossReopen) {
    const std::vector<float> amounts = {0.1f, 23.45f, 999.99f, -0.0f, 16777217.0f, 1234.5677f,
                                        std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
    for (float cash : amounts) {
        PrefKeys::Cash(cash);
        Open();
        // Bits are compared because -0.0 and 0.0 are equal as numbers, so an ordinary comparison
        // would not notice a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(PrefKeys::Cash()), std::bit_cast<std::uint32_t>(cash)) << cash;
    }
}

TEST_F(PrefKeysTest, KeyedFamiliesStoreTheKeyVerbatim) {
    for (const Family& f : Families()) {
        SCOPED_TRACE(f.name);
        // The families share one namespace, so entries left by the previous family would spoil the
        // count below.
        store_->DeleteAll();
        EXPECT_EQ(f.get("NeverSet"), 0);
        // The editor's empty default is a real key like any other.
        f.set("", 1);
        EXPECT_EQ(store_->GetInt("", -1), 1);
        EXPECT_EQ(f.get(""), 1);
        // Two catalogue items authored with one KEY share one flag.
        f.set("Wall_Blue", 1);
        EXPECT_EQ(f.get("Wall_Blue"), 1);
        EXPECT_EQ(store_->GetInt("Wall_Blue", -1), 1);
        f.set("Wall_Blue", 0);
        EXPECT_EQ(f.get("Wall_Blue"), 0);
        // The two keys that were set. Reading NeverSet added nothing, and setting a flag to 0 kept
        // its entry.
        EXPECT_EQ(store_->All().size(), 2u);
    }
    // All families share the store's one namespace.
    PrefKeys::SetSectionKey("Shared", 1);
    EXPECT_EQ(PrefKeys::GetFishKey("Shared"), 1);
}

TEST_F(PrefKeysTest, WithoutAStoreGettersGiveDefaultsAndSettersAreDropped) {
    PreferenceStore::SetCurrent(nullptr);
    PrefKeys::Cash(5.0f);
    PrefKeys::SetFishKey("Goldfish", 1);
    EXPECT_EQ(PrefKeys::Cash(), 1000.0f);
    EXPECT_EQ(PrefKeys::GetFishKey("Goldfish"), 0);
    // The store object is still open, just no longer current, so this shows that the writes were
    // dropped and did not reach it by another way.
    EXPECT_TRUE(store_->All().empty());
}

}  // namespace
