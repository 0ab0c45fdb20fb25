// Money as the shop shows and keeps it, the stored amounts read back safely, and the HUD's money
// counters and flashes.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/storage/PreferenceStore.h"
#include "game/hud/CurrencyTweener.h"
#include "game/hud/UIManager.h"
#include "game/model/Money.h"
#include "game/model/PrefKeys.h"

using namespace engine;

namespace {

// An exact half goes to the even cent: 0.125 becomes 0.12, while 0.375 becomes 0.38.
TEST(Money, ShownWithADollarAndTwoDecimalsRoundedHalfToEven) {
    struct Case {
        double amount;
        const char* shown;
        float rounded;
    };
    const Case cases[] = {
        {1000, "$1000.00", 1000.0f},      {12.5, "$12.50", 12.5f},       {0.125, "$0.12", 0.12f},
        {0.375, "$0.38", 0.38f},          {1234567.0, "$1234567.00", 1234567.0f},
        {-0.0, "$0.00", 0.0f},            {0.004, "$0.00", 0.0f},        {16.49, "$16.49", 16.49f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(money::Format(static_cast<float>(c.amount)), c.shown);
        EXPECT_EQ(money::RoundCents(c.amount), c.rounded);
        // -0.0 == 0.0 is true, so the comparison above cannot tell them apart; the sign bit is
        // tested separately because a negative zero could print with a minus.
        EXPECT_FALSE(std::signbit(money::RoundCents(c.amount)));
    }
    // NaN has no integer value and converting it directly is undefined in C++, so it is settled as
    // 0 cents.
    EXPECT_EQ(money::ToCents(std::numeric_limits<double>::quiet_NaN()), 0);
}

class MoneyPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        store_ = std::make_unique<storage::PreferenceStore>(tmp_.path() / "prefs.db");
        storage::PreferenceStore::SetCurrent(store_.get());
    }
    void TearDown() override {
        // The world goes first, while the store is still current; the current pointer is then
        // cleared before the store it points at is freed.
        world_.reset();
        storage::PreferenceStore::SetCurrent(nullptr);
        store_.reset();
    }
    TempDir tmp_{"petshop-money"};
    std::unique_ptr<storage::PreferenceStore> store_;
    std::unique_ptr<World> world_;
};

TEST_F(MoneyPrefsTest, ABadStoredAmountIsLoggedAndReadAsItsDefault) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float cash;
        float readCash;
        bool logged;
    };
    // Zero is a legal balance and must not be mistaken for a bad one; negative, NaN and infinite
    // amounts read as 1000.
    const Case cases[] = {{std::nanf(""), 1000.0f, true}, {inf, 1000.0f, true}, {-inf, 1000.0f, true},
                          {-5.0f, 1000.0f, true},         {0.0f, 0.0f, false},  {12.34f, 12.34f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cash);
        CapturedLog log;
        store_->SetFloat("Cash", c.cash);
        EXPECT_EQ(PrefKeys::Cash(), c.readCash);
        // The second read must return the same value without adding another log line, which the
        // count below checks.
        EXPECT_EQ(PrefKeys::Cash(), c.readCash);
        EXPECT_EQ(log.Count({"prefs: Cash holds", "reading the default 1000 instead"}), c.logged ? 1 : 0)
            << "logged once, not at every read";
    }
    struct TokenCase {
        int tokens;
        int read;
        bool logged;
    };
    // -1 falls back to 2 tokens, whereas 0 is a real count and is read as it stands.
    for (const TokenCase& c : {TokenCase{-1, 2, true}, TokenCase{0, 0, false}, TokenCase{7, 7, false}}) {
        SCOPED_TRACE(c.tokens);
        CapturedLog log;
        store_->SetInt("ProfitToken", c.tokens);
        EXPECT_EQ(PrefKeys::ProfitToken(), c.read);
        EXPECT_EQ(log.Count({"prefs: ProfitToken holds", "reading the default 2 instead"}), c.logged ? 1 : 0);
    }
}

