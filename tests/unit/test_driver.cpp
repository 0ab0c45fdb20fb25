/*
 * Checks the automation command language from text to effect: a line goes into Driver::Execute,
 * and the tests compare the one-line reply, which begins with ok, fail or error, and the state
 * left behind. Small reflected components and statics serve as targets with known values. The
 * shared fixture gives the driver a host whose stepFrame advances the world and counts frames, so
 * commands that take time are measured in frames. Number formatting and selector parsing are also
 * tested directly, without a driver. The closing tests feed whole scripts through Run and check
 * where it stops and which status it returns.
 */
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "engine/automation/Driver.h"
#include "engine/automation/Format.h"
#include "engine/automation/Selector.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualButton.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

using namespace engine;
using engine::automation::Driver;
using engine::automation::DriverHost;
using engine::automation::KnownPref;

// Small reflected stand-ins for game components, named so they cannot clash with the game's.
enum class DrvItem { Cat_Food, Dog_Food };
// The strings are what the driver prints, filters on and accepts in set, so they are part of the
// expected replies.
PETSHOP_ENUM(DrvItem, {0, "Cat_Food"}, {1, "Dog_Food"});

// Has one field of each kind the driver must read and write: integer, float, string, enum, list,
// object reference and component reference. The defaults appear literally in expected replies, so
// changing one breaks those tests.
struct DrvShelf : Behaviour {
    int count = 1;
    float price = 23.45f;
    std::string label = "Shelf";
    DrvItem item = DrvItem::Cat_Food;
    std::vector<int> slots{1, 2, 3};
    Ref<GameObject> target;
    Ref<DrvShelf> next;
    // Returns the new total, so a single reply shows both the effect and the result: from count 1,
    // Add 2 answers 3.
    int Add(int n) { return count += n; }
};
PETSHOP_REFLECT(DrvShelf) {
    t.Field("count", &DrvShelf::count);
    t.Field("price", &DrvShelf::price);
    t.Field("label", &DrvShelf::label);
    // The reflected name differs from the member's name, and commands use the reflected one:
    // DrvShelf._type reads item.
    t.Field("_type", &DrvShelf::item);
    t.Field("slots", &DrvShelf::slots);
    t.Field("target", &DrvShelf::target);
    t.Field("next", &DrvShelf::next);
    t.Op("Add", &DrvShelf::Add);
}

struct DrvTicker : Behaviour {
    int updates = 0;
    void Update() override { ++updates; }
};
PETSHOP_REFLECT(DrvTicker) { t.Field("updates", &DrvTicker::updates); }

// Records what the virtual key "E" reads as in each frame.
struct DrvKeyProbe : Behaviour {
    std::vector<std::string> frames;
    // Pushes one entry per update, an empty string when the key is idle, so the position in frames
    // tells in which frame a state was seen. The words come in a set order: a first pressed frame
    // reads "down held ".
    void Update() override {
        std::string s;
        if (VirtualInput::GetButtonDown("E")) s += "down ";
        if (VirtualInput::GetButton("E")) s += "held ";
        if (VirtualInput::GetButtonUp("E")) s += "up ";
        frames.push_back(s);
    }
};
// Registered without fields because the tests read frames straight from the object and not through
// a command.
PETSHOP_REFLECT(DrvKeyProbe) {}

// A clickable the way UI buttons expose themselves: Click and IsInteractable.
struct DrvButton : Behaviour {
    bool interactable = true;
    int clicks = 0;
    void Click() { ++clicks; }
    // The click command respects this answer: when it is false, the reply is an error and clicks
    // stays unchanged.
    bool IsInteractable() { return interactable; }
};
PETSHOP_REFLECT(DrvButton) {
    t.Field("interactable", &DrvButton::interactable);
    t.Field("clicks", &DrvButton::clicks);
    t.Op("Click", &DrvButton::Click);
    t.Op("IsInteractable", &DrvButton::IsInteractable);
}

// Statics are addressed by type name with no instance in the world. Their values outlive a test,
// so SetUp puts cash back to 5. The two small floats have no exact binary form and show whether
// printing adds stray digits.
struct DrvGlobals {
    static inline int cash = 5;
    static inline float tiny = 1e-7f;
    static inline float tenth = 0.1f;
    static int Twice(int x) { return 2 * x; }
};
PETSHOP_REFLECT(DrvGlobals) {
    t.Static("cash", &DrvGlobals::cash);
    t.Static("tiny", &DrvGlobals::tiny);
    t.Static("tenth", &DrvGlobals::tenth);
    t.StaticOp("Twice", &DrvGlobals::Twice);
}

