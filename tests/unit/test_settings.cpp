/*
 * Runs the settings and key bindings through the real store and input code, with no window needed.
 * The settings tests write to a temporary preference store made current for the process, then
 * check what is returned, what is stored and what is applied. The binding tests edit a plain
 * InputSettings value through ControlBindings. The menu tests feed hand-made SDL events to the
 * input system and read the outcome from VirtualInput. The current store, the canvas scale, the
 * headless flag and VirtualInput are shared by the whole process, so the fixture and the rig put
 * them back after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <SDL.h>

#include "TestSupport.h"
#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/input/VirtualInput.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/ui/Canvas.h"
#include "game/model/PrefKeys.h"
#include "game/settings/ControlBindings.h"
#include "game/settings/GameSettings.h"

using engine::InputSettings;
using engine::storage::PreferenceStore;
using Slot = ControlBindings::Slot;

namespace {

// Gives each test its own store file. Members are destroyed in reverse order, so store_ goes
// before tmp_ removes the folder its file lies in.
class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = std::make_unique<PreferenceStore>(tmp_.path() / "prefs.db");
        PreferenceStore::SetCurrent(store_.get());
        // The scale is a static that SetUIScale changes, so it is remembered here and put back in
        // TearDown; otherwise a later test would inherit it.
        savedScale_ = engine::ui::Canvas::userScale;
    }
    void TearDown() override {
        // Withdrawn before store_ is destroyed, so the current store never points at a dead
        // object.
        PreferenceStore::SetCurrent(nullptr);
        engine::ui::Canvas::userScale = savedScale_;
    }
    TempDir tmp_{"petshop-settings"};
    std::unique_ptr<PreferenceStore> store_;
    float savedScale_ = 1.0f;
};

}  // namespace

// What a damaged or hand-edited store holds comes back as something the game can use, logged.
TEST_F(GameSettingsTest, StoredValuesOutOfRangeAreLoggedAndReplacedByTheirDefaults) {
    struct Case {
        const char* key;
        float stored;
        float reads;  // what Load() gives and what the store holds after
        bool logged;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A bad value gives way to the default, not to the nearest limit: MasterVolume -0.5 reads 1.0,
    // where clamping would give 0.0. NaN needs its own row because every ordered comparison with
    // it is false, so a plain "below minimum or above maximum" test would let it through.
    const Case cases[] = {
        {"MusicVolume", 0.4f, 0.4f, false}, {"MusicVolume", 7.0f, 1.0f, true},   {"MasterVolume", -0.5f, 1.0f, true},
        {"EffectsVolume", nan, 1.0f, true}, {"UIScale", 0.1f, 1.0f, true},       {"UIScale", 1.25f, 1.25f, false},
        {"Fullscreen", 3, 0, true},         {"Fullscreen", 1, 1, false},         {"VSync", -1, 1, true},
        {"VSync", 0, 0, false},             {"WindowWidth", 100, 1280, true},    {"WindowHeight", 99999, 720, true},
        {"WindowWidth", 1600, 1600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        // Each row starts from an empty store, so a log line can only come from the key under
        // test.
        store_->DeleteAll();
        // The key's declared kind picks the setter. The lookup result is used unchecked, so each
        // key in the table must be one PrefKeys knows.
        if (PrefKeys::FindKnownKey(c.key)->kind == PreferenceStore::Kind::Float) store_->SetFloat(c.key, c.stored);
        else store_->SetInt(c.key, static_cast<int>(c.stored));
        CapturedLog log;
        GameSettings s = GameSettings::Load();
        const std::string k = c.key;
        // The last branch takes whatever is left as the window height, so a new key in the table
        // needs a branch of its own here.
        float got = k == "MusicVolume" ? s.musicVolume : k == "MasterVolume" ? s.masterVolume : k == "EffectsVolume" ? s.effectsVolume
                  : k == "UIScale" ? s.uiScale : k == "Fullscreen" ? float(s.fullscreen) : k == "VSync" ? float(s.vsync)
                  : k == "WindowWidth" ? float(s.window.width) : float(s.window.height);
        EXPECT_EQ(got, c.reads);
        EXPECT_EQ(log.Count({"settings: the stored", c.key, "; using"}) > 0, c.logged);
        // Replaced in the store, so the next start reads it clean.
        CapturedLog again;
        // The second Load() must log nothing at all, for good rows and bad ones alike; this shows
        // the first one wrote its replacement back.
        GameSettings::Load();
        EXPECT_EQ(again.Count({"settings:"}), 0);
    }
}

TEST_F(GameSettingsTest, SettersClampToTheirRangeOnWholeStepsAndApplyAtOnce) {
    struct Case {
        float (*set)(float);
        float (*stored)();
        float value, kept;
    };
    // Unlike loading, a setter pulls the value to the nearest limit: -1.0 is kept as 0.0 and
    // infinity as 1.0. Within the range it snaps to a step, so 0.73 becomes 0.7. The lambdas
    // capture nothing, which lets them convert to the plain function pointer the table holds.
    const Case cases[] = {
        {&GameSettings::SetMusicVolume, &PrefKeys::MusicVolume, 1.7f, 1.0f},
        {&GameSettings::SetMasterVolume, &PrefKeys::MasterVolume, -1.0f, 0.0f},
        {&GameSettings::SetEffectsVolume, &PrefKeys::EffectsVolume, 0.73f, 0.7f},
        {&GameSettings::SetEffectsVolume, &PrefKeys::EffectsVolume, std::numeric_limits<float>::infinity(), 1.0f},
        {[](float v) { return GameSettings::SetUIScale(v); }, &PrefKeys::UIScale, 3.0f, 1.25f},
        {[](float v) { return GameSettings::SetUIScale(v); }, &PrefKeys::UIScale, 0.8f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Both the returned value and the stored one are checked, since a setter could report the
        // clamped value and still save the raw one.
        EXPECT_NEAR(c.set(c.value), c.kept, 1e-6f);
        EXPECT_NEAR(c.stored(), c.kept, 1e-6f);
    }
    // Depends on the row order: 0.8 is what the last UIScale row set. A UIScale row added after it
    // changes this number.
    EXPECT_NEAR(engine::ui::Canvas::userScale, 0.8f, 1e-6f);
    GameSettings::SetWindowSize({100, 100});
    EXPECT_EQ(PrefKeys::WindowWidth(), GameSettings::kMinWindowWidth);
    EXPECT_EQ(PrefKeys::WindowHeight(), GameSettings::kMinWindowHeight);
    EXPECT_EQ(engine::Screen::windowWidth, GameSettings::kMinWindowWidth);
}

TEST(GameSettingsResolutionTest, StepsThroughTheOfferedSizesAndStopsAtTheEnds) {
    using R = GameSettings::Resolution;
    struct Case {
        R from;
        int steps;
        R to;
    };
    // A size not on the list steps to its neighbour in the asked direction: from 1500x800, +1
    // gives 1600x900 and -1 gives 1366x768, while 0 steps leaves it as it is. Below the smallest
    // size, even a step down lands on the smallest, so 800x600 becomes 1024x576.
    const Case cases[] = {
        {{1280, 720}, 1, {1366, 768}}, {{1280, 720}, -1, {1024, 576}}, {{1024, 576}, -1, {1024, 576}},
        {{3840, 2160}, 1, {3840, 2160}}, {{1500, 800}, 1, {1600, 900}}, {{1500, 800}, -1, {1366, 768}},
        {{1500, 800}, 0, {1500, 800}},   {{800, 600}, -1, {1024, 576}},
    };
    for (const Case& c : cases) {
        R got = GameSettings::StepResolution(c.from, c.steps);
        EXPECT_EQ(got, c.to) << c.from.width << "x" << c.from.height << " by " << c.steps << " gave " << got.width << "x" << got.height;
    }
}

TEST(ControlBindingsTest, ARebindMovesTheKeyAndTheSameKeyOnTwoActionsIsAConflict) {
    InputSettings s = InputSettings::Defaults();
    EXPECT_TRUE(ControlBindings::Conflicts(s).empty());  // the defaults never clash
    const ControlAction& interact = *ControlBindings::Find("Interact");
    const ControlAction& forward = *ControlBindings::Find("WalkForward");

    ASSERT_TRUE(ControlBindings::Rebind(s, interact, Slot::Key, "T"));
    // "E" is the name the game asks for, not the key: it stays the map's index while the key
    // behind it becomes T. The gamepad binding is in another slot and is untouched.
    EXPECT_EQ(s.buttons.at("E"), (std::vector<std::string>{"T", "Pad a"}));
    EXPECT_TRUE(ControlBindings::Conflicts(s).empty());

    // Walking forward on G while G also drops: both are marked.
    ASSERT_TRUE(ControlBindings::Rebind(s, forward, Slot::Key, "G"));
    EXPECT_EQ(s.axes.at("Vertical").positive, (std::vector<std::string>{"G", "Up"}));
    // The conflict set holds the clashing inputs, not the actions that share them.
    EXPECT_EQ(ControlBindings::Conflicts(s), std::set<std::string>{"G"});

    struct Case {
        const char* action;
        Slot slot;
        const char* input;
        bool accepted;
        std::vector<std::string> after;  // the action's bindings
    };
    // The rows work on the same settings in turn, so each one starts from what the row before
    // left. Place goes from 3, P to a single P, keeps that through three refused inputs, then
    // takes Pad x and loses it again. A refused input must leave the bindings unchanged.
    // Reordering the rows changes the expected lists.
    const Case cases[] = {
        {"Place", Slot::AltKey, "P", true, {"3", "P", "Pad dpdown"}},   // the other keys become just P
        {"Place", Slot::Key, "P", true, {"P", "Pad dpdown"}},            // not kept twice
        {"Place", Slot::Pad, "T", false, {"P", "Pad dpdown"}},           // a key is no gamepad button
        {"Place", Slot::Key, "Pad x", false, {"P", "Pad dpdown"}},
        {"Place", Slot::Key, "NoSuchKey", false, {"P", "Pad dpdown"}},
        {"Place", Slot::Pad, "Pad x", true, {"P", "Pad x"}},             // Pad x opens boxes too
        {"Place", Slot::Pad, "", true, {"P"}},                           // cleared
        {"Open", Slot::Key, "Mouse Middle", true, {"Mouse Middle", "1", "Pad x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " <- " + c.input);
        const ControlAction& a = *ControlBindings::Find(c.action);
        EXPECT_EQ(ControlBindings::Rebind(s, a, c.slot, c.input), c.accepted);
        EXPECT_EQ(ControlBindings::Bound(s, a), c.after);
    }
    EXPECT_EQ(ControlBindings::Conflicts(s), std::set<std::string>{"G"});  // Pad x left Place with the clear
    // Drop still has its main key G, and only the further key, 4, belongs to the second slot.
    EXPECT_EQ(ControlBindings::InSlot(s, *ControlBindings::Find("Drop"), Slot::AltKey), std::vector<std::string>{"4"});
}

TEST(ControlBindingsTest, ResetRestoresEveryBindingAndKeepsTheLookSettings) {
    InputSettings s = InputSettings::Defaults();
    for (const ControlAction& a : ControlBindings::Actions()) ControlBindings::Rebind(s, a, Slot::Key, "K");
    s.mouseSensitivity = 2.5f;
    s.fieldOfView = 90.0f;
    // Makes sure there is something to undo: with K on every action the bindings must clash before
    // the reset.
    ASSERT_FALSE(ControlBindings::Conflicts(s).empty());
    ControlBindings::ResetToDefaults(s);
    const InputSettings d = InputSettings::Defaults();
    EXPECT_EQ(s.buttons, d.buttons);
    // Compared action by action, which also covers the actions that drive an axis and so are not
    // in the buttons map.
    for (const ControlAction& a : ControlBindings::Actions()) EXPECT_EQ(ControlBindings::Bound(s, a), ControlBindings::Bound(d, a)) << a.id;
    EXPECT_TRUE(ControlBindings::Conflicts(s).empty());
    EXPECT_EQ(s.mouseSensitivity, 2.5f);
    EXPECT_EQ(s.fieldOfView, 90.0f);
}

// Every action the key list offers drives a control the defaults bind.
TEST(ControlBindingsTest, EveryActionHasADefaultBinding) {
    const InputSettings d = InputSettings::Defaults();
    for (const ControlAction& a : ControlBindings::Actions()) EXPECT_FALSE(ControlBindings::Bound(d, a).empty()) << a.id;
}

namespace {

// An input system in its own world, driven by events built by hand. The world member is
// constructed before the constructor body runs and destroyed after the destructor body, so input
// can be used in both.
struct InputRig {
    InputRig() {
        wasHeadless = engine::Application::isHeadless;
        // Set before the input system is fetched, and put back in the destructor to the value
        // found here.
        engine::Application::isHeadless = true;
        engine::VirtualInput::Reset();
        input = &world.GetSystem<engine::InputSystem>();
        input->SetSettings(InputSettings::Defaults());
    }
    ~InputRig() {
        input->SetMenuOpen(false);
        engine::VirtualInput::Reset();
        engine::Application::isHeadless = wasHeadless;
    }
    void Key(SDL_Keycode k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        input->HandleEvent(e);
    }
    void Pad(SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(b);
        input->HandleEvent(e);
    }
    bool wasHeadless;
    engine::World world;
    engine::InputSystem* input;
};

}  // namespace

// While the panel is open, walking stops, nothing the player held stays pressed, and the keys
// press the menu's own buttons; closing it gives the game its keys back.
TEST(InputMenuTest, AnOpenMenuTakesTheKeysFromTheGame) {
    InputRig r;
    r.Key(SDLK_w, true);
    r.Key(SDLK_e, true);
    ASSERT_GT(engine::VirtualInput::GetAxis("Vertical"), 0.0f);
    ASSERT_TRUE(engine::VirtualInput::GetButton("E"));
    r.input->SetMenuOpen(true);
    EXPECT_EQ(engine::VirtualInput::GetAxis("Vertical"), 0.0f);
    EXPECT_FALSE(engine::VirtualInput::GetButton("E"));
    // The held keys are let go and the frame ended, so the table below starts with nothing
    // pressed.
    r.Key(SDLK_w, false);
    r.Key(SDLK_e, false);
    engine::VirtualInput::EndFrame();

    struct Case {
        std::function<void(bool)> press;
        const char* menuButton;
        const char* gameButton;  // what it does in play, not pressed now
    };
    // Each row names at least one button, since the trace below prints whichever is not null. A
    // null menuButton or gameButton skips that check. The last row shows that a key with no menu
    // meaning does nothing, rather than falling through to the game.
    const Case cases[] = {
        {[&](bool d) { r.Key(SDLK_DOWN, d); }, "MenuDown", nullptr},
        {[&](bool d) { r.Key(SDLK_TAB, d); }, "MenuNext", nullptr},
        {[&](bool d) { r.Key(SDLK_RETURN, d); }, "MenuSubmit", "Place"},
        {[&](bool d) { r.Key(SDLK_ESCAPE, d); }, "MenuCancel", nullptr},
        {[&](bool d) { r.Pad(SDL_CONTROLLER_BUTTON_A, d); }, "MenuSubmit", "E"},
        {[&](bool d) { r.Pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN, d); }, "MenuDown", "Place"},
        {[&](bool d) { r.Pad(SDL_CONTROLLER_BUTTON_START, d); }, "MenuCancel", "Menu"},
        {[&](bool d) { r.Pad(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, d); }, "MenuNextTab", "RotateRight"},
        {[&](bool d) { r.Key(SDLK_e, d); }, nullptr, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menuButton ? c.menuButton : c.gameButton);
        c.press(true);
        if (c.menuButton) { EXPECT_TRUE(engine::VirtualInput::GetButtonDown(c.menuButton)); }
        if (c.gameButton) { EXPECT_FALSE(engine::VirtualInput::GetButton(c.gameButton)); }
        // MenuDown, MenuSubmit and MenuCancel are each pressed by two rows, so the first press
        // must be over before the next can count as a new one.
        c.press(false);
        engine::VirtualInput::EndFrame();
        engine::VirtualInput::EndFrame();
    }
    r.input->SetMenuOpen(false);
    r.Key(SDLK_w, true);
    EXPECT_GT(engine::VirtualInput::GetAxis("Vertical"), 0.0f);
}

// A rebind takes the next input of its kind; the new key then plays the action and the old one not.
TEST(InputMenuTest, CapturingTakesTheNextInputOfItsKindAndEscapeCancels) {
    InputRig r;
    r.input->SetMenuOpen(true);
    std::vector<std::string> got;
    auto take = [&](const std::string& n) { got.push_back(n); };

    // The first argument chooses the kind awaited: true for a gamepad button, false for a key.
    r.input->CaptureNextInput(true, take);
    r.Key(SDLK_t, true);  // a key does not go into a gamepad slot
    EXPECT_TRUE(r.input->capturing());
    r.Pad(SDL_CONTROLLER_BUTTON_Y, true);
    EXPECT_FALSE(r.input->capturing());

    r.input->CaptureNextInput(false, take);
    r.Key(SDLK_ESCAPE, true);
    EXPECT_FALSE(r.input->capturing());
    EXPECT_FALSE(engine::VirtualInput::GetButtonDown("MenuCancel"));  // Escape only ended the wait

    r.input->CaptureNextInput(false, take);
    // Delete is reported as an empty name, which Rebind() takes as clearing the slot.
    r.Key(SDLK_DELETE, true);
    r.input->CaptureNextInput(false, take);
    EXPECT_TRUE(r.input->CapturePhysical("T"));  // the driver's way in
    // Four captures ended but only three names arrived: the one ended by Escape never called back.
    EXPECT_EQ(got, (std::vector<std::string>{"Pad y", "", "T"}));

    // This is a copy, so the rebind reaches the input system only through SetSettings. The menu is
    // closed before the key is tried because an open menu keeps game buttons from being pressed.
    InputSettings s = r.input->settings();
    ControlBindings::Rebind(s, *ControlBindings::Find("Interact"), Slot::Key, got.back());
    r.input->SetSettings(s);
    r.input->SetMenuOpen(false);
    r.Key(SDLK_t, true);
    EXPECT_TRUE(engine::VirtualInput::GetButtonDown("E"));
    r.Key(SDLK_t, false);
    engine::VirtualInput::EndFrame();
    r.Key(SDLK_e, true);
    EXPECT_FALSE(engine::VirtualInput::GetButton("E"));
}

// Bindings and look settings written by the panel come back at the next start.
TEST(InputMenuTest, SavedSettingsAreReadBackAtTheNextStart) {
    TempDir tmp("petshop-input");
    InputSettings s = InputSettings::Defaults();
    ControlBindings::Rebind(s, *ControlBindings::Find("Drop"), Slot::Pad, "Pad back");
    s.mouseSensitivity = 2.5f;
    s.invertY = true;
    // Asserted, since the comparison below means something only if the file was really written.
    ASSERT_TRUE(s.Save(tmp.path() / "input.json"));
    InputSettings back = InputSettings::LoadOrCreate(tmp.path() / "input.json");
    EXPECT_EQ(back.buttons, s.buttons);
    EXPECT_EQ(back.mouseSensitivity, 2.5f);
    EXPECT_TRUE(back.invertY);
}