TEST_F(MoneyPrefsTest, TheHudRedrawsTheCountersAndFlashesGainsAndExcessChange) {
    Time::Reset();
    world_ = std::make_unique<World>();
    World::SetCurrent(world_.get());
    GameObject* hud = world_->CreateObject("hud");
    auto* ui = hud->AddComponent<UIManager>();
    auto text = [&](const char* name) {
        GameObject* go = world_->CreateObject(name);
        go->transform()->SetParent(hud->transform(), false);
        return go->AddComponent<ui::Text>();
    };
    ui->text_cash.Reset(text("cash"));
    ui->text_cashAdded.Reset(text("cash added"));
    ui->text_profitToken.Reset(text("tokens"));
    ui->text_profitTokenAdded.Reset(text("tokens added"));
    // Hidden beforehand, so that finding it active later proves the flash showed it.
    ui->text_cashAdded->gameObject()->SetActive(false);
    int flights = 0;
    // The address of the counter is the handler's key; the handler is removed at the end because
    // it refers to a local.
    CurrencyTweener::a_OnTweenCash.Add(&flights, [&flights] { ++flights; });

    PrefKeys::Cash(1000.0f);
    PrefKeys::ProfitToken(2);
    world_->Step(1.0f / 60);  // Start draws what is stored
    EXPECT_EQ(ui->text_cash->text, "$1000.00");
    EXPECT_EQ(ui->text_profitToken->text, "2");

    struct Flash {
        float value;
        bool excess;
        const char* shown;
        glm::vec4 color;
        int flights;
    };
    // The flight count is a running total: the gain sends one cash flight and the excess change
    // sends none, so it still reads 1 after the second flash.
    for (const Flash& f : {Flash{12.5f, false, "+$12.50", {0, 1, 0, 1}, 1}, Flash{0.25f, true, "-$0.25", {1, 0, 0, 1}, 1}}) {
        UIManager::a_OnShowCashAdded.Raise(f.value, f.excess);
        EXPECT_TRUE(ui->text_cashAdded->gameObject()->activeSelf());
        EXPECT_EQ(ui->text_cashAdded->text, f.shown);
        EXPECT_EQ(ui->text_cashAdded->color, f.color);
        EXPECT_EQ(flights, f.flights);
        for (int i = 0; i < 60; ++i) world_->Step(1.0f / 60);
    }
    // Hidden 2 s after the first of the two flashes: a later flash does not put the hide off.
    for (int i = 0; i < 2; ++i) world_->Step(1.0f / 60);
    // By now 60 + 60 + 2 = 122 steps have passed since the first flash, about 2.03 s, but just 62
    // steps, about 1.03 s, since the second.
    EXPECT_FALSE(ui->text_cashAdded->gameObject()->activeSelf());
    CurrencyTweener::a_OnTweenCash.Remove(&flights);
}

}  // namespace

// The till's form of the same rules.
TEST(Money, RoundsToCentsWithHalvesToEven) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {23.45f, 23.45f},   // 23.4500007... stays the float nearest 23.45
        {0.125f, 0.12f},    // an exact half goes to the even cent
        {0.375f, 0.38f},
        {-0.125f, -0.12f},
        {2.675f, 2.67f},    // the float is 2.67499995..., below the half
        {6.5500002f, 6.55f},
        {1000.0f, 1000.0f},
        {0.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(Money::RoundToCents(c.in), c.out) << c.in;
    // NaN passes through here, unlike money::ToCents, which turns it into 0.
    EXPECT_TRUE(std::isnan(Money::RoundToCents(NAN)));
    EXPECT_EQ(Money::F2(23.45f), "23.45");
    EXPECT_EQ(Money::F2(57.0f), "57.00");
    // -0.001 rounds to zero cents and is printed without a minus sign.
    EXPECT_EQ(Money::F2(-0.001f), "0.00");
}

TEST(Money, AddRoundsTheDoubleSumOnce) {
    EXPECT_EQ(Money::Add(1000.0f, 23.45f), 1023.45f);
    EXPECT_EQ(Money::Add(23.45f, -0.45f), 23.0f);
    float total = 0.0f;
    // Adding 0.01f ten thousand times in plain float drifts away from 100. Rounding each sum to
    // the cent drops the tiny error before the next addition, so the total comes out exact.
    for (int i = 0; i < 10000; ++i) total = Money::Add(total, 0.01f);
    EXPECT_EQ(total, 100.0f);
}