namespace {

namespace fs = std::filesystem;

// A scratch world: shelf A (active), shelf B (inactive), a ticker, a key probe, two buttons and a
// player rig; the host counts frames and keeps saves and preferences in a fresh folder.
class DriverTest : public ::testing::Test {
protected:
    // Static engine state is cleared first, then the store is made current, then the world is
    // filled. The order of creation counts: a selector without an index takes the first instance,
    // so DrvShelf means ShelfA and DrvShelf#1 means ShelfB.
    void SetUp() override {
        Time::Reset();
        VirtualInput::Reset();
        Application::quitRequested = false;
        DrvGlobals::cash = 5;
        ASSERT_FALSE(tmp.path().empty());
        dir = tmp.path();
        // The cache is static, so it is emptied here and again in TearDown to keep one test's
        // saves from reaching the next.
        storage::SaveStore::ClearCache();
        prefs = std::make_unique<storage::PreferenceStore>(dir / "prefs.db");
        storage::PreferenceStore::SetCurrent(prefs.get());

        GameObject* a = world.CreateObject("ShelfA");
        shelfA = a->AddComponent<DrvShelf>();
        GameObject* b = world.CreateObject("ShelfB");
        b->transform()->SetPosition({1.5f, 0, -2});
        shelfB = b->AddComponent<DrvShelf>();
        shelfB->count = 2;
        shelfB->label = "B";
        // An inactive shelf stays addressable: count, find and DrvShelf#1 still reach it, and
        // error replies speak of 2 live shelves.
        b->SetActive(false);
        // This is the third component added, which matches the enableOrder of 3 in the expected
        // reply to "get DrvTicker". Adding another component above it would shift that number.
        ticker = world.CreateObject("Clock")->AddComponent<DrvTicker>();
        probe = world.CreateObject("Probe")->AddComponent<DrvKeyProbe>();
        okButton = world.CreateObject("OkButton")->AddComponent<DrvButton>();
        offButton = world.CreateObject("OffButton")->AddComponent<DrvButton>();
        offButton->interactable = false;
        body = world.CreateObject("Player");
        // The camera is a child of the player, so the rig's turn and tilt live on two objects: yaw
        // is read from the body and pitch from the camera's local rotation.
        cam = world.CreateObject("Camera", body->transform());

        DriverHost host;
        host.world = &world;
        // The frame is counted before the hook runs, so onFrame sees the number of the frame that
        // has just finished. The hook is tested first because calling an empty std::function
        // throws.
        host.stepFrame = [this] {
            world.Step(1.0f / 60);
            ++frames;
            if (onFrame) onFrame();
        };
        host.dataDir = dir;
        host.saveFilePath = [this](const std::string& f) { return (dir / f).string(); };
        // These names decide which save files dump lists, even when no file exists yet. ShelfData
        // is never written by these tests and so shows up as null.
        host.saveFileNames = {"ShopLevel", "ShelfData"};
        // Gives a key its type and the value it reads as while nothing fitting is stored. Cash
        // answers 100 before any set, and refuses 2.5 because its kind is Int.
        host.knownPrefs = {{"Cash", KnownPref::Kind::Int, 100},
                           {"Volume", KnownPref::Kind::Float, 0.5},
                           {"PlayerName", KnownPref::Kind::String, "Bob"}};
        host.player = [this] { return body; };
        host.camera = [this] { return cam; };
        driver = std::make_unique<Driver>(std::move(host));
    }

    // The driver goes first because its host callbacks capture this fixture and point into its
    // world. The current store is unset before the store is freed, so no dangling pointer remains
    // published.
    void TearDown() override {
        driver.reset();
        storage::PreferenceStore::SetCurrent(nullptr);
        prefs.reset();
        storage::SaveStore::ClearCache();
        Application::quitRequested = false;
    }

    // Drops the stop flag, so a test can go on after an error reply. Tests that care about
    // stopping call Execute or the driver's own Run.
    std::string Run(const std::string& line) {
        bool stop = false;
        return driver->Execute(line, stop);
    }
    // Runs the commands and returns the replies.
    std::vector<std::string> Script(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (auto& l : lines) out.push_back(Run(l));
        return out;
    }

    TempDir tmp{"petshop-driver"};
    fs::path dir;
    std::unique_ptr<storage::PreferenceStore> prefs;
    World world;
    DrvShelf* shelfA = nullptr;
    DrvShelf* shelfB = nullptr;
    DrvTicker* ticker = nullptr;
    DrvKeyProbe* probe = nullptr;
    DrvButton* okButton = nullptr;
    DrvButton* offButton = nullptr;
    GameObject* body = nullptr;
    GameObject* cam = nullptr;
    int frames = 0;
    // Lets a test change the world from inside a command that runs frames, when the test body
    // itself has no control.
    std::function<void()> onFrame;
    std::unique_ptr<Driver> driver;
};

// With a start position of 0, rfind can match at the front alone, so it does not search the rest
// of the string.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The virtual keys and buttons of the default bindings, as the driver lists them.
const std::string kKnownKeys = "Cancel, ChangePlacement, Close, D, DebugOpenShop, E, LeaveCounter, Menu, MenuCancel, MenuDown, "
                                "MenuLeft, MenuNext, MenuNextTab, MenuPrevious, MenuPreviousTab, MenuRight, MenuSubmit, "
                                "MenuUp, Open, Place, RotateLeft, RotateRight, Run, Submit";

}  // namespace

// Floats and doubles each need their own shortest form. As a double, 0.1f is 0.10000000149011612,
// yet it must print as 0.1, while the double 1.0 / 3 needs sixteen digits. The integer 16777217 is
// 2^24 + 1, the first one a float cannot hold, so a detour through float would show as 16777216.
TEST(DriverFormat, NumbersPrintInShortestRoundTripForm) {
    using automation::FormatJson;
    using automation::Json;
    struct Case {
        Json value;
        const char* text;
    } cases[] = {
        {23.45f, "23.45"}, {0.1f, "0.1"},   {1e-7f, "1e-7"},      {0.1, "0.1"},         {3.0f, "3"},
        {-0.5f, "-0.5"},   {1e20f, "1e20"}, {16777217, "16777217"}, {1.0 / 3, "0.3333333333333333"},
        {Json::array({1.5f, "a b", nullptr, true}), "[1.5, \"a b\", null, true]"},
        {Json{{"k", 0.2f}}, "{\"k\": 0.2}"},
    };
    for (auto& c : cases) EXPECT_EQ(FormatJson(c.value), c.text);
}

