/*
 * Checks how scene, template and asset JSON under a content root turns into live objects: field
 * values, references, template instances with overrides, cloning, error reports and scene
 * switches. A few small component and asset types are registered for reflection so that JSON can
 * name them, set their fields and call their operations. Awake on the probe type and OnDestroy on
 * the target type append to one shared list, which shows what woke or died and in what order.
 * Tests write their JSON files first, then call a World's SceneManager or the content checker, and
 * then inspect the objects or the reported errors. AssetDatabase is a single shared instance, so
 * the fixture points it at a scratch folder and back again afterwards.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/events/CallbackList.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"

using namespace engine;
using namespace engine::scene;
namespace fs = std::filesystem;

namespace {
enum class ScnKind { Cat, Dog, Fish };
}  // namespace
// Pairs each value with the name used for it in JSON, so "Dog" loads as ScnKind::Dog and a name
// outside this list is reported as an unknown value.
PETSHOP_ENUM(ScnKind, {0, "Cat"}, {1, "Dog"}, {2, "Fish"});

namespace {

// Points at the running fixture's awakes list and is null outside a test, which is why the hooks
// below check it before they write.
std::vector<std::string>* g_awakes = nullptr;

struct ScnItem : Asset {
    float price = 0.0f;
    std::string title;
};
// Only names listed here can be set from JSON. Any other key under "fields" is reported as an
// unknown field, as "titel" is in the ValidateAll test.
PETSHOP_REFLECT(ScnItem) {
    t.Field("price", &ScnItem::price);
    t.Field("title", &ScnItem::title);
}

struct ScnTarget : Behaviour {
    int hits = 0;
    void Hit() { ++hits; }
    void OnDestroy() override {
        // A fixed word and not a label, so tests can count destroyed targets and see where they
        // fall among the wake-ups, but not which target it was.
        if (g_awakes) g_awakes->push_back("gone");
    }
};
PETSHOP_REFLECT(ScnTarget) {
    t.Field("hits", &ScnTarget::hits);
    // Registering the method as an operation is what lets a callback entry in JSON reach it
    // through "operation": "Hit".
    t.Op("Hit", &ScnTarget::Hit);
}

// A second type with a field named like ScnProbe's, for overrides that set both.
struct ScnCounter : Behaviour {
    int count = 0;
};
PETSHOP_REFLECT(ScnCounter) { t.Field("count", &ScnCounter::count); }

// Has a field for each kind of value the loader is tested with: numbers, text, an enumeration, a
// vector, object and component references, a callback list, a list of references, a shared asset
// and a template.
struct ScnProbe : Behaviour {
    int count = 0;
    float speed = 0.0f;
    std::string label;
    ScnKind kind = ScnKind::Cat;
    glm::vec3 offset{0.0f};
    Ref<GameObject> target;
    Ref<ScnTarget> targetComp;
    CallbackList onUse;
    std::vector<Ref<GameObject>> list;
    std::shared_ptr<ScnItem> item;
    std::shared_ptr<Prefab> spawn;

    // These two record what Awake saw. They are not registered below, so content cannot set them.
    bool targetSetAtAwake = false;
    glm::vec3 positionAtAwake{0.0f};
    void Awake() override {
        // Turns true only if the reference already points at an object when Awake runs, which
        // shows whether wiring came first.
        targetSetAtAwake = static_cast<bool>(target);
        positionAtAwake = transform()->position();
        if (g_awakes) g_awakes->push_back(label);
    }
    // Calls every entry wired into onUse, so tests can see which targets a loaded or cloned
    // callback list really reaches.
    void Use() { onUse.Invoke(); }
};
PETSHOP_REFLECT(ScnProbe) {
    t.Field("count", &ScnProbe::count);
    t.Field("speed", &ScnProbe::speed);
    t.Field("label", &ScnProbe::label);
    t.Field("kind", &ScnProbe::kind);
    t.Field("offset", &ScnProbe::offset);
    t.Field("target", &ScnProbe::target);
    t.Field("targetComp", &ScnProbe::targetComp);
    t.Field("onUse", &ScnProbe::onUse);
    t.Field("list", &ScnProbe::list);
    t.Field("item", &ScnProbe::item);
    t.Field("spawn", &ScnProbe::spawn);
    t.Op("Use", &ScnProbe::Use);
}

// Loads another scene from inside its own update, as a reload button would.
struct ScnReloader : Behaviour {
    std::string scene;
    int loads = 0;
    void Update() override {
        // An empty name means there is nothing to load. Since the name is cleared after the load,
        // a later Update would do nothing.
        if (scene.empty()) return;
        world()->GetSystem<SceneManager>().LoadScene(scene);
        scene.clear();  // still running: the old scene must outlive this frame's updates
        ++loads;
    }
};
PETSHOP_REFLECT(ScnReloader) { t.Field("scene", &ScnReloader::scene); }

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        g_awakes = &awakes;
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        root = fs::temp_directory_path() /
               ("petshop_scene_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process that had the same id would otherwise add files to
        // this test.
        fs::remove_all(root);
        fs::create_directories(root);
        AssetDatabase::Get().SetContentRoot(root);
    }
    void TearDown() override {
        // The list dies with the fixture, so the hooks must stop pointing at it first.
        g_awakes = nullptr;
        // Puts the shared database back on the source tree's content for other tests in the same
        // process.
        AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
        fs::remove_all(root);
    }
    // path relative to the content root, e.g. "scenes/Main.json"
    void Write(const std::string& path, const std::string& text) {
        // Allows paths with folders in them, and brings back the root itself after a test has
        // removed it.
        fs::create_directories((root / path).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the text is in the
        // file before any load reads it.
        std::ofstream(root / path) << text;
    }
    // Turns errors into plain text so that whole lists can be compared, including place, wording
    // and order.
    static std::vector<std::string> Strings(const std::vector<ContentError>& errors) {
        std::vector<std::string> out;
        for (auto& e : errors) out.push_back(e.ToString());
        return out;
    }
    // The name may also be a path through several levels, such as "Lamp_0/Glow".
    static GameObject* Child(GameObject* g, const std::string& name) { return FindByPath(g, name); }

    fs::path root;
    std::vector<std::string> awakes;
};

// The "type" key picks the reflected asset type, and "fields" holds the values under their
// registered names.
const char* kBoneAsset = R"({"type": "ScnItem", "fields": {"price": 4.5, "title": "Bone"}})";

}  // namespace

TEST_F(SceneTest, LoadsObjectsAndFieldsAndWakesOnlyOnceTheFileIsWired) {
    Write("assets/items/Bone.json", kBoneAsset);
    Write("templates/Crate.json", R"({"root": {"name": "Crate"}})");
    // The manager comes first and refers to the door, which is only defined later. The loader
    // therefore cannot resolve references while it reads the objects one after another.
    Write("scenes/Main.json", R"({"name": "Main", "objects": [
      {"id": "mgr", "name": "Manager", "position": [1, 2, 3], "rotation": [0, 90, 0], "tag": "GameController",
       "layer": 5,
       "components": [{"type": "ScnProbe", "count": 7, "speed": 2.5, "label": "mgr", "kind": "Dog",
                       "offset": [1, 0, -1], "target": {"ref": "door"},
                       "targetComp": {"ref": "door", "component": "ScnTarget"},
                       "onUse": [{"target": {"ref": "door"}, "component": "ScnTarget", "operation": "Hit"}],
                       "list": [{"ref": "door"}, {"ref": "mgr"}],
                       "item": {"asset": "items/Bone"}, "spawn": {"template": "Crate"}}],
       "children": [{"name": "Hidden", "active": false, "components": [{"type": "ScnProbe", "label": "hidden"}]}]},
      {"id": "door", "name": "Door", "components": [{"type": "ScnTarget"}, {"type": "ScnProbe", "label": "door"}]}
    ]})");
    World w;
    auto& sm = w.GetSystem<SceneManager>();
    ASSERT_NE(sm.LoadScene("Main"), -1);
    // The message after << is evaluated only when the check fails. The list is not empty then, so
    // front() is valid.
    EXPECT_TRUE(sm.LastErrors().empty()) << Strings(sm.LastErrors()).front();
    EXPECT_EQ(sm.ActiveSceneName(), "Main");

    GameObject* mgr = w.Find("Manager");
    GameObject* door = w.Find("Door");
    // Fatal, because both pointers are dereferenced from here on.
    ASSERT_TRUE(mgr && door);
    EXPECT_EQ(mgr->tag, "GameController");
    EXPECT_EQ(mgr->layer, 5);
    EXPECT_EQ(mgr->transform()->position(), glm::vec3(1, 2, 3));
    // The file gives degrees. The angle is compared with a tolerance because it is converted to a
    // rotation and back.
    EXPECT_NEAR(mgr->transform()->eulerAngles().y, 90.0f, 1e-3f);
    GameObject* hidden = Child(mgr, "Hidden");
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->activeSelf());

    auto* p = mgr->GetComponent<ScnProbe>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->count, 7);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->label, "mgr");
    EXPECT_EQ(p->kind, ScnKind::Dog);
    EXPECT_EQ(p->offset, glm::vec3(1, 0, -1));
    EXPECT_EQ(p->target.get(), door);
    EXPECT_EQ(p->targetComp.get(), door->GetComponent<ScnTarget>());
    // One list may hold a reference to a later object and one to the object that owns the list.
    EXPECT_EQ(p->list, (std::vector<Ref<GameObject>>{door, mgr}));
    ASSERT_TRUE(p->item);
    EXPECT_FLOAT_EQ(p->item->price, 4.5f);
    ASSERT_TRUE(p->spawn);
    // A template is known by its path below the templates folder, without the extension.
    EXPECT_EQ(p->spawn->path(), "Crate");

    EXPECT_TRUE(p->targetSetAtAwake) << "Awake ran before its forward reference was set";
    EXPECT_EQ(awakes, (std::vector<std::string>{"mgr", "door"})) << "file order, inactive objects asleep";
    // Runs the callback read from JSON, so the hit proves that target, component and operation
    // were all bound.
    p->Use();
    EXPECT_EQ(door->GetComponent<ScnTarget>()->hits, 1);
}

TEST_F(SceneTest, AnAssetReferencedTwiceIsOneSharedObject) {
    Write("assets/items/Bone.json", kBoneAsset);
    Write("scenes/Main.json", R"({"objects": [
      {"name": "A", "components": [{"type": "ScnProbe", "item": {"asset": "items/Bone"}}]},
      {"name": "B", "components": [{"type": "ScnProbe", "item": {"asset": "items/Bone"}}]}]})");
    World w;
    ASSERT_NE(w.GetSystem<SceneManager>().LoadScene("Main"), -1);
    auto a = w.Find("A")->GetComponent<ScnProbe>()->item;
    auto b = w.Find("B")->GetComponent<ScnProbe>()->item;
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    // Loading the asset directly gives the same object again, so a change made through one holder
    // is seen by all of them.
    EXPECT_EQ(a.get(), AssetDatabase::Get().Load<ScnItem>("items/Bone").get());
}

// Ids inside a template are local to each instance. The two shelves both use "self" and "slot",
// and each must find its own.
TEST_F(SceneTest, TemplateInstancesGetTheirOwnInternalReferences) {
    Write("templates/Shelf.json", R"({"root": {"id": "self", "name": "Shelf",
      "components": [{"type": "ScnProbe", "target": {"ref": "slot"}, "list": [{"ref": "self"}]}],
      "children": [{"id": "slot", "name": "Slot", "components": [{"type": "ScnTarget"}]}]}})");
    // In an override, an empty path means the instance's root, while "Slot" means the child of
    // that name. The scene's ids "a" and "b" name the roots of the two instances.
    Write("scenes/Main.json", R"({"objects": [
      {"template": "Shelf", "id": "a", "name": "ShelfA", "position": [4, 0, 0]},
      {"template": "Shelf", "id": "b", "name": "ShelfB",
       "overrides": [{"path": "", "component": "ScnProbe",
                      "fields": {"count": 5, "targetComp": {"ref": "a", "path": "Slot"}}},
                     {"path": "Slot", "active": false}]},
      {"name": "Watcher", "components": [{"type": "ScnProbe", "target": {"ref": "b"}}]}]})");
    World w;
    auto& sm = w.GetSystem<SceneManager>();
    ASSERT_NE(sm.LoadScene("Main"), -1);
    ASSERT_TRUE(sm.LastErrors().empty()) << Strings(sm.LastErrors()).front();
    GameObject* a = w.Find("ShelfA");
    GameObject* b = w.Find("ShelfB");
    ASSERT_TRUE(a && b);
    auto* pa = a->GetComponent<ScnProbe>();
    auto* pb = b->GetComponent<ScnProbe>();
    EXPECT_EQ(pa->target.get(), Child(a, "Slot"));
    EXPECT_EQ(pb->target.get(), Child(b, "Slot"));
    EXPECT_NE(pa->target.get(), pb->target.get());
    // The template lists itself through "self", which has to become the instance and not the
    // template or the other shelf.
    EXPECT_EQ(pa->list, (std::vector<Ref<GameObject>>{a}));
    EXPECT_EQ(pb->list, (std::vector<Ref<GameObject>>{b}));
    EXPECT_EQ(a->transform()->position(), glm::vec3(4, 0, 0));
    EXPECT_EQ(pa->count, 0) << "an override changes only its own instance";
    EXPECT_EQ(pb->count, 5);
    // Resolved in two steps: "a" is looked up among the scene's ids, then the path leads to its
    // Slot. The ScnTarget found there suits the field's type, although the reference names no
    // component.
    EXPECT_EQ(pb->targetComp.get(), Child(a, "Slot")->GetComponent<ScnTarget>()) << "override refs use the scene's ids";
    EXPECT_TRUE(Child(a, "Slot")->activeSelf());
    EXPECT_FALSE(Child(b, "Slot")->activeSelf());
    // From outside, the instance goes by the scene's id "b", even though its own template calls
    // the same object "self".
    EXPECT_EQ(w.Find("Watcher")->GetComponent<ScnProbe>()->target.get(), b);
}

TEST_F(SceneTest, InstantiatePlacesNestedTemplatesBeforeTheyWake) {
    // Leaves out the root's name on purpose of the naming check below, where the instance turns
    // out to be called "Shelf".
    Write("templates/Shelf.json", R"({"root": {"components": [{"type": "ScnProbe", "label": "shelf",
      "target": {"ref": "slot"}}], "children": [{"id": "slot", "name": "Slot"}]}})");
    Write("templates/shop/Aisle.json", R"({"root": {"name": "Aisle",
      "components": [{"type": "ScnProbe", "label": "aisle", "list": [{"ref": "s1"}, {"ref": "s2"}]}],
      "children": [{"template": "Shelf", "id": "s1"}, {"template": "Shelf", "id": "s2", "position": [0, 0, 2]}]}})");
    World w;
    auto& sm = w.GetSystem<SceneManager>();
    // glm takes w first, so this quaternion is the identity and leaves the children's offsets
    // unturned.
    GameObject* aisle = sm.Instantiate("shop/Aisle", glm::vec3(10, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(aisle);
    EXPECT_TRUE(sm.LastErrors().empty());
    auto* p = aisle->GetComponent<ScnProbe>();
    EXPECT_EQ(p->positionAtAwake, glm::vec3(10, 0, 0)) << "placed before Awake";
    // Fatal, because the next lines read entries 0 and 1.
    ASSERT_EQ(p->list.size(), 2u);
    GameObject* s1 = p->list[0].get();
    GameObject* s2 = p->list[1].get();
    ASSERT_TRUE(s1 && s2);
    EXPECT_EQ(s1->name, "Shelf") << "an unnamed template root is named after its file";
    EXPECT_EQ(s1->transform()->parent(), aisle->transform());
    // The aisle stands at (10, 0, 0) and the second shelf has a local offset of (0, 0, 2), which
    // adds up to (10, 0, 2).
    EXPECT_EQ(s2->transform()->position(), glm::vec3(10, 0, 2));
    EXPECT_EQ(s1->GetComponent<ScnProbe>()->target.get(), Child(s1, "Slot"));
    EXPECT_EQ(s2->GetComponent<ScnProbe>()->target.get(), Child(s2, "Slot"));
    // The parent wakes before the templates nested in it.
    EXPECT_EQ(awakes, (std::vector<std::string>{"aisle", "shelf", "shelf"}));

    // The other form takes a loaded template and a parent. The new instance must have its own
    // nested shelves and not refer to those of the first.
    GameObject* again = sm.Instantiate(AssetDatabase::Get().LoadTemplate("shop/Aisle"), aisle->transform());
    ASSERT_TRUE(again);
    EXPECT_NE(again->GetComponent<ScnProbe>()->list[0].get(), s1);
    EXPECT_EQ(again->transform()->parent(), aisle->transform());
}

TEST_F(SceneTest, OverridesReachIntoNestedInstancesAndSetPosesAndSharedFields) {
    // The bulb carries two components that both have a field called count, each starting at 1.
    Write("templates/parts/Lamp.json", R"({"root": {"children": [{"name": "Bulb", "position": [0, 2.5, 0],
      "components": [{"type": "ScnProbe", "count": 1, "label": "bulb"}, {"type": "ScnCounter", "count": 1}]}]}})");
    // The room changes only its second lamp. Naming both component types in one override sets
    // count to 3 on each of them.
    Write("templates/Room.json", R"({"root": {"name": "Room", "children": [
      {"template": "parts/Lamp", "name": "Lamp_0", "position": [-2, 0, 0]},
      {"template": "parts/Lamp", "name": "Lamp_1", "position": [2, 0, 0], "overrides": [
        {"path": "Bulb", "position": [0, 2, 0], "component": ["ScnProbe", "ScnCounter"], "fields": {"count": 3}}]}]}})");
    // Overrides apply in the order they are listed. The first renames Bulb to Glow, so the second
    // has to use the new name in its path.
    Write("scenes/Main.json", R"({"objects": [{"template": "Room", "overrides": [
      {"path": "Lamp_0/Bulb", "name": "Glow", "rotation": [0, 90, 0], "scale": [2, 2, 2]},
      {"path": "Lamp_0/Glow", "component": "ScnProbe", "fields": {"label": "glow"}},
      {"path": "Lamp_1/Bulb", "active": false}]}]})");
    World w;
    auto& sm = w.GetSystem<SceneManager>();
    ASSERT_NE(sm.LoadScene("Main"), -1);
    ASSERT_TRUE(sm.LastErrors().empty()) << Strings(sm.LastErrors()).front();
    GameObject* room = w.Find("Room");
    ASSERT_TRUE(room);
    GameObject* glow = Child(room, "Lamp_0/Glow");
    GameObject* bulb1 = Child(room, "Lamp_1/Bulb");
    ASSERT_TRUE(glow && bulb1);
    EXPECT_FALSE(Child(room, "Lamp_0/Bulb")) << "renamed by the scene's override";
    // The lamp is at x = -2 and the bulb keeps the template's local height of 2.5, which gives
    // (-2, 2.5, 0). The override sets rotation and scale but no position.
    EXPECT_EQ(glow->transform()->position(), glm::vec3(-2, 2.5, 0)) << "the template's pose where not overridden";
    EXPECT_EQ(glow->transform()->localScale(), glm::vec3(2, 2, 2));
    // The dot product of two unit quaternions is 1 when they are equal, so one comparison covers
    // all four components.
    EXPECT_NEAR(glm::dot(glow->transform()->localRotation(), Transform::Euler({0, 90, 0})), 1.0f, 1e-6f);
    EXPECT_EQ(glow->GetComponent<ScnProbe>()->label, "glow");
    EXPECT_EQ(glow->GetComponent<ScnProbe>()->count, 1);
    EXPECT_EQ(glow->GetComponent<ScnCounter>()->count, 1);
    // Lamp_1 is at x = 2 and the room lowered its bulb to 2, which gives (2, 2, 0). The scene's
    // own override only switches the bulb off, so the room's pose and counts remain.
    EXPECT_EQ(bulb1->transform()->position(), glm::vec3(2, 2, 0));
    EXPECT_EQ(bulb1->GetComponent<ScnProbe>()->count, 3) << "one override sets both listed components";
    EXPECT_EQ(bulb1->GetComponent<ScnCounter>()->count, 3);
    EXPECT_EQ(bulb1->GetComponent<ScnProbe>()->label, "bulb");
    EXPECT_FALSE(bulb1->activeSelf());
}

TEST_F(SceneTest, CloneRemapsReferencesIntoTheCopyAndKeepsOutsideOnes) {
    Write("assets/items/Bone.json", kBoneAsset);
    // The content holds every direction of reference: from the root to its child, to an object
    // outside and to itself, and from the child to an object outside.
    Write("scenes/Main.json", R"({"objects": [
      {"id": "outside", "name": "Outside", "components": [{"type": "ScnTarget"}]},
      {"id": "orig", "name": "Original", "position": [1, 2, 3],
       "components": [{"type": "ScnProbe", "count": 3, "speed": 0.1, "label": "orig", "kind": "Fish",
                       "item": {"asset": "items/Bone"}, "target": {"ref": "part"},
                       "targetComp": {"ref": "part", "component": "ScnTarget"},
                       "onUse": [{"target": {"ref": "part"}, "operation": "Hit"},
                                 {"target": {"ref": "outside"}, "operation": "Hit"}],
                       "list": [{"ref": "part"}, {"ref": "outside"}, {"ref": "orig"}]}],
       "children": [{"id": "part", "name": "Part", "components": [{"type": "ScnTarget"},
                     {"type": "ScnProbe", "label": "part", "target": {"ref": "outside"},
                      "targetComp": {"ref": "outside"}}]}]}]})");
    World w;
    auto& sm = w.GetSystem<SceneManager>();
    ASSERT_NE(sm.LoadScene("Main"), -1);
    GameObject* outside = w.Find("Outside");
    GameObject* orig = w.Find("Original");
    GameObject* origPart = Child(orig, "Part");
    // Forgets the wake-ups of the scene load, so that the check below sees only those of the copy.
    awakes.clear();

    GameObject* copy = sm.Clone(orig);
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, orig);
    GameObject* part = Child(copy, "Part");
    ASSERT_TRUE(part);
    ASSERT_NE(part, origPart);
    EXPECT_EQ(copy->transform()->position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(awakes, (std::vector<std::string>{"orig", "part"})) << "the copy wakes like a new instance";

    auto* p = copy->GetComponent<ScnProbe>();
    EXPECT_EQ(p->count, 3);
    // Compared exactly, since a copied float must not lose anything on the way.
    EXPECT_EQ(p->speed, 0.1f);
    EXPECT_EQ(p->label, "orig");
    EXPECT_EQ(p->kind, ScnKind::Fish);
    EXPECT_EQ(p->item.get(), orig->GetComponent<ScnProbe>()->item.get()) << "assets are shared";
    EXPECT_EQ(p->target.get(), part);
    EXPECT_EQ(p->targetComp.get(), part->GetComponent<ScnTarget>());
    // Part and the object itself are replaced by their copies, while Outside lies beyond the
    // cloned tree and stays the same object.
    EXPECT_EQ(p->list, (std::vector<Ref<GameObject>>{part, outside, copy}));
    auto* pp = part->GetComponent<ScnProbe>();
    EXPECT_EQ(pp->target.get(), outside);
    EXPECT_EQ(pp->targetComp.get(), outside->GetComponent<ScnTarget>());

    // The callback list has two entries, so one call has to hit the copied part and the outside
    // object once each.
    p->Use();
    EXPECT_EQ(part->GetComponent<ScnTarget>()->hits, 1) << "callback target inside the copy is remapped";
    EXPECT_EQ(outside->GetComponent<ScnTarget>()->hits, 1) << "callback target outside is kept";
    // If the copy still pointed at the original part, the hit would have landed here.
    EXPECT_EQ(origPart->GetComponent<ScnTarget>()->hits, 0);
    EXPECT_EQ(orig->GetComponent<ScnProbe>()->target.get(), origPart) << "the original is untouched";
}

// One row per fault: the files to write, whether LoadScene should still succeed, and the complete
// list of messages in order.
struct ErrorCase {
    const char* name;
    std::map<std::string, std::string> files;  // the scene is scenes/S.json
    bool loads;
    std::vector<std::string> expected;
};

TEST_F(SceneTest, ContentErrorsNameFilePlaceAndFault) {
    // Messages name files as paths under "content/", although the actual root is a scratch folder.
    const std::string s = "content/scenes/S.json: ";
    // Faults inside a scene are reported and the rest still loads; only a scene file that is
    // missing or is not valid JSON makes the load fail. Order matters too: in the override case,
    // bad paths, components and keys come before the bad field of override 1. Line and column
    // count from 1, so in the third line of the invalid JSON, column 18 is the closing brace after
    // the comma.
    const std::vector<ErrorCase> cases = {
        {"unknown component type",
         {{"scenes/S.json", R"({"objects": [{"name": "A"},
            {"name": "B", "components": [{"type": "ScnTarget"}, {"type": "Nope"}]}]})"}},
         true,
         {s + "objects[1].components[1]: unknown component type \"Nope\""}},
        {"unknown field",
         {{"scenes/S.json", R"({"objects": [{"components": [{"type": "ScnProbe", "sped": 1}]}]})"}},
         true,
         {s + "objects[0].components[0].sped: unknown field \"sped\" of ScnProbe"}},
        {"wrong value type",
         {{"scenes/S.json",
           R"({"objects": [{"children": [{"components": [{"type": "ScnProbe", "speed": "fast"}]}]}]})"}},
         true,
         {s + "objects[0].children[0].components[0].speed: expected a number, got a string"}},
        {"unknown enumeration value",
         {{"scenes/S.json", R"({"objects": [{"components": [{"type": "ScnProbe", "kind": "Horse"}]}]})"}},
         true,
         {s + "objects[0].components[0].kind: unknown value \"Horse\""}},
        {"reference to nothing",
         {{"scenes/S.json", R"({"objects": [{"id": "a", "components": [{"type": "ScnProbe",
            "target": {"ref": "ghost"}, "list": [{"ref": "a"}, {"ref": "ghost"}],
            "targetComp": {"ref": "a", "component": "ScnTarget"}}]}]})"}},
         true,
         {s + "objects[0].components[0].target: reference to nothing: {\"ref\":\"ghost\"} (no object with id \"ghost\")",
          s + "objects[0].components[0].list[1]: reference to nothing: {\"ref\":\"ghost\"} (no object with id \"ghost\")",
          s + "objects[0].components[0].targetComp: reference to nothing: {\"ref\":\"a\",\"component\":\"ScnTarget\"} "
              "(\"a\" has no ScnTarget)"}},
        {"missing asset, and a fault inside an asset named after the asset's file",
         {{"assets/Bad.json", R"({"type": "ScnItem", "fields": {"price": "cheap"}})"},
          {"scenes/S.json", R"({"objects": [{"components": [{"type": "ScnProbe", "item": {"asset": "Gone"}},
            {"type": "ScnProbe", "item": {"asset": "Bad"}}]}]})"}},
         true,
         {s + "objects[0].components[0].item: reference to no asset: {\"asset\":\"Gone\"} (no file content/assets/Gone.json)",
          "content/assets/Bad.json: fields.price: expected a number, got a string"}},
        {"missing template",
         {{"scenes/S.json", R"({"objects": [{"template": "Nope", "name": "X"}]})"}},
         true,
         {s + "objects[0].template: no template \"Nope\" (content/templates/Nope.json)"}},
        {"instance override naming a missing child or field",
         {{"templates/parts/Lamp.json", R"({"root": {"children": [{"name": "Bulb", "components": [{"type": "ScnProbe"}]}]}})"},
          {"scenes/S.json", R"({"objects": [{"template": "parts/Lamp", "overrides": [
            {"path": "Bulb/Filament", "active": false},
            {"path": "Bulb", "component": "ScnProbe", "fields": {"cont": 2}},
            {"path": "Bulb", "component": ["ScnProbe", "ScnTarget"], "fields": {"count": 2}},
            {"path": "Bulb", "positon": [0, 1, 0]}]}]})"}},
         true,
         {s + "objects[0].overrides[0].path: no object \"Bulb/Filament\" in template \"parts/Lamp\"",
          s + "objects[0].overrides[2].component[1]: no ScnTarget on \"Bulb\" in template \"parts/Lamp\"",
          s + "objects[0].overrides[3].positon: unknown key \"positon\"",
          s + "objects[0].overrides[1].fields.cont: unknown field \"cont\" of ScnProbe"}},
        {"template cycle",
         {{"templates/A.json", R"({"root": {"name": "A", "children": [{"template": "B"}]}})"},
          {"templates/B.json", R"({"root": {"children": [{"name": "Deep", "children": [{"template": "A"}]}]}})"},
          {"scenes/S.json", R"({"objects": [{"template": "A"}]})"}},
         true,
         {"content/templates/B.json: root.children[0].children[0]: template cycle: A -> B -> A"}},
        {"invalid JSON",
         {{"scenes/S.json", "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}"}},
         false,
         {s + "line 3, column 18: invalid JSON: syntax error while parsing object key - unexpected '}'; expected "
              "string literal"}},
        {"no such scene", {}, false, {s + "file not found"}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's files, so a template or asset from one case cannot be found
        // in the next. Write creates the folders again as needed.
        fs::remove_all(root);
        for (auto& [path, text] : c.files) Write(path, text);
        // Keeps content loaded for an earlier row from standing in for a file that has been
        // replaced or removed.
        AssetDatabase::Get().Clear();
        // A new world for each row also means a new SceneManager, with no errors left over from
        // the row before.
        World w;
        auto& sm = w.GetSystem<SceneManager>();
        EXPECT_EQ(sm.LoadScene("S") != -1, c.loads);
        // The whole list is compared, so an extra message fails the row just as a missing one
        // does.
        EXPECT_EQ(Strings(sm.LastErrors()), c.expected);
    }
}

TEST_F(SceneTest, ValidateAllChecksEveryFileWithoutWakingAnything) {
    // A file without faults, which must add nothing to the result.
    Write("scenes/Good.json", R"({"objects": [{"components": [{"type": "ScnProbe", "label": "good"}]}]})");
    // A whole number far outside an int (6e50) is as wrong as a fraction, and converting it is undefined.
    Write("scenes/Bad.json", R"({"objects": [{"components": [{"type": "ScnProbe", "count": 1.5}]},
                                             {"components": [{"type": "ScnProbe", "count": 6e50}]}]})");
    Write("templates/T.json", R"({"root": {"components": [{"type": "Missing"}]}})");
    Write("assets/I.json", R"({"type": "ScnItem", "fields": {"titel": "x"}})");
    World w;
    // Present only to show that checking content neither adds to a live world nor removes anything
    // from it.
    GameObject* live = w.CreateObject("Live");
    std::size_t before = w.objects().size();
    // Errors come grouped as scenes, then templates, then assets, and one faulty file does not
    // keep the others from being checked.
    EXPECT_EQ(Strings(ValidateAll()),
              (std::vector<std::string>{
                  "content/scenes/Bad.json: objects[0].components[0].count: expected an integer, got a number",
                  "content/scenes/Bad.json: objects[1].components[0].count: expected an integer, got a number",
                  "content/templates/T.json: root.components[0]: unknown component type \"Missing\"",
                  "content/assets/I.json: fields.titel: unknown field \"titel\" of ScnItem"}));
    EXPECT_TRUE(awakes.empty()) << "content checks must not run game code";
    EXPECT_EQ(w.objects().size(), before);
    EXPECT_EQ(w.Find("Live"), live);
}

TEST_F(SceneTest, LoadSceneAsyncHoldsAtNinetyPercentUntilActivationIsAllowed) {
    Write("scenes/Old.json", R"({"objects": [{"name": "OldThing", "components": [{"type": "ScnTarget"}]}]})");
    Write("scenes/New.json", R"({"objects": [{"name": "NewThing", "components": [{"type": "ScnProbe", "label": "new"}]}]})");
    World w;
    auto& sm = w.GetSystem<SceneManager>();
    sm.deterministic = true;
    ASSERT_NE(sm.LoadScene("Old"), -1);
    // A Ref turns false once its object is destroyed, whereas a plain pointer would be left
    // dangling for the checks after the switch.
    Ref<GameObject> old = w.Find("OldThing");
    Ref<GameObject> keeper = w.CreateObject("Keeper");
    w.DontDestroyOnLoad(keeper.get());

    AsyncOperation* op = sm.LoadSceneAsync("New");
    ASSERT_TRUE(op);
    // Has to be set before the first step, or the new scene could become active during it.
    op->allowSceneActivation = false;
    EXPECT_LT(op->progress, 0.9f);
    // Stepping several frames shows that the load waits at 0.9 for as long as activation is
    // refused, and does not finish later by itself.
    for (int frame = 0; frame < 5; ++frame) {
        w.Step(1.0f / 60);
        EXPECT_FLOAT_EQ(op->progress, 0.9f);
        EXPECT_FALSE(op->isDone);
    }
    EXPECT_TRUE(old) << "held back: the old scene stays";
    EXPECT_EQ(w.Find("NewThing"), nullptr);
    EXPECT_TRUE(awakes.empty());
    EXPECT_EQ(sm.ActiveSceneName(), "Old");

    op->allowSceneActivation = true;
    // A single step after permission is enough to swap the scenes and finish the operation.
    w.Step(1.0f / 60);
    EXPECT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_FALSE(old) << "the old scene's objects are destroyed";
    EXPECT_TRUE(keeper) << "DontDestroyOnLoad objects survive";
    EXPECT_NE(w.Find("NewThing"), nullptr);
    EXPECT_EQ(awakes, (std::vector<std::string>{"gone", "new"})) << "old scene out before the new one wakes";
    EXPECT_EQ(sm.ActiveSceneName(), "New");
}

TEST_F(SceneTest, LoadSceneReplacesTheSceneEvenFromAnUpdateAndAFailedLoadKeepsIt) {
    // Reloader has a target on either side of the component that switches scenes, and there are
    // objects before and after it. Each of them must be destroyed properly although the switch
    // starts in the middle of the updates.
    Write("scenes/One.json", R"({"objects": [{"name": "A", "components": [{"type": "ScnTarget"}]},
      {"name": "Reloader", "components": [{"type": "ScnTarget"}, {"type": "ScnReloader", "scene": "Two"},
                                          {"type": "ScnTarget"}]},
      {"name": "B", "components": [{"type": "ScnTarget"}]}]})");
    Write("scenes/Two.json", R"({"objects": [{"name": "Fresh", "components": [{"type": "ScnProbe", "label": "two"}]}]})");
    World w;
    auto& sm = w.GetSystem<SceneManager>();
    ASSERT_NE(sm.LoadScene("One"), -1);
    Ref<GameObject> a = w.Find("A");
    // A failed load returns -1 and leaves both the objects and the active scene name as they were.
    EXPECT_EQ(sm.LoadScene("Missing"), -1);
    EXPECT_TRUE(a);
    EXPECT_EQ(sm.ActiveSceneName(), "One");

    w.Step(1.0f / 60);  // the reloader switches scenes mid-update
    EXPECT_FALSE(a);
    EXPECT_EQ(w.Find("Reloader"), nullptr);
    EXPECT_NE(w.Find("Fresh"), nullptr);
    EXPECT_EQ(sm.ActiveSceneName(), "Two");
    // A has one target, Reloader two and B one, which makes four destroyed before the new scene's
    // probe wakes.
    EXPECT_EQ(awakes, (std::vector<std::string>{"gone", "gone", "gone", "gone", "two"}));
    // Only Fresh is left, so nothing from the old scene lingers after the step.
    EXPECT_EQ(w.objects().size(), 1u);
}

TEST_F(SceneTest, LoadAllTemplatesReturnsAFolderSortedByName) {
    // Written out of alphabetical order, so the sorted result cannot come from the order of
    // creation.
    for (const char* n : {"Zed", "Amy", "Bob"}) Write(std::string("templates/customers/") + n + ".json", R"({"root": {}})");
    // Would sort ahead of Amy if templates from other folders were included.
    Write("templates/other/Amber.json", R"({"root": {}})");
    World w;
    auto all = w.GetSystem<SceneManager>().LoadAllTemplates("customers");
    std::vector<std::string> paths;
    for (auto& p : all) paths.push_back(p->path());
    EXPECT_EQ(paths, (std::vector<std::string>{"customers/Amy", "customers/Bob", "customers/Zed"}));
    ASSERT_EQ(all.size(), 3u);
    // The folder listing gives the same shared template as a direct load, not a second copy.
    EXPECT_EQ(all[1].get(), AssetDatabase::Get().LoadTemplate("customers/Bob").get());
    // The root in the file has no name, so the template takes the file's name without the folder.
    EXPECT_EQ(all[1]->Name(), "Bob");
}
