/*
 * Feeds ReadJson malformed, extreme and ordinary text and checks that a refusal comes back as an
 * empty result with a reason, not as a crash. Nesting depth is probed right at its limit; key
 * order and comment reading depend on the JSON type and flag the caller picks.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/core/JsonRead.h"

using engine::ReadJson;

TEST(JsonRead, RefusesWhatWouldCrashOrOverflow) {
    struct Case { std::string text; bool ok; };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string limit = std::string(engine::kMaxJsonDepth, '[') + std::string(engine::kMaxJsonDepth, ']');
    const Case cases[] = {
        {R"({"value": 1.5, "list": [1, 2]})", true},
        {limit, true},                         // as deep as allowed
        {"[" + limit + "]", false},            // one level deeper
        {deep, false},
        {R"({"value": 1e400})", false},        // no double holds it
        {R"({"value": -1e400})", false},
        {R"({"value": )", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto j = ReadJson(c.text, &why);
        EXPECT_EQ(j.has_value(), c.ok) << c.text.substr(0, 40);
        // The reason is filled exactly when the read fails, so a caller can go by either sign.
        EXPECT_EQ(why.empty(), c.ok) << c.text.substr(0, 40);
    }
}

TEST(JsonRead, KeepsOrderAndReadsCommentsOnlyWhenAsked) {
    const auto ordered = ReadJson<nlohmann::ordered_json>(R"({"b": 1, "a": 2})");
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->begin().key(), "b");
    EXPECT_FALSE(ReadJson("// note\n{}"));
    EXPECT_TRUE(ReadJson("// note\n{}", nullptr, true));
}