TEST(DriverSelector, ParsesTargetsAndNamesWhatIsMalformed) {
    automation::Selector s;
    std::string err;
    // One selector exercises all the parts: a type name, two filters, an index and a dotted path.
    // The second filter's value holds a space and parentheses, which are plain text inside
    // brackets, while "Foo(" further down is refused. A number in the path stays a string here,
    // because the parser cannot know whether it meets a list.
    ASSERT_TRUE(ParseSelector("StoreItem[_type=Cat_Food][name=Crate (1)]#2.list.3.length", s, err)) << err;
    EXPECT_EQ(s.name, "StoreItem");
    ASSERT_EQ(s.filters.size(), 2u);
    EXPECT_EQ(s.filters[1].value, "Crate (1)");
    EXPECT_EQ(s.index, 2u);
    EXPECT_EQ(s.path, (std::vector<std::string>{"list", "3", "length"}));
    // A save target splits at the slash: the part after it becomes the key inside the file.
    ASSERT_TRUE(ParseSelector("save:ShelfData/Shelf_0", s, err));
    EXPECT_EQ(s.root, automation::Selector::Root::Save);
    EXPECT_EQ(s.key, "Shelf_0");

    struct Bad {
        const char* text;
        const char* problem;
    } bad[] = {{"Foo[", "missing ']'"}, {"Foo[x]", "needs field=value"}, {"Foo#", "'#' needs an index"},
               {"Foo..x", "bad path"},  {"3Foo", "expected a type name"}, {"pref:", "needs a key"},
               {"Foo#1#2", "more than one"}, {"player#1", "takes no filters"}, {"Foo(", "unexpected '('"}};
    for (auto& b : bad) {
        EXPECT_FALSE(ParseSelector(b.text, s, err)) << b.text;
        // Compares a fragment of the message, so the wording around it may change as long as the
        // problem is named.
        EXPECT_NE(err.find(b.problem), std::string::npos) << b.text << ": " << err;
    }
}

