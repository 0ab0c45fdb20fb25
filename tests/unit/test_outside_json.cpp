// Content and control files go through the same JSON reader as saves: a number no double holds or
// nesting deep enough to overflow the stack is an error with its file named, never a crash.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/input/InputSettings.h"
#include "engine/scene/AssetDatabase.h"

namespace {

const std::string kDeep = std::string(100000, '[') + std::string(100000, ']');

TEST(OutsideJson, ContentThatCannotBeReadIsAnErrorWithItsPlace) {
    struct Case {
        const char* name;
        std::string text;
        std::string where;
        std::string message;  // part of it
    };
    const Case cases[] = {
        {"syntax", "{\n  \"fillSpeed\": ,\n}", "line 2, column 16", "invalid JSON: syntax error"},
        {"number no double holds", "{\"fillSpeed\": 1e400}", "", "invalid JSON: number overflow"},
        {"nested 100000 deep", "{\"objects\": " + kDeep + "}", "", "invalid JSON: nested deeper than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<engine::scene::ContentError> errors;
        EXPECT_FALSE(engine::scene::AssetDatabase::ParseJson(c.text, "content/scenes/Test.json", errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].file, "content/scenes/Test.json");
        EXPECT_EQ(errors[0].where, c.where);
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].message;
    }
    std::vector<engine::scene::ContentError> errors;
    EXPECT_TRUE(engine::scene::AssetDatabase::ParseJson("// authored\n{\"a\": 1}", "x.json", errors));  // comments stay allowed
    EXPECT_TRUE(errors.empty());
}

TEST(OutsideJson, ControlsFileThatCannotBeReadGivesTheDefaults) {
    TempDir tmp("petshop-controls");
    CapturedLog log;
    const auto file = tmp.path() / "input.json";
    for (const std::string& text : {std::string("{\"mouseSensitivity\": 1e400}"), "{\"buttons\": " + kDeep + "}"}) {
        std::ofstream(file, std::ios::trunc) << text;
        const engine::InputSettings settings = engine::InputSettings::LoadOrCreate(file);
        EXPECT_EQ(settings.ToJson(), engine::InputSettings::Defaults().ToJson());
    }
    EXPECT_EQ(log.Count({file.string(), "not valid JSON"}), 2);
}

}  // namespace
