// Amounts of money in whole cents: the rounding every bill, change and booking goes through.
#include <gtest/gtest.h>

#include <cmath>

#include "game/model/Money.h"

namespace {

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
    EXPECT_TRUE(std::isnan(Money::RoundToCents(NAN)));
    EXPECT_EQ(Money::F2(23.45f), "23.45");
    EXPECT_EQ(Money::F2(57.0f), "57.00");
    EXPECT_EQ(Money::F2(-0.001f), "0.00");
}

TEST(Money, AddRoundsTheDoubleSumOnce) {
    EXPECT_EQ(Money::Add(1000.0f, 23.45f), 1023.45f);
    EXPECT_EQ(Money::Add(23.45f, -0.45f), 23.0f);
    float total = 0.0f;
    for (int i = 0; i < 10000; ++i) total = Money::Add(total, 0.01f);
    EXPECT_EQ(total, 100.0f);
}

}  // namespace