// The cases share one fixture and run in sequence, which works because a refused command leaves
// nothing behind. The checks after the loop confirm that for frames, keys, fields, statics,
// preferences and the player's position.
TEST_F(DriverTest, BadInputIsAnErrorThatNamesTheProblemAndChangesNothing) {
    struct Case {
        // A std::string and not a char pointer, because one case holds a NUL byte in the middle.
        // That case passes its length of 6, since the text would otherwise end at the NUL.
        std::string line;
        std::string reply;
    };
    // Nested far deeper than any value of the game: parsing it whole would overflow the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, so the line passes the bracket check and fails on depth. The reply
    // quotes the first 60 characters of the 200000 and then dots, which keeps it short.
    const std::string deepShown = "'" + std::string(60, '[') + "...' is not JSON: nested deeper than 256 levels";
    // Several numbers sit just past a limit. A day at 60 frames a second is 86400 * 60 = 5184000
    // frames, so 5184001 is refused. 1e400 does not fit a double and fails as JSON, while 1e39
    // parses but exceeds the largest float, about 3.4e38, and fails on assignment. A number nested
    // inside a list is held to the same range.
    const Case cases[] = {
        {"dance", "error unknown command 'dance'"},
        {"get DrvShelf[", "error malformed selector 'DrvShelf[': missing ']'"},
        {"wait", "error wait: missing argument (wait SECONDS)"},
        {"wait 1 2", "error wait: unexpected argument '2' (wait SECONDS)"},
        {"wait -1", "error wait: negative time -1"},
        {"wait nan", "error wait: not a number of seconds: 'nan'"},
        {"wait \"1\"", "error wait: not a number of seconds: '\"1\"'"},
        {"wait 1e9", "error wait: 1e9 s is more than a day of game time"},
        {"frames 1.5", "error frames: not a whole number: 1.5"},
        {"frames -3", "error frames: negative count -3"},
        {"frames 5184001", "error frames: 5184001 frames is more than a day of game time"},
        {"until DrvTicker.updates >= 1", "error until: missing argument (until TARGET OP VALUE SECONDS)"},
        {"until DrvTicker.updates >= 1 -2", "error until: negative time -2"},
        {"expect DrvShelf.count === 1", "error expect: unknown operator '==='"},
        {"get Nope", "error unknown type 'Nope'"},
        {"get DrvShelf.nope", "error DrvShelf has no field 'nope' (DrvShelf)"},
        {"get DrvShelf.slots.nope", "error DrvShelf.slots is a list: expected an index or length, got 'nope'"},
        {"get DrvShelf.slots.9", "error DrvShelf.slots.9: index 9 out of range (3 elements)"},
        {"get DrvShelf.label.nope", "error DrvShelf.label is a string, it has no 'nope'"},
        {"get DrvShelf#7", "error no DrvShelf#7 (2 live)"},
        {"set DrvShelf.count \"many\"", "error expected an integer, got a string"},
        {"set DrvShelf.slots.length 2", "error cannot assign DrvShelf.slots.length: .length is read-only"},
        {"set pref:PlayerName.length 2", "error cannot assign pref:PlayerName.length: .length is read-only"},
        {"set save:ShopLevel 1", "error cannot assign save:ShopLevel: save files are read-only"},
        {"set pref:Cash 2.5", "error pref:Cash holds an int, got a number"},
        {"call DrvShelf.Add", "error call DrvShelf.Add: DrvShelf.Add takes 1 argument(s), got 0"},
        {"call DrvShelf.Fly 1", "error call DrvShelf.Fly: DrvShelf has no operation 'Fly'"},
        {"count DrvShelf.count", "error count: expected a type target (Type or Type[field=value]), got 'DrvShelf.count'"},
        {"key hold E", "error key: expected press, release or tap, got 'hold'"},
        {"key press NoSuchKey", "error key: unknown key or button 'NoSuchKey' (known: " + kKnownKeys + ")"},
        {"key tap e", "error key: unknown key or button 'e' (known: " + kKnownKeys + ")"},
        {"key release \"Horizontal\"", "error key: unknown key or button 'Horizontal' (known: " + kKnownKeys + ")"},
        // A quoted name is decoded JSON; the reply still takes one line.
        {"key press \"No\\nKey\\r\\u0001\"", "error key: unknown key or button 'No\\nKey\\r\\u0001' (known: " + kKnownKeys + ")"},
        {"stick 2 0", "error stick: axes go from -1 to 1"},
        {"touch 0.5 1.5", "error touch: X and Y are viewport points from 0 to 1"},
        {"network maybe", "error network: expected on or off, got 'maybe'"},
        {"drag 1 2", "error drag not available yet"},
        {"aim DrvShelf", "error aim not available yet"},
        {"look 10 0", "error look not available yet"},
        {"teleport 1 2", "error teleport: missing argument (teleport X Y Z)"},
        {"screenshot shot.png", "error screenshot: no frame to capture when headless"},
        {"get DrvShelf.label [", "error unbalanced '['"},
        {"set DrvShelf.slots [1, 2", "error unbalanced '['"},
        {std::string("get \0x", 6), "error binary input"},
        {"get \xff\xfe", "error binary input"},
        {"set pref:Cash " + deep, "error " + deepShown},
        {"set DrvShelf.slots " + deep, "error " + deepShown},
        {"expect DrvShelf.slots == " + deep, "error " + deepShown},
        {"call DrvShelf.Add " + deep, "error " + deepShown},
        {"set pref:Cash 1e400", "error '1e400' is not JSON: number overflow parsing '1e400'"},
        {"set DrvShelf.count 1e400", "error '1e400' is not JSON: number overflow parsing '1e400'"},
        {"wait 1e400", "error wait: not a number of seconds: '1e400'"},
        {"teleport 1e400 0 0", "error teleport: X is not a number: '1e400'"},
        {"teleport 1e39 0 0", "error teleport: X out of range: 1e39"},
        {"set pref:Volume 1e39", "error cannot assign pref:Volume: 1e39 is out of range"},
        {"set pref:Ratio -1e39", "error cannot assign pref:Ratio: -1e39 is out of range"},
        {"set pref:Cash 1e39", "error cannot assign pref:Cash: 1e39 is out of range"},
        {"set DrvShelf.price 3.5e38", "error cannot assign DrvShelf.price: 3.5e38 is out of range"},
        {"set DrvShelf.count 1e39", "error cannot assign DrvShelf.count: 1e39 is out of range"},
        {"set DrvGlobals.tenth 1e39", "error cannot assign DrvGlobals.tenth: 1e39 is out of range"},
        {"set player.position [1e39, 0, 0]", "error cannot assign player.position: 1e39 is out of range"},
        {"set player.position.2 -1e300", "error cannot assign player.position.2: -1e300 is out of range"},
        {"set DrvShelf.slots [1, [2, {\"a\": 1e39}]]", "error cannot assign DrvShelf.slots: 1e39 is out of range"},
    };
    for (auto& c : cases) {
        // Starts as false for each line, so a true value afterwards comes from this command and
        // not from the one before.
        bool stop = false;
        std::string reply = driver->Execute(c.line, stop);
        EXPECT_EQ(reply, c.reply) << c.line;
        EXPECT_TRUE(stop) << c.line;
    }
    EXPECT_EQ(frames, 0) << "no bad command runs a frame";
    EXPECT_FALSE(VirtualInput::GetButton("NoSuchKey"));
    EXPECT_FALSE(VirtualInput::GetButton("e"));
    EXPECT_EQ(shelfA->count, 1);
    // A refused set must not create the key either, since a stored value would replace the default
    // the game reads.
    EXPECT_FALSE(prefs->HasKey("Cash"));
    EXPECT_FALSE(prefs->HasKey("Volume"));
    EXPECT_FALSE(prefs->HasKey("Ratio"));
    EXPECT_EQ(shelfA->price, 23.45f);
    EXPECT_EQ(DrvGlobals::tenth, 0.1f);
    EXPECT_EQ(body->transform()->position(), glm::vec3(0));
    EXPECT_EQ(driver->status(), 1);
}

// The third argument tells Execute that no further line follows, and an open bracket then gets the
// reply about a script that ends mid-line. Blank lines and comments give an empty reply and must
// leave stop false, even after the failed first call.
TEST_F(DriverTest, ScriptEndingMidLineIsAnErrorOnlyWhenIncomplete) {
    bool stop = false;
    EXPECT_EQ(driver->Execute("get DrvGlobals.cash [", stop, true), "error script ends mid-line: unbalanced '['");
    EXPECT_EQ(driver->Execute("get DrvGlobals.cash", stop, true), "ok 5") << "a complete last line still runs";
    EXPECT_EQ(driver->Execute("   ", stop), "");
    EXPECT_EQ(driver->Execute("# a comment", stop), "");
    EXPECT_FALSE(stop);
}

