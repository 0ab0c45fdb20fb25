// Content that leaves a required reference unconnected is refused at the start-up check, naming the
// file, the object, the component and the field.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"

namespace fs = std::filesystem;
using engine::scene::AssetDatabase;

namespace {

// `target` is needed to work at all; `hint` may stay empty.
class ReqNeedy : public engine::Behaviour {
public:
    // Registered as Required below, so a scene that omits it, sets it to null or places a template
    // without connecting it gets one error that names this field.
    engine::Ref<engine::GameObject> target;
    // Registered without Required: the second case leaves both fields out and still expects a
    // single error, for target.
    engine::Ref<engine::GameObject> hint;
};
// Inherits the requirement; the message names the type on the object.
class ReqNeedier : public ReqNeedy {};
// Needs at least one stop, each connected, and a route name of its own check's liking.
class ReqRoute : public engine::Behaviour {
public:
    // A required list can fail in two ways: with no entries the list itself is named, and a null
    // entry is named by its index, as in stops[1].
    std::vector<engine::Ref<engine::GameObject>> stops;
    // The default passes the type's own check, so the cases that leave route out can only fail
    // over their stops.
    std::string route = "ok";
};

}  // namespace

PETSHOP_REFLECT(ReqNeedy) {
    t.Field("target", &ReqNeedy::target).Required();
    t.Field("hint", &ReqNeedy::hint);
}
// Base brings in the fields of ReqNeedy with their Required mark, while the error still carries
// the registered type of the component: ReqNeedier.target, not ReqNeedy.target.
PETSHOP_REFLECT(ReqNeedier) { t.Base<ReqNeedy>(); }
PETSHOP_REFLECT(ReqRoute) {
    t.Field("stops", &ReqRoute::stops).Required();
    t.Field("route", &ReqRoute::route);
    // An empty string means the check accepts the component. Other text becomes the error after
    // the object and type, with no field name: route "x" is reported as ReqRoute: no route "x".
    t.Check([](const ReqRoute& r) { return r.route == "ok" ? std::string() : "no route \"" + r.route + "\""; });
}

namespace {

class RequiredReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        // ValidateAll then sees just the files a test writes. The errors still start with
        // "content/", whatever the temporary directory is called.
        AssetDatabase::Get().SetContentRoot(tmp_.path());
    }
    // The database is one object for the whole process, so the root has to be put back before tmp_
    // is destroyed, or later tests would look in this test's directory.
    void TearDown() override { AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content"); }
    void Write(const std::string& path, const std::string& text) {
        fs::create_directories((tmp_.path() / path).parent_path());
        // The temporary stream truncates a file left by the previous case, and closes at the end
        // of this statement, so the text is written out before Check reads it.
        std::ofstream(tmp_.path() / path) << text;
    }
    // The errors come back as an ordered list, so comparing it with the expected one checks
    // number, order and wording together; an empty expected list means the content is accepted.
    static std::vector<std::string> Check() {
        std::vector<std::string> out;
        for (auto& e : engine::scene::ValidateAll()) out.push_back(e.ToString());
        return out;
    }
    TempDir tmp_{"petshop-required"};
};

TEST_F(RequiredReferenceTest, AnUnconnectedRequiredReferenceIsRefusedByName) {
    struct Case {
        const char* what;
        const char* scene;     // scenes/Main.json
        const char* tmpl;      // templates/parts/Part.json, or null
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"connected", R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "ReqNeedy", "target": {"ref": "a"}}]}]})",
         nullptr, {}},
        {"left empty, the optional one too",
         R"({"objects": [{"name": "Shop", "children": [{"name": "Till", "components": [{"type": "ReqNeedy"}]}]}]})",
         nullptr,
         {"content/scenes/Main.json: object \"Shop/Till\", ReqNeedy.target: required reference is not connected"}},
        {"set to null", R"({"objects": [{"name": "A", "components": [{"type": "ReqNeedier", "target": null}]}]})",
         nullptr,
         {"content/scenes/Main.json: object \"A\", ReqNeedier.target: required reference is not connected"}},
        // The template reaches out of itself: the scene that places it connects it.
        {"connected where the template is placed",
         R"({"objects": [{"id": "door", "name": "Door"},
                         {"template": "parts/Part", "overrides": [{"component": "ReqNeedy", "fields": {"target": {"ref": "door"}}}]}]})",
         R"({"root": {"name": "Part", "components": [{"type": "ReqNeedy"}]}})", {}},
        {"placed and not connected", R"({"objects": [{"template": "parts/Part"}]})",
         R"({"root": {"name": "Part", "components": [{"type": "ReqNeedy"}]}})",
         {"content/scenes/Main.json: object \"Part\", ReqNeedy.target: required reference is not connected"}},
        // Nothing places it, so the game makes it at run time exactly as written.
        {"a template made at run time", R"({"objects": []})",
         R"({"root": {"name": "Part", "children": [{"name": "Lid", "components": [{"type": "ReqNeedy"}]}]}})",
         {"content/templates/parts/Part.json: object \"Part/Lid\", ReqNeedy.target: required reference is not connected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A template left by an earlier case would be checked as well and could add its own error.
        // Removing a directory that is not there does no harm.
        fs::remove_all(tmp_.path() / "templates");
        Write("scenes/Main.json", c.scene);
        if (c.tmpl) Write("templates/parts/Part.json", c.tmpl);
        // The cases reuse the same paths, so the database has to forget the previous case's
        // content before the new files are checked.
        AssetDatabase::Get().Clear();
        EXPECT_EQ(Check(), c.errors);
    }
}

TEST_F(RequiredReferenceTest, ARequiredListNeedsAnEntryAndEveryEntryConnectedAndChecksHaveTheirSay) {
    struct Case {
        const char* what;
        const char* components;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"one stop", R"([{"type": "ReqRoute", "stops": [{"ref": "a"}]}])", {}},
        {"no stop", R"([{"type": "ReqRoute", "stops": []}])",
         {"content/scenes/Main.json: object \"A\", ReqRoute.stops: required list is empty"}},
        {"left out", R"([{"type": "ReqRoute"}])",
         {"content/scenes/Main.json: object \"A\", ReqRoute.stops: required list is empty"}},
        {"a gap", R"([{"type": "ReqRoute", "stops": [{"ref": "a"}, null]}])",
         {"content/scenes/Main.json: object \"A\", ReqRoute.stops[1]: required reference is not connected"}},
        {"the check refuses", R"([{"type": "ReqRoute", "stops": [{"ref": "a"}], "route": "x"}])",
         {"content/scenes/Main.json: object \"A\", ReqRoute: no route \"x\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases supply just the component array. The object around it has the id "a", so
        // {"ref": "a"} connects a stop to the object that carries the route.
        Write("scenes/Main.json", std::string(R"({"objects": [{"id": "a", "name": "A", "components": )") + c.components + "}]}");
        AssetDatabase::Get().Clear();
        EXPECT_EQ(Check(), c.errors);
    }
}

}  // namespace
