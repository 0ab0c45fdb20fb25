/*
 * Checks UI layout, pointer routing, controls, rich text and navigation by building small object
 * trees in a World and comparing the resulting rectangles, hit lists and callback logs. Fixture
 * tests place elements through shared helpers, drive the UISystem with pointer, key or navigation
 * calls, then read the outcome. Authored callbacks reach a probe component by reflected name and
 * append to a log that the fixture owns through a global pointer. The last two tests build the
 * same sample interface in separate worlds and demand equal layouts. Screen size, user scale and
 * the headless flag are process-wide, so tests set them explicitly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/HoldButton.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Points at the running fixture's log. The probe's methods are reached by name with no way to pass
// the log in, hence the global. SetUp fills it and TearDown nulls it, and the methods dereference
// it unchecked, so they may run only in between.
std::vector<std::string>* g_calls = nullptr;

// A scene-side target for authored callback lists.
struct UiTestProbe : Behaviour {
    void Hit() { g_calls->push_back("onClick"); }
    // The flag arrives as an argument stored with the callback entry, so the log shows which of
    // two entries ran although both name the same method.
    void Hold(bool down) { g_calls->push_back(down ? "press" : "release"); }
    // The cast drops any fraction, so 75.0 logs as "volume 75" and the expected strings need no
    // float formatting.
    void Volume(float v) { g_calls->push_back("volume " + std::to_string(static_cast<int>(v))); }
};

}  // namespace

// Callback entries find these methods by string, so the names here must match the ones the tests
// put in onClick, onPress, onRelease and onValueChanged. A renamed or unregistered method would
// leave the log without its entry.
PETSHOP_REFLECT(UiTestProbe) {
    t.Op("Hit", &UiTestProbe::Hit);
    t.Op("Hold", &UiTestProbe::Hold);
    t.Op("Volume", &UiTestProbe::Volume);
}

namespace {

// Gives a test its own world and call log on a 1920x1080 screen. The screen size is global rather
// than part of the world, so it is saved before the test and put back afterwards; otherwise a test
// that resizes would change the starting point of those that run later in the process.
class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        savedW_ = Screen::width;
        savedH_ = Screen::height;
        SetScreen(1920, 1080);
        g_calls = &calls;
    }
    void TearDown() override {
        Screen::width = savedW_;
        Screen::height = savedH_;
        g_calls = nullptr;
    }
    // Writes the globals alone and lays nothing out. Static, so the capture-free lambda in the
    // headless test can call it too.
    static void SetScreen(int w, int h) {
        Screen::width = w;
        Screen::height = h;
    }

    // The reference resolution equals the fixture's starting screen, so the canvas scale is 1
    // there and one UI unit is one pixel. That is why many expected coordinates below can be read
    // straight from positions and sizes. With a match of 0.5, width and height weigh equally once
    // the screen's shape changes.
    GameObject* MakeCanvas(int sortOrder = 0) {
        GameObject* go = world.CreateObject("Canvas");
        auto* c = go->AddComponent<Canvas>();
        c->referenceResolution = {1920.0f, 1080.0f};
        c->matchWidthOrHeight = 0.5f;
        c->sortOrder = sortOrder;
        return go;
    }
    // The component is added before its fields are set, so outside BeginConstruct and EndConstruct
    // it is already live with other values. Tests that read rectangles therefore call UpdateLayout
    // or step the world first.
    RectTransform* MakeRect(GameObject* parent, const std::string& name, glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pivot,
                            glm::vec2 pos, glm::vec2 size) {
        GameObject* go = world.CreateObject(name, parent->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = aMin;
        rt->anchorMax = aMax;
        rt->pivot = pivot;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return rt;
    }
    // A centred box of the given size, with a raycast-target image.
    Image* MakeBox(GameObject* parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
        auto* rt = MakeRect(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
        return rt->gameObject()->AddComponent<Image>();
    }
    // Keeps the order RaycastAll returns, topmost first, so comparing the whole vector checks
    // stacking as well as membership. Names are copied out, and an empty vector means nothing was
    // hit.
    std::vector<std::string> HitNames(glm::vec2 p) {
        std::vector<std::string> out;
        for (auto& h : ui().RaycastAll(p)) out.push_back(h.gameObject->name);
        return out;
    }
    UISystem& ui() { return world.GetSystem<UISystem>(); }

    World world;
    std::vector<std::string> calls;
    int savedW_ = 0, savedH_ = 0;
};

// The tolerance of a hundredth of a pixel absorbs float error and the three-decimal rounding in
// the tables, such as 573.333 for 573.3333. The text in what names the failing element, since many
// cases share these four lines.
void ExpectRect(const Rect& r, glm::vec2 mn, glm::vec2 mx, const std::string& what) {
    EXPECT_NEAR(r.min.x, mn.x, 0.01f) << what;
    EXPECT_NEAR(r.min.y, mn.y, 0.01f) << what;
    EXPECT_NEAR(r.max.x, mx.x, 0.01f) << what;
    EXPECT_NEAR(r.max.y, mx.y, 0.01f) << what;
}

}  // namespace

// Lays out one tree and checks it at three screen sizes without rebuilding it, so a resize alone
// must move the elements. Coordinates grow upwards from the bottom left: "topLeft" hangs from (0,
// 1080), and its offset of (20, -30) puts its top edge at 1050 and, being 80 tall, its bottom edge
// at 970.
TEST_F(UITest, LayoutFollowsAnchorsPivotAndSizeDeltaAtEveryScreenSize) {
    GameObject* canvas = MakeCanvas();
    struct Case {
        const char* name;
        int parent;  // index of an earlier case, -1 for the canvas
        glm::vec2 aMin, aMax, pivot, pos, size;
        Rect at1080, at720, atWide;  // 1920x1080 (scale 1), 1280x720 (scale 2/3), 2560x1080 (scale sqrt(4/3))
    };
    const float w = 1.1547005f;  // sqrt(2560/1920): half width ratio, half height ratio in log space
    // Tracing "centred": the middle of 1920x1080 is (960, 540), less half of 200x100 gives (860,
    // 490). At 1280x720 the middle is (640, 360) and the half width is 100 * 2/3 = 66.667, giving
    // 573.333. For "stretchInset" the anchors span the whole canvas and the size of -40 is added
    // to that span, leaving 1880x1040, or 20 on each side. "cornerOfCentred" hangs from its
    // parent's corner (1060, 590), so its own top right is (1050, 580).
    const Case cases[] = {
        {"centred", -1, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {200, 100},
         {{860, 490}, {1060, 590}}, {{573.333f, 326.667f}, {706.667f, 393.333f}},
         {{1280 - 100 * w, 540 - 50 * w}, {1280 + 100 * w, 540 + 50 * w}}},
        {"topLeft", -1, {0, 1}, {0, 1}, {0, 1}, {20, -30}, {300, 80},
         {{20, 970}, {320, 1050}}, {{13.333f, 646.667f}, {213.333f, 700}},
         {{20 * w, 1080 - 110 * w}, {320 * w, 1080 - 30 * w}}},
        {"stretchInset", -1, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -40},
         {{20, 20}, {1900, 1060}}, {{13.333f, 13.333f}, {1266.667f, 706.667f}},
         {{20 * w, 20 * w}, {2560 - 20 * w, 1080 - 20 * w}}},
        {"bottomBar", -1, {0, 0}, {1, 0}, {.5f, 0}, {0, 10}, {0, 120},
         {{0, 10}, {1920, 130}}, {{0, 6.667f}, {1280, 86.667f}}, {{0, 10 * w}, {2560, 130 * w}}},
        {"cornerOfCentred", 0, {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {50, 50},
         {{1000, 530}, {1050, 580}}, {{666.667f, 353.333f}, {700, 386.667f}},
         {{1280 + 40 * w, 540 - 10 * w}, {1280 + 90 * w, 540 + 40 * w}}},
        {"rightHalfOfInset", 2, {.5f, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0},
         {{960, 20}, {1900, 1060}}, {{640, 13.333f}, {1266.667f, 706.667f}},
         {{1280, 20 * w}, {2560 - 20 * w, 1080 - 20 * w}}},
    };
    // Runs parallel to cases. A parent index is looked up here while the list is still growing, so
    // a parent has to stand before its children in the table.
    std::vector<RectTransform*> made;
    for (const Case& c : cases) {
        GameObject* parent = c.parent < 0 ? canvas : made[c.parent]->gameObject();
        made.push_back(MakeRect(parent, c.name, c.aMin, c.aMax, c.pivot, c.pos, c.size));
    }
    struct ScreenCase {
        int w, h;
        // A pointer to member picks which expected column of a Case belongs to this screen, so one
        // loop serves the three sizes.
        Rect Case::*expected;
    };
    for (const ScreenCase s : {ScreenCase{1920, 1080, &Case::at1080}, ScreenCase{1280, 720, &Case::at720},
                               ScreenCase{2560, 1080, &Case::atWide}}) {
        SetScreen(s.w, s.h);
        ui().UpdateLayout();
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Rect& e = cases[i].*s.expected;
            ExpectRect(made[i]->screenRect(), e.min, e.max, std::string(cases[i].name) + " at " + std::to_string(s.w));
        }
    }
    // The transform sits at the pivot in screen pixels: world positions are screen positions.
    SetScreen(1920, 1080);
    ui().UpdateLayout();
    // The pivot of "topLeft" is its own upper left corner, so the transform stands at (20, 1080 -
    // 30) and not at the middle of the box.
    EXPECT_NEAR(made[1]->transform()->position().x, 20.0f, 0.01f);
    EXPECT_NEAR(made[1]->transform()->position().y, 1050.0f, 0.01f);
    // localScale scales the element and its children about its pivot.
    made[0]->transform()->SetLocalScale({0.5f, 0.5f, 1.0f});
    ui().UpdateLayout();
    // The pivot is the box's middle, so the half extents 100 and 50 shrink to 50 and 25 around
    // (960, 540).
    ExpectRect(made[0]->screenRect(), {910, 515}, {1010, 565}, "centred at half scale");
    // The child shrinks about the parent's pivot and not its own: its left edge was 40 right of
    // 960 and is now 20, its right edge 90 and now 45, giving 980 and 1005.
    ExpectRect(made[4]->screenRect(), {980, 535}, {1005, 560}, "child of the half-scaled box");
}

// Covers both directions between anchored and world position: fields place the transform when the
// element is enabled, and a transform moved by hand is written back into the fields. Without the
// write-back the next layout would pull a moved element back to its old anchor offset.
TEST_F(UITest, MovingTheTransformMovesTheElementAndAnElementIsPlacedAsSoonAsItIsEnabled) {
    GameObject* canvas = MakeCanvas();
    world.BeginConstruct();  // as a scene load: every field is in before the element is enabled
    RectTransform* icon = MakeRect(canvas, "icon", {0, 1}, {0, 1}, {.5f, .5f}, {100, -100}, {64, 64});
    world.EndConstruct(icon->gameObject());
    // Placed at once, before any frame has run (a tween recording start positions relies on this).
    EXPECT_NEAR(icon->transform()->position().x, 100.0f, 0.01f);
    // Anchored to the top left, 100 down from 1080.
    EXPECT_NEAR(icon->transform()->position().y, 980.0f, 0.01f);
    // A tween moving the world position to another element's position: layout keeps the move.
    icon->transform()->SetPosition({960.0f, 540.0f, 0.0f});
    ui().UpdateLayout();
    EXPECT_NEAR(icon->screenCenter().x, 960.0f, 0.01f);
    EXPECT_NEAR(icon->screenCenter().y, 540.0f, 0.01f);
    // The move is stored relative to the anchor at (0, 1080): 960 across and 540 - 1080 = -540 up.
    EXPECT_NEAR(icon->anchoredPosition.x, 960.0f, 0.01f);
    EXPECT_NEAR(icon->anchoredPosition.y, -540.0f, 0.01f);
    // And a resize keeps it at the same anchored place, scaled.
    SetScreen(1280, 720);
    ui().UpdateLayout();
    // With scale 2/3 and the anchor now at (0, 720), 960 * 2/3 = 640 and 720 - 540 * 2/3 = 360. A
    // move remembered in raw pixels would have stayed at 960.
    EXPECT_NEAR(icon->screenCenter().x, 640.0f, 0.01f);
    EXPECT_NEAR(icon->screenCenter().y, 360.0f, 0.01f);
}

// The hit order depends on the canvas sort order first and then on depth in the tree, where a
// child lies over its parent. The steps build on one another, so a group or flag set early is
// still in force in later expectations.
TEST_F(UITest, RaycastsReturnTopMostFirstAndCanvasGroupsCanLetPointersThrough) {
    GameObject* back = MakeCanvas(0);
    GameObject* top = MakeCanvas(5);
    MakeBox(back, "panel", {0, 0}, {800, 600});
    Image* card = MakeBox(back->transform()->GetChild(0)->gameObject(), "card", {0, 0}, {300, 300});
    auto* label = MakeRect(card->gameObject(), "label", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
    label->gameObject()->AddComponent<Text>()->text = "Cat Food";  // not a raycast target by default
    Image* popup = MakeBox(top, "popup", {100, 0}, {300, 200});
    // Across, the panel covers 560 to 1360, the card 810 to 1110 and the popup 910 to 1210, so x =
    // 1000 lies in all three and x = 1300 in the panel alone.
    const glm::vec2 p{1000, 540};  // inside panel, card and popup
    // The label stretches over the whole card yet is missing here, since text does not take
    // raycasts unless asked to.
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"popup", "card", "panel"}));
    EXPECT_TRUE(ui().IsPointerOverUI(p));
    EXPECT_EQ(HitNames({1300, 540}), (std::vector<std::string>{"panel"}));
    EXPECT_FALSE(ui().IsPointerOverUI({10, 10}));

    auto* group = top->AddComponent<CanvasGroup>();
    group->interactable = false;  // not interactable still blocks
    EXPECT_EQ(HitNames(p).front(), "popup");
    // Set on the canvas object, the group reaches the popup below it, which drops out of the hits
    // while still being active.
    group->blocksRaycasts = false;
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"card", "panel"}));
    // A group lower down can opt out of its parents' groups.
    popup->gameObject()->AddComponent<CanvasGroup>()->ignoreParentGroups = true;
    // The popup's own group no longer listens to the canvas group that lets pointers through, so
    // it is hit again. This group stays on and matters at the end of the test too.
    EXPECT_EQ(HitNames(p).front(), "popup");

    popup->gameObject()->SetActive(false);
    card->raycastTarget = false;
    // An inactive object and a graphic that is not a raycast target both leave the list, though
    // the card itself remains active.
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"panel"}));
    back->GetComponent<Canvas>()->sortOrder = 10;  // sort order, not creation order, decides
    popup->gameObject()->SetActive(true);
    // Both canvases now compete with orders 10 and 5, so the panel comes first although the
    // popup's canvas was created later. The card is still missing because its raycastTarget stays
    // off.
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"panel", "popup"}));
}

// The pass keeps its list of what is drawn from frame to frame: graphics that go, come back or
// are replaced (a new one may take a destroyed one's memory) must show as they are now.
TEST_F(UITest, RaycastsFollowGraphicsThatGoComeBackAndAreReplaced) {
    GameObject* canvas = MakeCanvas();
    const glm::vec2 p{960, 540};
    MakeBox(canvas, "a", {0, 0}, {400, 400});
    Image* b = MakeBox(canvas, "b", {0, 0}, {300, 300});
    MakeBox(canvas, "c", {0, 0}, {200, 200});
    // Steps a whole frame before each query so the kept list is really built and then has to
    // notice the next change. Querying without a first frame would test a fresh list only.
    world.Step(1.0f / 60);
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"c", "b", "a"}));

    b->gameObject()->SetActive(false);
    world.Step(1.0f / 60);
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"c", "a"}));
    b->gameObject()->SetActive(true);
    world.Step(1.0f / 60);
    // The returning graphic must go back between its siblings, not to the end of the list.
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"c", "b", "a"}));

    world.Destroy(b->gameObject());
    world.Step(1.0f / 60);
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"c", "a"}));
    // Created right after b was destroyed, so it is a likely candidate for b's old memory. A list
    // that recognised graphics by address alone could take it for b.
    MakeBox(canvas, "d", {0, 0}, {100, 100});
    world.Step(1.0f / 60);
    EXPECT_EQ(HitNames(p), (std::vector<std::string>{"d", "c", "a"}));
    // At x = 1080 the point is outside c, which ends at 1060, and outside d, which ends at 1010,
    // but inside the 810 to 1110 that b covered. A leftover rectangle of b would therefore show up
    // here.
    EXPECT_EQ(HitNames({1080, 540}), (std::vector<std::string>{"a"})) << "beside c and d";
}

// Runs each case through two routes, the pointer and a direct Click, because they can differ: a
// button can refuse the pointer and still accept Click.
TEST_F(UITest, ButtonClicksOnlyOnPressAndReleaseInsideWhileInteractable) {
    struct Case {
        const char* name;
        // A plain function pointer, so the setup lambdas cannot capture and get the button and the
        // canvas object handed in.
        void (*setup)(Button& b, GameObject& canvas);
        glm::vec2 down, up;
        // Expected answer of IsInteractable, kept apart from clicks. Under a group that lets
        // pointers through it is true with 0 clicks, since the pointer passes by but nothing
        // forbids clicking from code.
        bool interactable;
        int clicks;
    };
    const glm::vec2 in{960, 540}, alsoIn{1000, 560}, out{200, 200};
    const Case cases[] = {
        {"press and release inside", [](Button&, GameObject&) {}, in, alsoIn, true, 1},
        {"released outside", [](Button&, GameObject&) {}, in, out, true, 0},
        {"pressed outside, released inside", [](Button&, GameObject&) {}, out, in, true, 0},
        {"not interactable", [](Button& b, GameObject&) { b.interactable = false; }, in, in, false, 0},
        {"under a non-interactable group", [](Button&, GameObject& c) { c.AddComponent<CanvasGroup>()->interactable = false; }, in, in, false, 0},
        {"under a group that lets pointers through", [](Button&, GameObject& c) { c.AddComponent<CanvasGroup>()->blocksRaycasts = false; }, in, in, true, 0},
        {"inactive", [](Button& b, GameObject&) { b.gameObject()->SetActive(false); }, in, in, false, 0},
        {"component disabled", [](Button& b, GameObject&) { b.SetEnabled(false); }, in, in, false, 0},
    };
    for (const Case& c : cases) {
        calls.clear();
        // Each case gets its own world, so groups and disabled parts left by one setup cannot
        // affect the next. The log belongs to the fixture and is cleared by hand instead.
        World w;
        GameObject* canvasGo = w.CreateObject("Canvas");
        canvasGo->AddComponent<Canvas>();
        GameObject* go = w.CreateObject("button", canvasGo->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->sizeDelta = {300, 120};
        go->AddComponent<Image>();
        go->AddComponent<UiTestProbe>();
        auto* b = go->AddComponent<Button>();
        // Two listeners are attached, one authored and found by name, one in code. A single click
        // therefore leaves two log entries, hence the factor 2 below, and the authored one must
        // come first.
        b->onClick.Add({Ref<GameObject>(go), "UiTestProbe", "Hit", {}});
        b->clicked.Add(this, [this] { calls.push_back("clicked"); });
        c.setup(*b, *canvasGo);
        auto& ui = w.GetSystem<UISystem>();
        ui.PointerDown(0, c.down);
        ui.PointerUp(0, c.up);
        EXPECT_EQ(static_cast<int>(calls.size()), 2 * c.clicks) << c.name;
        if (c.clicks) {
            EXPECT_EQ(calls, (std::vector<std::string>{"onClick", "clicked"})) << c.name;
        }
        // The automation driver's path: IsInteractable, then Click, which refuses on its own too.
        EXPECT_EQ(b->IsInteractable(), c.interactable) << c.name;
        // Clears what the pointer route logged, so the count below belongs to Click alone.
        calls.clear();
        b->Click();
        EXPECT_EQ(calls.size(), c.interactable ? 2u : 0u) << c.name;
    }
}

// A held control runs its press once, and its release exactly once for each press, also when it is
// switched off mid-press, so a repeat it started always stops; it does not press while not interactable.
TEST_F(UITest, HoldButtonReleasesEveryPressOnceEvenWhenSwitchedOff) {
    // No canvas or graphic is needed, because the handlers are called directly instead of through
    // the UISystem's raycast.
    GameObject* go = world.CreateObject("plus");
    go->AddComponent<UiTestProbe>();
    auto* b = go->AddComponent<HoldButton>();
    b->onPress.Add({Ref<GameObject>(go), "UiTestProbe", "Hold", {true}});
    b->onRelease.Add({Ref<GameObject>(go), "UiTestProbe", "Hold", {false}});
    PointerEventData e;
    b->OnPointerDown(e);
    // A second press while held must add nothing to the log, and likewise the second release
    // below.
    b->OnPointerDown(e);
    EXPECT_TRUE(b->held());
    b->OnPointerUp(e);
    b->OnPointerUp(e);
    b->Press();
    // Deactivating while pressed has to send the pending release by itself. After reactivation the
    // control is no longer held, so the later Release logs nothing.
    go->SetActive(false);
    go->SetActive(true);
    b->interactable = false;
    b->Press();
    b->Release();
    b->interactable = true;
    // Click stands for a whole press and release, which supplies the last pair. In order, the
    // three pairs come from the pointer, from Press cut off by deactivation, and from this Click.
    b->Click();
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release", "press", "release", "press", "release"}));
}

// Covers the value rules first, then loading, notification, the fill and the pointer on a slider
// from 0 to 100.
TEST_F(UITest, SliderClampsRoundsAndNotifiesOnlyOnChange) {
    struct Case {
        float min, max;
        bool whole;
        float set, expect;
    };
    // Whole numbers round halves to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. The
    // result must stay in range, so 12.7 ends at 10, and a range of zero width, 5 to 5, leaves 5
    // as the sole value.
    const Case cases[] = {
        {0, 100, false, 150, 100}, {0, 100, false, -5, 0}, {-1, 1, false, 0.25f, 0.25f},
        {0, 10, true, 3.6f, 4},    {0, 10, true, 2.5f, 2},  {0, 10, true, 3.5f, 4},  // halves to even
        {0, 10, true, 12.7f, 10},  {5, 5, false, 9, 5},
    };
    GameObject* canvas = MakeCanvas();
    for (const Case& c : cases) {
        auto* s = MakeRect(canvas, "slider", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {400, 40})->gameObject()->AddComponent<Slider>();
        // The range and rounding are set before SetValue, because they decide what the value
        // becomes.
        s->minValue = c.min;
        s->maxValue = c.max;
        s->wholeNumbers = c.whole;
        s->SetValue(c.set);
        EXPECT_FLOAT_EQ(s->value(), c.expect) << c.min << ".." << c.max << " set " << c.set;
        const reflect::TypeInfo* t = reflect::Registry::Get().Find("Slider");
        // Reads through reflection as well, where the field is called "max" and not maxValue. The
        // value seen there must be the clamped one, not the one that was passed in.
        EXPECT_EQ(t->FindField("value")->get(s), reflect::Json(c.expect));
        EXPECT_EQ(t->FindField("max")->get(s), reflect::Json(c.max));
    }

    // Scene data sets fields in any order before Awake: nothing is clamped away or announced early.
    world.BeginConstruct();
    GameObject* go = world.CreateObject("volume", canvas->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->sizeDelta = {400, 40};
    go->AddComponent<Image>();
    go->AddComponent<UiTestProbe>();
    auto* s = go->AddComponent<Slider>();
    // Set while maxValue has not been raised yet. If the value were clamped at once, the 50 could
    // be lost before the range that allows it arrives, so the check has to wait until
    // EndConstruct.
    s->SetValue(50);
    s->maxValue = 100;
    s->wholeNumbers = true;
    s->onValueChanged.Add({Ref<GameObject>(go), "", "Volume", {}});
    auto* fillRt = MakeRect(go, "fill", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
    s->fillRect = fillRt;
    world.EndConstruct(go);
    EXPECT_FLOAT_EQ(s->value(), 50);
    // Loading a value is not a change made by the user or by code, so the listener authored above
    // stays silent.
    EXPECT_TRUE(calls.empty());
    int events = 0;
    s->valueChanged.Add(this, [&](float) { ++events; });
    s->SetValue(75);
    s->SetValue(75.2f);  // rounds to the same value
    // The comparison happens after rounding: 75.2 becomes 75, which equals the current value, so
    // the second call tells nobody.
    EXPECT_EQ(events, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"volume 75"})) << "a one-parameter call gets the value";
    ui().UpdateLayout();
    // The slider drives the fill through its right anchor: 75 of 100 gives 0.75, and 0.75 of the
    // 400 pixel width is 300.
    EXPECT_FLOAT_EQ(fillRt->anchorMax.x, 0.75f);
    EXPECT_NEAR(fillRt->screenRect().width(), 300.0f, 0.01f);
    // A press a quarter along sets a quarter, dragging follows; a progress bar ignores the pointer.
    ui().PointerDown(0, {760 + 100, 540});
    // The slider covers 760 to 1160, so a press 100 pixels in is 100 / 400 of the range. Moving to
    // 300 pixels in gives 75.
    EXPECT_FLOAT_EQ(s->value(), 25);
    ui().PointerMove(0, {760 + 300, 540});
    ui().PointerUp(0, {760 + 300, 540});
    EXPECT_FLOAT_EQ(s->value(), 75);
    s->interactable = false;
    // This press lies 10 pixels in and would set a value near 2 if the pointer were heeded.
    ui().PointerDown(0, {770, 540});
    ui().PointerUp(0, {770, 540});
    EXPECT_FLOAT_EQ(s->value(), 75);
}

TEST(UIRichText, ColourTagsSplitIntoRuns) {
    const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1}, plain{1, 1, 1, 1};
    // Builds an expected run. The flag has tells whether a colour tag applied; without one the
    // colour must still equal plain, since runs are compared as a whole.
    auto run = [](std::string t, glm::vec4 c, bool has = true, bool bold = false) { return TextRun{std::move(t), has, c, bold, false}; };
    struct Case {
        const char* in;
        std::vector<TextRun> out;
    };
    // Colours nest: closing the inner tag in "a, b, c" returns to red, not to plain. Text inside
    // tags that are not understood is kept with the tag itself, whereas the size tag is dropped
    // and its text joins the following space as "big ". In the eight digit form the last pair is
    // alpha, so 80 hexadecimal becomes 128 / 255. Empty input gives no runs at all, not one empty
    // run.
    const Case cases[] = {
        {"<color=red>Cannot Change Placement</color> when Customer is using Shelf",
         {run("Cannot Change Placement", red), run(" when Customer is using Shelf", plain, false)}},
        {"Incorrect Amount", {run("Incorrect Amount", plain, false)}},
        {"<color=#00FF00>+$12.50</color>", {run("+$12.50", green)}},
        {"<color=#FF000080>half</color>", {run("half", {1, 0, 0, 128 / 255.0f})}},
        {"<color=\"blue\">q</color>", {run("q", blue)}},
        {"<color=red>a<color=blue>b</color>c</color>d", {run("a", red), run("b", blue), run("c", red), run("d", plain, false)}},
        {"<b>Bold</b> text", {run("Bold", plain, false, true), run(" text", plain, false)}},
        {"<color=red><b>x</b></color>", {run("x", red, true, true)}},
        {"<u>x</u>", {run("<u>x</u>", plain, false)}},  // unknown tags stay as text
        {"<color=blurple>x</color>", {run("<color=blurple>x", plain, false)}},  // unknown colour: literal; the stray close is dropped
        {"1 <3 cats > 2 dogs", {run("1 <3 cats > 2 dogs", plain, false)}},
        {"<color=red>never closed", {run("never closed", red)}},
        {"<size=40>big</size> <i>it</i>", {run("big ", plain, false), TextRun{"it", false, plain, false, true}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRichText(c.in), c.out) << c.in;
    EXPECT_EQ(StripRichText("<color=red>Cannot Change Placement</color> when Customer is using Shelf"),
              "Cannot Change Placement when Customer is using Shelf");
}

TEST(UIRichText, LinesBreakAtSpacesAcrossRunsAndSplitWordsWiderThanALine) {
    // One unit per byte stands in for a font.
    MeasureText mono = [](const TextRun&, std::string_view s) { return static_cast<float>(s.size()); };
    // Joins the pieces of each line back into one string, so the expectations look at where lines
    // break and not at how runs were cut. With wrap off the width is ignored.
    auto lines = [&](const std::string& rich, float width, bool wrap = true) {
        std::vector<std::string> out;
        for (auto& l : BreakLines(ParseRichText(rich), width, wrap, mono)) {
            std::string s;
            for (auto& p : l.pieces) s += p.text;
            out.push_back(s);
        }
        return out;
    };
    using V = std::vector<std::string>;
    // "Hello big" measures exactly 9, so a line may fill the width completely. The space at the
    // break belongs to neither line.
    EXPECT_EQ(lines("Hello big world", 9), (V{"Hello big", "world"}));
    EXPECT_EQ(lines("Hello big world", 100), (V{"Hello big world"}));
    EXPECT_EQ(lines("Hello big world", 5, false), (V{"Hello big world"}));
    EXPECT_EQ(lines("one\ntwo three", 20), (V{"one", "two three"}));
    // "Can" and "not" sit in different runs with no space between them, so they must be measured
    // together as one word of 6.
    EXPECT_EQ(lines("<color=red>Can</color>not move", 6), (V{"Cannot", "move"})) << "a word spans runs";
    // A word wider than the line is cut at the width, and its rest "gh" starts a new line. "gh ij"
    // would need 5 units, so "ij" moves on.
    EXPECT_EQ(lines("abcdefgh ij", 3), (V{"abc", "def", "gh", "ij"}));
    auto l = BreakLines(ParseRichText("<color=red>red</color> plain"), 100, true, mono);
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(l[0].pieces.size(), 2u);
    // Pieces are placed end to end: "red" takes 3 units, so " plain" starts at 3, and with its 6
    // the line is 9 wide.
    EXPECT_FLOAT_EQ(l[0].pieces[1].x, 3.0f);
    EXPECT_FLOAT_EQ(l[0].width, 9.0f);
}

// Needs the layout group, the scroll view and the pointer code to agree: the group sizes the
// content, the scroll view clamps it to the viewport, and a drag starting on a button has to go to
// the scroll view.
TEST_F(UITest, ScrollViewClampsClipsAndADragOverAButtonScrollsInsteadOfClicking) {
    GameObject* canvas = MakeCanvas();
    // A 400x300 viewport at the centre holding a column of 5 rows of 100 (500 tall with 4 gaps of 10: 540).
    auto* view = MakeRect(canvas, "view", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {400, 300});
    view->gameObject()->AddComponent<Image>();
    auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
    // Starts 200 below the viewport's top on purpose, so the first layout has something to clamp.
    auto* content = MakeRect(view->gameObject(), "content", {0, 1}, {1, 1}, {.5f, 1}, {0, -200}, {0, 0});
    auto* column = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    column->spacing = 10;
    // Lets the column set the rows' width, stretching them from 50 to the viewport's 400.
    // fitContent then gives the content, whose own height is 0, the total height of its rows.
    column->controlChildSize = true;
    column->fitContent = true;
    std::vector<Button*> rows;
    for (int i = 0; i < 5; ++i) {
        auto* r = MakeRect(content->gameObject(), "row" + std::to_string(i), {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {50, 100});
        r->gameObject()->AddComponent<Image>();
        rows.push_back(r->gameObject()->AddComponent<Button>());
    }
    scroll->content = content;
    ui().UpdateLayout();
    // Rows fill the width, stack from the top; the content fits them and is clamped to the top.
    EXPECT_NEAR(content->screenRect().height(), 540.0f, 0.01f);
    // The content's top is pulled up to the viewport's top at 690, which leaves its bottom at 690
    // - 540 = 150. The second row starts one row and one gap lower, at 580.
    ExpectRect(content->screenRect(), {760, 150}, {1160, 690}, "content clamped to the top");
    ExpectRect(rows[1]->gameObject()->GetComponent<RectTransform>()->screenRect(), {760, 480}, {1160, 580}, "second row");
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f);
    // Rows below the viewport's bottom (390) are clipped away from pointers; visible ones are hit.
    EXPECT_EQ(HitNames({960, 400}).front(), "row2");
    EXPECT_EQ(HitNames({960, 300}), (std::vector<std::string>{})) << "row3 lies here, hidden";

    // Dragging up 120 pixels over row0 scrolls the list and does not click row0.
    int clicks = 0;
    rows[0]->clicked.Add(this, [&] { ++clicks; });
    ui().PointerDown(0, {960, 640});
    // The move comes in two parts of 60 pixels, both of which must count, because the content is
    // expected to have travelled the full 120.
    ui().PointerMove(0, {960, 700});
    ui().PointerMove(0, {960, 760});
    ui().PointerUp(0, {960, 760});
    EXPECT_EQ(clicks, 0);
    ui().UpdateLayout();
    // The content can scroll by 540 - 300 = 240 at most, so 120 is within the range and is not
    // clamped.
    EXPECT_NEAR(content->screenRect().max.y, 690.0f + 120.0f, 0.01f);
    // A wheel notch away from the user scrolls back up; the clamp stops at the top.
    ui().Scroll({960, 540}, {0, 10});
    ui().UpdateLayout();
    // The scroll of 10 units must cover at least the 120 pixels of the drag, and whatever exceeds
    // them is cut off at the top.
    ExpectRect(content->screenRect(), {760, 150}, {1160, 690}, "clamped again");
    // A plain tap still clicks.
    ui().PointerDown(0, {960, 640});
    // The pointer drifts by about two pixels between press and release. So small a move must count
    // as a tap and not as a drag, or unsteady fingers could hardly click.
    ui().PointerUp(0, {962, 641});
    EXPECT_EQ(clicks, 1);
}

// Follows the keyboard's ownership: a press on the field takes it, and Enter, Escape or a press
// elsewhere gives it back. Typed text goes to the UISystem, which hands it to the focused field.
TEST_F(UITest, NumberFieldTakesTheKeyboardOnPressAndFiltersWhatIsTyped) {
    GameObject* canvas = MakeCanvas();
    auto* fieldRt = MakeRect(canvas, "amount", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {400, 100});
    fieldRt->gameObject()->AddComponent<Image>();
    auto* field = fieldRt->gameObject()->AddComponent<InputField>();
    auto* label = MakeRect(fieldRt->gameObject(), "text", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0})->gameObject()->AddComponent<Text>();
    field->textComponent = label;
    field->contentType = ContentType::DecimalNumber;
    std::vector<std::string> ended;
    field->endEdit.Add(this, [&](const std::string& s) { ended.push_back(s); });

    EXPECT_FALSE(ui().TextInput("1")) << "nothing has the keyboard yet";
    ui().PointerDown(0, {960, 540});
    ui().PointerUp(0, {960, 540});
    ASSERT_TRUE(ui().wantsTextInput());
    ui().TextInput("-12a.5.0");
    // Filtering works character by character: the letter and the second point are dropped, while
    // the leading minus, the first point and the digits stay.
    EXPECT_EQ(field->text(), "-12.50");
    ui().KeyDown(UISystem::Key::Backspace);
    ui().KeyDown(UISystem::Key::Enter);
    // Enter reports the text as it stands after the Backspace, once, and releases the keyboard.
    EXPECT_EQ(ended, (std::vector<std::string>{"-12.5"}));
    EXPECT_FALSE(ui().wantsTextInput());
    ui().UpdateLayout();
    EXPECT_EQ(label->text, "-12.5");

    // Escape restores what the field held before the edit; a press elsewhere also ends an edit.
    field->ActivateInputField();
    ui().TextInput("9");
    ui().KeyDown(UISystem::Key::Escape);
    // The 9 typed after reactivation is discarded, and the text goes back to what it was when the
    // edit began.
    EXPECT_EQ(field->text(), "-12.5");
    field->ActivateInputField();
    ui().PointerDown(0, {10, 10});
    EXPECT_FALSE(field->isFocused());
    // Enter, Escape and the press outside each ended one edit, and endEdit fires for a cancelled
    // edit as well.
    EXPECT_EQ(ended.size(), 3u);
}

// Keyboard and gamepad navigation: a column of buttons with one beside the middle, inside a panel,
// and one outside the panel that navigation never reaches.
TEST_F(UITest, NavigationMovesByDirectionAndReadingOrderInsideItsScope) {
    GameObject* canvas = MakeCanvas();
    GameObject* panel = MakeRect(canvas, "Panel", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0})->gameObject();
    // Adds a clickable box that logs its own name. The name is kept as a pointer, which works
    // because the callers pass string literals.
    auto button = [&](GameObject* parent, const char* name, glm::vec2 pos) {
        Image* img = MakeBox(parent, name, pos, {200, 80});
        auto* b = img->gameObject()->AddComponent<Button>();
        b->clicked.Add(this, [this, name] { calls.push_back(name); }, name);
        return b;
    };
    button(panel, "Top", {0, 200});
    button(panel, "Middle", {0, 0});
    button(panel, "Beside", {400, 20});
    button(panel, "Bottom", {0, -200});
    Button* hidden = button(panel, "Skipped", {0, -100});
    // Lies between Middle and Bottom, so a Down from Middle would land here if the flag were
    // ignored.
    hidden->navigable = false;
    button(canvas, "Outside", {0, 400});
    using Move = UISystem::NavMove;
    struct Step {
        Move move;
        const char* lands;
    };
    // The first move picks the first control in reading order, whatever its direction. Reading
    // order goes by rows from the top: Top, Beside (a little higher than Middle), Middle, Bottom.
    const Step steps[] = {{Move::Down, "Top"},     {Move::Down, "Middle"},    {Move::Right, "Beside"}, {Move::Left, "Middle"},
                          {Move::Down, "Bottom"},  {Move::Down, "Bottom"},    {Move::Next, "Top"},     {Move::Previous, "Bottom"},
                          {Move::Previous, "Middle"}, {Move::Previous, "Beside"}, {Move::Up, "Top"}};
    for (const Step& s : steps) {
        ui().Navigate(s.move, panel);
        // Asserted rather than expected, since the next line dereferences the selection.
        ASSERT_NE(ui().selected(), nullptr);
        EXPECT_EQ(ui().selected()->gameObject()->name, s.lands);
    }
    EXPECT_TRUE(ui().Submit());
    EXPECT_EQ(calls, std::vector<std::string>{"Top"});
    // A press of the pointer hands control back to it.
    ui().PointerDown(UISystem::kMousePointer, {10, 10});
    EXPECT_EQ(ui().selected(), nullptr);
    // With nothing selected, Submit reports that it did nothing, so the caller can tell the press
    // was not used.
    EXPECT_FALSE(ui().Submit());
}

// At 1280x720 the scaled canvas works at 2/3, so a user scale of 0.75 brings it to 0.5. The fixed
// canvas keeps its own factor of 2 whatever the screen or the user scale.
TEST_F(UITest, TheUserScaleMultipliesScreenScaledCanvasesOnly) {
    auto* scaled = MakeCanvas()->GetComponent<Canvas>();
    auto* fixed = MakeCanvas()->GetComponent<Canvas>();
    fixed->uiScaleMode = ScaleMode::ConstantPixelSize;
    fixed->scaleFactor = 2.0f;
    SetScreen(1280, 720);
    // The user scale is shared by all canvases in the process, so it is put back at the end. The
    // loop uses EXPECT, which carries on after a failure, so that line is still reached.
    const float saved = Canvas::userScale;
    for (float user : {1.0f, 0.75f, 1.25f}) {
        Canvas::userScale = user;
        EXPECT_NEAR(scaled->currentScale(), 2.0f / 3.0f * user, 1e-5f) << user;
        EXPECT_EQ(fixed->currentScale(), 2.0f) << user;
    }
    Canvas::userScale = saved;
}

namespace {

// A small interface: a panel stacking three buttons with labels, a faded group holding a toggle-like
// slider, and a clipped box, across two canvases. Built alike in two worlds to compare their layouts.
struct Sample {
    // The named pointers are plain and dangle once their object is destroyed. After a change that
    // destroys something, go through all instead.
    GameObject* canvas = nullptr;
    GameObject* top = nullptr;
    RectTransform* panel = nullptr;
    std::vector<RectTransform*> rows;
    Text* label = nullptr;
    RectTransform* group = nullptr;
    RectTransform* box = nullptr;
    std::vector<Ref<RectTransform>> all;  // destroyed ones read as gone
};

// Must build the same tree in the same order each time, because the comparisons pair elements by
// their index in all.
Sample BuildSample(World& w) {
    Sample s;
    auto canvasAt = [&](const char* name, int order) {
        GameObject* go = w.CreateObject(name);
        auto* c = go->AddComponent<Canvas>();
        c->referenceResolution = {1920.0f, 1080.0f};
        c->sortOrder = order;
        return go;
    };
    auto rect = [&](GameObject* parent, const std::string& name, glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pos, glm::vec2 size) {
        GameObject* go = w.CreateObject(name, parent->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = aMin;
        rt->anchorMax = aMax;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        // Records elements in creation order, and that order gives the row indices further down.
        s.all.emplace_back(rt);
        return rt;
    };
    s.canvas = canvasAt("canvas", 0);
    s.top = canvasAt("top", 3);
    s.panel = rect(s.canvas, "panel", {.5f, .5f}, {.5f, .5f}, {-200, 0}, {500, 600});
    s.panel->gameObject()->AddComponent<Image>();
    auto* column = s.panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    column->spacing = 10;
    column->padding = {20, 20, 20, 20};
    column->controlChildSize = true;
    for (int i = 0; i < 3; ++i) {
        auto* r = rect(s.panel->gameObject(), "row" + std::to_string(i), {.5f, .5f}, {.5f, .5f}, {0, 0}, {0, 120});
        // The button before its image: roles are found whatever the component order.
        r->gameObject()->AddComponent<Button>()->pressedScale = 0.9f;
        r->gameObject()->AddComponent<Image>();
        auto* l = rect(r->gameObject(), "label" + std::to_string(i), {0, 0}, {1, 1}, {0, 0}, {-10, -10});
        Text* t = l->gameObject()->AddComponent<Text>();
        t->text = "Row " + std::to_string(i);
        // Makes the labels take raycasts, so a label laid out wrongly also shows up in the hit
        // lists.
        t->raycastTarget = true;
        if (i == 1) s.label = t;
    }
    // The panel is entry 0, and each row is followed by its label, so the rows stand at 1, 3 and
    // 5. Adding an element earlier or between them shifts these numbers.
    s.rows = {s.all[1].get(), s.all[3].get(), s.all[5].get()};
    s.group = rect(s.top, "group", {0, 0}, {0, 0}, {300, 200}, {400, 200});
    s.group->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* slider = rect(s.group->gameObject(), "slider", {0, 0}, {1, 1}, {0, 0}, {-40, -40});
    slider->gameObject()->AddComponent<Image>();
    slider->gameObject()->AddComponent<Slider>();
    auto* clip = rect(s.top, "clip", {1, 1}, {1, 1}, {-200, -150}, {200, 200});
    clip->gameObject()->AddComponent<RectMask2D>();
    // At 300 across, the box is larger than the 200 pixel mask around it, so part of it is cut off
    // and the hit grid can tell clipped from unclipped.
    s.box = rect(clip->gameObject(), "box", {.5f, .5f}, {.5f, .5f}, {50, 50}, {300, 300});
    s.box->gameObject()->AddComponent<Image>();
    return s;
}

}  // namespace

// Every input of the layout changed after a first pass must give what a world built with that
// input from the start lays out: rectangles, and what is hit where, in the same order.
TEST_F(UITest, AChangedInputLaysOutAsAFreshWorldDoes) {
    struct Case {
        const char* name;
        // Applied to both worlds, so it must reach its objects through the arguments and depend on
        // nothing else that differs between them.
        void (*change)(World&, Sample&);
    };
    const Case cases[] = {
        {"anchor", [](World&, Sample& s) { s.box->anchorMin = s.box->anchorMax = {0, 0}; }},
        {"size", [](World&, Sample& s) { s.rows[0]->sizeDelta.y = 200; }},
        {"pivot", [](World&, Sample& s) { s.group->pivot = {0, 1}; }},
        {"parent resize", [](World&, Sample& s) { s.panel->sizeDelta = {700, 500}; }},
        {"text", [](World&, Sample& s) { s.label->text = "A much longer label than before"; }},
        {"deactivated", [](World&, Sample& s) { s.rows[1]->gameObject()->SetActive(false); }},
        {"sibling order", [](World&, Sample& s) { s.rows[2]->transform()->SetSiblingIndex(0); }},
        {"group alpha and raycasts",
         [](World&, Sample& s) { s.group->gameObject()->GetComponent<CanvasGroup>()->blocksRaycasts = false; }},
        {"graphic off", [](World&, Sample& s) { s.panel->gameObject()->GetComponent<Image>()->SetEnabled(false); }},
        {"canvas order", [](World&, Sample& s) { s.canvas->GetComponent<Canvas>()->sortOrder = 9; }},
        {"screen size", [](World&, Sample&) { Screen::width = 1280, Screen::height = 720; }},
        {"canvas scale", [](World&, Sample& s) { s.top->GetComponent<Canvas>()->matchWidthOrHeight = 1.0f; }},
        {"destroyed", [](World& w, Sample& s) { w.Destroy(s.rows[0]->gameObject()); }},
        {"transform moved", [](World&, Sample& s) { s.box->transform()->SetLocalPosition(s.box->transform()->localPosition() + glm::vec3(40, 0, 0)); }},
    };
    const float dt = 1.0f / 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the size for the first world, since the screen case leaves 1280x720 behind. The
        // fresh world is built after the change and thus starts at the new size.
        SetScreen(1920, 1080);
        World changed;
        Sample a = BuildSample(changed);
        changed.Step(dt);
        // Full frames run before the change, so results kept from them exist and would be exposed
        // if the changed input failed to renew them.
        changed.Step(dt);
        c.change(changed, a);
        changed.Step(dt);
        World fresh;
        Sample b = BuildSample(fresh);
        // Changed before its first frame, so this world has no earlier pass to keep anything from.
        c.change(fresh, b);
        fresh.Step(dt);

        auto& ua = changed.GetSystem<UISystem>();
        auto& ub = fresh.GetSystem<UISystem>();
        ASSERT_EQ(a.all.size(), b.all.size());
        for (std::size_t i = 0; i < a.all.size(); ++i) {
            // Checks that an element is gone in both worlds or in neither, which must be settled
            // before either reference is followed.
            ASSERT_EQ(!a.all[i], !b.all[i]) << i;
            // Inactive elements are skipped, as their rectangles are not part of what is laid out.
            if (!a.all[i] || !a.all[i]->gameObject()->activeInHierarchy()) continue;
            GameObject* ga = a.all[i]->gameObject();
            ExpectRect(a.all[i]->screenRect(), b.all[i]->screenRect().min, b.all[i]->screenRect().max, ga->name);
        }
        auto names = [](std::vector<RaycastHit> hits) {
            std::vector<std::string> out;
            for (auto& h : hits) out.push_back(h.gameObject->name);
            return out;
        };
        // Probes a grid of 26 by 15 points. Comparing name lists at each one catches errors in
        // order, clipping and group settings that equal rectangles would not reveal.
        for (float x = 20; x < 1920; x += 75)
            for (float y = 20; y < 1080; y += 75)
                EXPECT_EQ(names(ua.RaycastAll({x, y})), names(ub.RaycastAll({x, y}))) << x << "," << y;
    }
}

// Headless nothing draws, and the end-of-frame pass leaves the layout to whoever reads it next: a
// change made since the last frame must read as a drawn world, which laid out at that frame's end, has it.
TEST_F(UITest, AHeadlessReaderSeesWhatADrawnWorldLaysOut) {
    struct Case {
        const char* name;
        void (*before)(World&, Sample&);  // before the first frames, or null
        void (*change)(World&, Sample&);  // after them, and before the frame the readers follow
    };
    const Case cases[] = {
        {"panel opened", [](World&, Sample& s) { s.group->gameObject()->SetActive(false); },
         [](World&, Sample& s) { s.group->gameObject()->SetActive(true); }},
        {"panel closed", nullptr, [](World&, Sample& s) { s.rows[1]->gameObject()->SetActive(false); }},
        {"resized in a layout group", nullptr, [](World&, Sample& s) { s.rows[0]->sizeDelta.y = 200; }},
        {"transform moved", nullptr, [](World&, Sample& s) { s.box->transform()->SetLocalPosition(s.box->transform()->localPosition() + glm::vec3(40, 0, 0)); }},
        {"destroyed", nullptr, [](World& w, Sample& s) { w.Destroy(s.rows[0]->gameObject()); }},
        {"screen size", nullptr, [](World&, Sample&) { Screen::width = 1280, Screen::height = 720; }},
        // A list scrolled to its end that shrinks for a frame is clamped then, and stays so when it grows back.
        {"scroll view clamped in between", [](World& w, Sample& s) {
             auto* view = w.CreateObject("view", s.top->transform())->AddComponent<RectTransform>();
             view->sizeDelta = {300, 300};
             view->gameObject()->AddComponent<RectMask2D>();
             auto* content = w.CreateObject("content", view->transform())->AddComponent<RectTransform>();
             // Anchored and pivoted at the top middle, so a positive y scrolls upwards. At 900
             // tall in a 300 tall view the furthest scroll is 600, which is where the content
             // starts.
             content->anchorMin = content->anchorMax = content->pivot = {0.5f, 1.0f};
             content->sizeDelta = {300, 900};
             content->anchoredPosition = {0, 600};
             content->gameObject()->AddComponent<Image>();
             auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
             scroll->content.Reset(content);
             s.all.emplace_back(view);
             // The content is added last, and the change below finds it with all.back().
             s.all.emplace_back(content);
         },
         [](World& w, Sample& s) {
             // At 400 tall the furthest scroll is 100, so the frame in between must bring the
             // position from 600 down to 100. Growing back to 900 would allow 600 again, so a
             // world that skipped that frame's layout would end 500 pixels off.
             s.all.back()->sizeDelta.y = 400;
             w.Step(1.0f / 60);
             s.all.back()->sizeDelta.y = 900;
         }},
    };
    struct Read {
        // Holds plain rectangles and names, so the results outlive the world they were read from.
        std::vector<Rect> rects;
        std::vector<std::vector<std::string>> hits;
    };
    const bool wasHeadless = Application::isHeadless;
    // Plays one case from start to finish in a world of its own. The headless flag and the screen
    // size are set before the world is built, so no frame runs under the previous case's settings.
    auto run = [](const Case& c, bool headless) {
        Application::isHeadless = headless;
        SetScreen(1920, 1080);
        World w;
        Sample s = BuildSample(w);
        if (c.before) c.before(w, s);
        w.Step(1.0f / 60);
        w.Step(1.0f / 60);
        c.change(w, s);
        // The last frame after the change. A drawn world lays out at its end, while a headless one
        // does so when the rectangles and hits below are read, and both must give the same answer.
        w.Step(1.0f / 60);
        Read r;
        for (auto& rt : s.all)
            if (rt && rt->gameObject()->activeInHierarchy()) r.rects.push_back(rt->screenRect());
        for (float x = 20; x < 1920; x += 75)
            for (float y = 20; y < 1080; y += 75) {
                r.hits.emplace_back();
                for (auto& h : w.GetSystem<UISystem>().RaycastAll({x, y})) r.hits.back().push_back(h.gameObject->name);
            }
        return r;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read drawn = run(c, false), headless = run(c, true);
        // Asserted first, because the loop indexes both lists by the drawn one's length. A
        // differing count means an element is active in one run and not in the other.
        ASSERT_EQ(drawn.rects.size(), headless.rects.size());
        for (std::size_t i = 0; i < drawn.rects.size(); ++i)
            ExpectRect(headless.rects[i], drawn.rects[i].min, drawn.rects[i].max, std::to_string(i));
        EXPECT_EQ(drawn.hits, headless.hits);
    }
    Application::isHeadless = wasHeadless;
}