// Filters combine: both shelves are Cat_Food, but adding count=2 leaves ShelfB. The names active,
// position and gameObject are not among the fields DrvShelf registers; they come from the object
// that owns the component.
TEST_F(DriverTest, ReadsTargetsAndPrintsValues) {
    struct Case {
        const char* line;
        // A std::string because the find reply contains ShelfB's instance id, which is known once
        // the fixture has built the world.
        std::string reply;
    } cases[] = {
        {"get DrvShelf.price", "ok 23.45"},
        {"get DrvShelf._type", "ok \"Cat_Food\""},
        {"get DrvShelf.target", "ok null"},
        {"get DrvShelf.slots", "ok [1, 2, 3]"},
        {"get DrvShelf.slots.1", "ok 2"},
        {"get DrvShelf.slots.length", "ok 3"},
        {"get DrvShelf.label.length", "ok 5"},
        {"get DrvShelf#1.count", "ok 2"},
        {"get DrvShelf[label=B].count", "ok 2"},
        {"get DrvShelf[_type=Cat_Food][count=2].label", "ok \"B\""},
        {"get DrvShelf[name=ShelfB].active", "ok false"},
        {"get DrvShelf#1.position", "ok [1.5, 0, -2]"},
        {"get DrvGlobals.tiny", "ok 1e-7"},
        {"get DrvGlobals.tenth", "ok 0.1"},
        {"get DrvGlobals", "ok {\"cash\": 5, \"tiny\": 1e-7, \"tenth\": 0.1}"},
        {"get DrvTicker", "ok {\"enabled\": true, \"enableOrder\": 3, \"startOrder\": 0, \"updates\": 0}"},
        {"get DrvShelf.gameObject", "ok {\"name\": \"ShelfA\", \"active\": true, \"position\": [0, 0, 0]}"},
        {"count DrvShelf", "ok 2"},
        {"count DrvShelf[label=B]", "ok 1"},
        {"count DrvShelf[label=Z]", "ok 0"},
        {"find DrvShelf[label=B]", "ok [{\"id\": " + std::to_string(shelfB->InstanceId()) +
                                       ", \"type\": \"DrvShelf\", \"name\": \"ShelfB\", \"active\": false, \"position\": [1.5, 0, -2]}]"},
        {"get player.yaw", "ok 90"},
        {"get camera.pitch", "ok 30"},
        {"get player.name", "ok \"Player\""},
    };
    // The rotations are set before the loop, so the yaw and pitch cases read 90 from the body and
    // 30 from the camera.
    body->transform()->SetEulerAngles({0, 90, 0});
    cam->transform()->SetLocalEulerAngles({30, 0, 0});
    for (auto& c : cases) EXPECT_EQ(Run(c.line), c.reply) << c.line;
}

TEST_F(DriverTest, ExpectOperators) {
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"expect DrvShelf.price == 23.45", "ok"},
        {"expect DrvShelf.price != 23.46", "ok"},
        {"expect DrvShelf.price ~= 23.454", "ok"},
        {"expect DrvShelf.price ~= 23.46", "fail DrvShelf.price ~= 23.46: got 23.45"},
        {"expect DrvShelf.price <= 23.45", "ok"},
        {"expect DrvShelf.price < 23.45", "fail DrvShelf.price < 23.45: got 23.45"},
        {"expect DrvShelf.count > 0", "ok"},
        {"expect DrvShelf.count >= 2", "fail DrvShelf.count >= 2: got 1"},
        {"expect DrvShelf.count == 1.0", "ok"},
        {"expect DrvShelf._type == \"Cat_Food\"", "ok"},
        {"expect DrvShelf.label contains \"hel\"", "ok"},
        {"expect DrvShelf.label contains \"x\"", "fail DrvShelf.label contains \"x\": got \"Shelf\""},
        {"expect DrvShelf.slots contains 2", "ok"},
        {"expect DrvShelf.slots contains 5", "fail DrvShelf.slots contains 5: got [1, 2, 3]"},
        {"expect DrvShelf.slots == [1, 2, 3]", "ok"},
        {"expect DrvShelf.position ~= [0, 0.001, 0]", "ok"},
        {"expect DrvShelf.label == DrvShelf#0.label", "ok"},
        {"expect DrvShelf#1.label < \"C\"", "ok"},
        {"expect DrvShelf.label > 3", "fail DrvShelf.label > 3: got \"Shelf\" (a string and an integer have no order)"},
        {"expect DrvShelf#5.count == 1", "fail DrvShelf#5.count == 1: no DrvShelf#5 (2 live)"},
        {"expect DrvShelf.label ~= \"S\"", "error ~= compares numbers or lists of numbers, got \"S\""},
        {"expect DrvShelf._type == Cat_Food", "error 'Cat_Food' is neither JSON nor a target (a string needs quotes: \"Cat_Food\")"},
    };
    for (auto& c : cases) {
        std::string r = Run(c.line);
        EXPECT_EQ(r, c.reply) << c.line;
    }
}

// The script builds on itself. Once next points to ShelfB, "call DrvShelf.next.Add 5" acts on that
// shelf and gives 2 + 5 = 7, and setting next to null afterwards clears the reference without
// touching ShelfB.
TEST_F(DriverTest, SetAssignsFieldsStaticsReferencesAndObjectProperties) {
    auto replies = Script({
        "set DrvShelf.count 7",
        "set DrvShelf.slots.1 9",
        "set DrvShelf._type \"Dog_Food\"",
        "set DrvShelf.target DrvShelf#1",
        "set DrvShelf.next DrvShelf#1",
        "set DrvGlobals.cash 9",
        "set DrvShelf#1.position [1, 2, 3]",
        "set DrvShelf#1.active true",
        "get DrvShelf.target.name",
        "get DrvShelf.next.count",
        "call DrvShelf.next.Add 5",
        "set DrvShelf.next null",
    });
    // The first eight commands are assignments and answer a bare ok; the four after them are
    // checked one by one.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(replies[i], "ok") << i;
    EXPECT_EQ(replies[8], "ok \"ShelfB\"");
    EXPECT_EQ(replies[9], "ok 2");
    EXPECT_EQ(replies[10], "ok 7");
    EXPECT_EQ(replies[11], "ok");
    EXPECT_EQ(shelfA->count, 7);
    EXPECT_EQ(shelfA->slots, (std::vector<int>{1, 9, 3}));
    EXPECT_EQ(shelfA->item, DrvItem::Dog_Food);
    // The same text, DrvShelf#1, fits both kinds of reference: a GameObject field receives the
    // shelf's owner, and a DrvShelf field receives the component.
    EXPECT_EQ(shelfA->target.get(), shelfB->gameObject());
    EXPECT_EQ(shelfA->next.get(), nullptr);
    EXPECT_EQ(shelfB->count, 7);
    EXPECT_EQ(DrvGlobals::cash, 9);
    EXPECT_EQ(shelfB->transform()->position(), glm::vec3(1, 2, 3));
    EXPECT_TRUE(shelfB->gameObject()->activeInHierarchy());
}

TEST_F(DriverTest, CallInvokesOperationsAndPrintsResults) {
    EXPECT_EQ(Run("call DrvShelf.Add 2"), "ok 3");
    // Depends on the call before it: ShelfA's count is now 3, so ShelfB goes from 2 to 5.
    EXPECT_EQ(Run("call DrvShelf#1.Add DrvShelf.count"), "ok 5") << "an argument may be a target";
    EXPECT_EQ(Run("call DrvGlobals.Twice 21"), "ok 42");
    // SetActive is not registered on DrvShelf, so the call reaches the owning object. It has no
    // result to print, and the shelf can still be called once inactive, as the last line shows.
    EXPECT_EQ(Run("call DrvShelf.SetActive false"), "ok");
    EXPECT_FALSE(shelfA->gameObject()->activeSelf());
    EXPECT_EQ(Run("call DrvShelf.Add \"x\""), "error call DrvShelf.Add: expected an integer, got a string");
}

// Volume holds a string where a float is known, so it reads as its default of 0.5 until set stores
// a float in its place. Unheard has neither a value nor a default and reads as null. Ratio and
// Title are not known either, so the value given decides their stored kind.
TEST_F(DriverTest, PreferencesReadAsTheGameReadsThem) {
    prefs->SetString("Volume", "loud");  // stored under another type: the game reads its default
    auto replies = Script({
        "get pref:Cash",
        "get pref:Volume",
        "get pref:PlayerName.length",
        "get pref:Unheard",
        "set pref:Cash 250",
        "get pref:Cash",
        "set pref:Ratio 1.5",
        "set pref:Title \"Boss\"",
        "set pref:Volume 0.25",
        "set pref:Ratio -3.4028235e38",
        "get pref:Ratio",
    });
    EXPECT_EQ(replies, (std::vector<std::string>{"ok 100", "ok 0.5", "ok 3", "ok null", "ok", "ok 250", "ok", "ok", "ok",
                                                 "ok", "ok -3.4028235e38"}))
        << "the largest float, as it prints, still fits";
    EXPECT_EQ(prefs->GetInt("Cash"), 250);
    EXPECT_EQ(prefs->Get("Ratio")->kind, storage::PreferenceStore::Kind::Float);
    // An exact comparison is right here: the printed shortest form must parse back to the very
    // same float, the lowest one there is.
    EXPECT_EQ(prefs->GetFloat("Ratio"), -std::numeric_limits<float>::max());
    EXPECT_EQ(prefs->GetString("Title"), "Boss");
    EXPECT_EQ(prefs->GetFloat("Volume"), 0.25f);
}

// A file that does not exist reads as null and counts as 0 instead of being an error. Once two
// keys are saved, count gives the number of keys, and the whole file prints them in the order they
// were saved, without their type names.
TEST_F(DriverTest, SaveFilesReadAsStored) {
    EXPECT_EQ(Run("get save:ShopLevel"), "ok null");
    EXPECT_EQ(Run("get save:ShopLevel/ShopLevel"), "ok null");
    EXPECT_EQ(Run("count save:ShopLevel"), "ok 0");
    std::string file = (dir / "ShopLevel").string();
    // Writes to the path that the host's saveFilePath builds for "ShopLevel", so the driver reads
    // this very file. The file and its first key share that name.
    storage::SaveStore::Save(file, "ShopLevel", "ShopLevel", {{"shopLevel", 2}});
    storage::SaveStore::Save(file, "Cash", "int", 40);
    EXPECT_EQ(Run("get save:ShopLevel"), "ok {\"ShopLevel\": {\"shopLevel\": 2}, \"Cash\": 40}");
    EXPECT_EQ(Run("get save:ShopLevel/ShopLevel.shopLevel"), "ok 2");
    EXPECT_EQ(Run("count save:ShopLevel"), "ok 2");
}

// Seconds become whole frames at 60 a second, rounded up: 0.01 s is 0.6 of a frame and runs 1,
// while 0 s runs none.
TEST_F(DriverTest, TimeRunsWholeFramesOfTheFixedClock) {
    struct Case {
        const char* line;
        int frames;
    } cases[] = {{"wait 1", 60}, {"wait 0.5", 30}, {"wait 0.01", 1}, {"wait 0", 0}, {"frames 7", 7}};
    for (auto& c : cases) {
        frames = 0;
        EXPECT_EQ(Run(c.line), "ok") << c.line;
        EXPECT_EQ(frames, c.frames) << c.line;
    }
}

// The condition is tested before a frame runs, so one that already holds costs nothing. The last
// case starts at 10 updates and has 0.5 s, which is 30 frames, so it gives up at 10 + 30 = 40.
TEST_F(DriverTest, UntilChecksBeforeEachFrameAndFailsAfterItsTime) {
    frames = 0;
    EXPECT_EQ(Run("until DrvTicker.updates >= 10 1"), "ok");
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(Run("until DrvTicker.updates >= 10 1"), "ok");
    EXPECT_EQ(frames, 10) << "already holding: no frame runs";
    frames = 0;
    EXPECT_EQ(Run("until DrvTicker.updates > 1000 0.5"), "fail DrvTicker.updates > 1000 did not hold within 0.5 s: got 40");
    EXPECT_EQ(frames, 30);
}

// A missing instance counts as not holding yet, so until keeps stepping, whereas expect would fail
// at once. The ticker appears at the end of frame 5 and the test before frame 6 finds it, so the
// count stays at 5.
TEST_F(DriverTest, UntilWaitsForAnInstanceThatDoesNotExistYet) {
    onFrame = [this] {
        if (frames == 5) world.CreateObject("Late")->AddComponent<DrvTicker>()->updates = 99;
    };
    EXPECT_EQ(Run("until DrvTicker#1.updates >= 99 1"), "ok");
    EXPECT_EQ(frames, 5);
}

TEST_F(DriverTest, KeyTapPressesForOneFrameAndReleasesOnTheNext) {
    world.Step(1.0f / 60);  // the probe starts
    // Drops the entry from the starting frame, so the lists below begin with the first frame after
    // a key command.
    probe->frames.clear();
    ASSERT_EQ(Run("key tap E"), "ok");
    ASSERT_EQ(Run("frames 3"), "ok");
    // The tap itself runs no frame. Its press is seen by the first of the three frames, its
    // release by the second, and the third is idle.
    EXPECT_EQ(probe->frames, (std::vector<std::string>{"down held ", "up ", ""}));
    probe->frames.clear();
    Script({"key press E", "frames 2", "key release E", "frames 1"});
    EXPECT_EQ(probe->frames, (std::vector<std::string>{"down held ", "held ", "up "}));
    // An on-screen control's button is known while the control exists.
    GameObject* jump = world.CreateObject("JumpControl");
    jump->AddComponent<VirtualButton>()->buttonName = "Jump";
    // Switching the control off does not make its button unknown; the tap below is still accepted.
    jump->SetActive(false);
    EXPECT_EQ(Run("key tap \"Jump\""), "ok");
    // Read with no frame in between, so the press takes effect as the command runs.
    EXPECT_TRUE(VirtualInput::GetButton("Jump"));
    EXPECT_EQ(Run("stick 0.5 -1"), "ok");
    // 0.5 and -1 are exact as floats, so they can be compared without a tolerance. The -1 also
    // shows that the ends of the axis range are allowed.
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.5f);
    EXPECT_EQ(VirtualInput::GetAxis("Vertical"), -1.0f);
}

// Three refusals with three messages: not interactable, not active, and no button at all. The
// counts at the end show that a refused click never reached Click.
TEST_F(DriverTest, ClickPressesOnlyActiveInteractableButtons) {
    EXPECT_EQ(Run("click DrvButton"), "ok");
    EXPECT_EQ(okButton->clicks, 1);
    EXPECT_EQ(Run("click DrvButton#1"), "error click DrvButton#1: the button on 'OffButton' is not interactable");
    okButton->gameObject()->SetActive(false);
    EXPECT_EQ(Run("click DrvButton"), "error click DrvButton: 'OkButton' is not active");
    EXPECT_EQ(Run("click DrvShelf"), "error click DrvShelf: 'ShelfA' has no button");
    EXPECT_EQ(okButton->clicks, 1);
    EXPECT_EQ(offButton->clicks, 0);
}

TEST_F(DriverTest, UiButtonsClickOnlyWhenActiveAndInteractable) {
    GameObject* play = world.CreateObject("PlayButton");
    play->AddComponent<ui::Image>();
    auto* button = play->AddComponent<ui::Button>();
    int clicks = 0;
    // The lambda refers to a local counter, so the button must not be clicked once this test has
    // returned.
    button->clicked.Add(this, [&clicks] { ++clicks; });
    GameObject* panel = world.CreateObject("Locked");
    auto* group = panel->AddComponent<ui::CanvasGroup>();
    world.CreateObject("ShopButton", panel->transform())->AddComponent<ui::Button>();
    // Locks the parent group and leaves the button itself alone, so the refusal below shows that a
    // group's state reaches the buttons under it.
    group->interactable = false;

    EXPECT_EQ(Run("click Button[name=PlayButton]"), "ok");
    EXPECT_EQ(Run("click Button[name=ShopButton]"), "error click Button[name=ShopButton]: the button on 'ShopButton' is not interactable");
    play->SetActive(false);
    EXPECT_EQ(Run("click Button[name=PlayButton]"), "error click Button[name=PlayButton]: 'PlayButton' is not active");
    EXPECT_EQ(clicks, 1);
}

// Reading gameObject adds what its UI component offers: a label brings text and color, a slider
// its value. A set through the same path changes the slider itself.
TEST_F(DriverTest, SceneObjectsPrintTheirUiProperties) {
    GameObject* label = world.CreateObject("DayLabel");
    label->AddComponent<ui::Text>()->text = "Day 1";
    GameObject* bar = world.CreateObject("Progress");
    auto* slider = bar->AddComponent<ui::Slider>();
    // The maximum is raised before the value is set, so 2.5 lies inside the range when it is
    // assigned.
    slider->maxValue = 10;
    slider->SetValue(2.5f);
    EXPECT_EQ(Run("get Text.gameObject"),
              "ok {\"name\": \"DayLabel\", \"active\": true, \"position\": [0, 0, 0], \"text\": \"Day 1\", \"color\": [1, 1, 1, 1]}");
    EXPECT_EQ(Run("expect Slider.gameObject.value == 2.5"), "ok");
    EXPECT_EQ(Run("get Slider.max"), "ok 10");
    EXPECT_EQ(Run("get Text[text=Day 1].gameObject.name"), "ok \"DayLabel\"");
    EXPECT_EQ(Run("set Slider.gameObject.value 4"), "ok");
    EXPECT_EQ(slider->value(), 4.0f);
}

// Builds a second driver whose host offers callbacks in place of the fixture's rig. It has no
// stepFrame, so the commands used here must not need a frame.
TEST_F(DriverTest, RigAndInputCommandsGoThroughTheHost) {
    std::vector<std::string> calls;
    DriverHost host;
    host.world = &world;
    // The action arrives as a number, and a tap is 2, as the expected "key Open 2" shows.
    host.key = [&](const std::string& name, int action, std::string&) {
        calls.push_back("key " + name + " " + std::to_string(action));
        return true;
    };
    // Receives the owning object even though the command named a component, so DrvShelf#1 arrives
    // as ShelfB. Without this callback, aim answers that it is not available yet.
    host.aim = [&](GameObject* target, std::string&) {
        calls.push_back("aim " + target->name);
        return true;
    };
    host.look = [&](float yaw, float pitch, std::string&) {
        calls.push_back("look " + std::to_string(int(yaw)) + " " + std::to_string(int(pitch)));
        return true;
    };
    // Returning false turns the command into an error, with the text left in err placed after the
    // command's name.
    host.teleport = [&](glm::vec3 p, std::string& err) {
        err = "blocked at " + std::to_string(int(p.x));
        return false;
    };
    Driver d(std::move(host));
    bool stop = false;
    EXPECT_EQ(d.Execute("key tap Open", stop), "ok");
    EXPECT_EQ(d.Execute("aim DrvShelf#1", stop), "ok");
    EXPECT_EQ(d.Execute("look -90 15", stop), "ok");
    EXPECT_EQ(d.Execute("teleport 3 0 1", stop), "error teleport: blocked at 3");
    EXPECT_EQ(calls, (std::vector<std::string>{"key Open 2", "aim ShelfB", "look -90 15"}));
    EXPECT_FALSE(VirtualInput::GetButton("Open")) << "the host's bindings took the key";
}

TEST_F(DriverTest, DumpHoldsPrefsSavesStaticsAndInstances) {
    prefs->SetInt("Cash", 12);
    std::string r = Run("dump");
    ASSERT_TRUE(StartsWith(r, "ok {")) << r;
    // Skips the three characters of "ok ", so the rest has to be one complete JSON value.
    auto d = automation::Json::parse(r.substr(3));
    EXPECT_EQ(d["prefs"]["Cash"], 12);
    // The key has to be present and also null. Checking null alone would not do, because indexing
    // a missing key of a mutable Json object creates it as null.
    EXPECT_TRUE(d["saves"].contains("ShelfData"));
    EXPECT_TRUE(d["saves"]["ShelfData"].is_null());
    EXPECT_EQ(d["DrvGlobals"]["cash"], 5);
    ASSERT_EQ(d["instances"]["DrvShelf"].size(), 2u);
    EXPECT_EQ(d["instances"]["DrvShelf"][1]["label"], "B");
}

// The blank line and the comment produce no output, and the second get after the error is never
// answered. The status 1 marks the failed run.
TEST_F(DriverTest, RunRepliesLineByLineAndStopsAtTheFirstError) {
    std::istringstream in("get DrvGlobals.cash\n\n# note\nfly\nget DrvGlobals.cash\n");
    std::ostringstream out;
    EXPECT_EQ(driver->Run(in, out), 1);
    EXPECT_EQ(out.str(), "ok 5\nerror unknown command 'fly'\n");
}

// Quit gets its own ok, so two replies come back for three lines. The last command does not run,
// which is why frames stays at 1. quitRequested is static and is cleared again in TearDown.
TEST_F(DriverTest, QuitEndsTheRunWithStatusZero) {
    std::istringstream in("frames 1\nquit\nframes 1\n");
    std::ostringstream out;
    EXPECT_EQ(driver->Run(in, out), 0);
    EXPECT_EQ(out.str(), "ok\nok\n");
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(Application::quitRequested);
}
