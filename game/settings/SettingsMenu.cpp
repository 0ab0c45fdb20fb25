/*
 * Runs the settings panel: its tabs, keyboard and gamepad navigation, setting values and the
 * rebinding of controls. PanelShown switches the input system's menu mode and starts on the first
 * tab, after which Update handles a waiting interface scale, then a running capture, then
 * navigation. Rows hand their changes to StepSetting, ActivateSetting or SetSetting, and a changed
 * row is redrawn from the value read back. A rebind goes from BeginRebind through the input
 * system's capture to FinishRebind, with listenRow_ and listenSlot_ marking the button that waits
 * meanwhile.
 */
#include "game/settings/SettingsMenu.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UISystem.h"
#include "game/audio/Settings.h"
#include "game/settings/BindingRow.h"
#include "game/settings/GameSettings.h"
#include "game/services/CustomAnalytics.h"
#include "game/services/GDPRScript.h"
#include "game/settings/SettingRow.h"

using engine::VirtualInput;
using engine::ui::UISystem;

namespace {

// Decides how StepSetting moves a value: a Slider by its range's step, a Switch by flipping, a
// Choice by code of its own.
enum class Kind { Slider, Switch, Choice };
struct Shape {
    Kind kind;
    GameSettings::Range range;
};

// Mouse sensitivity and field of view are kept in input.json; their slider ranges sit inside what
// that file accepts.
constexpr GameSettings::Range kSensitivity{0.1f, 5.0f, 0.1f, 1.0f};
constexpr GameSettings::Range kFieldOfView{50.0f, 100.0f, 1.0f, 65.0f};
// Switches travel as floats, 0 for off and 1 for on, so they share ValueOf and SetSetting with the
// sliders. Anything above 0.5 counts as on.
constexpr GameSettings::Range kSwitch{0.0f, 1.0f, 1.0f, 0.0f};

// Returns null for a name that is not in the table, and the callers check for that. The map is
// built on first use and not changed afterwards, so the returned pointers stay valid. Resolution
// borrows the switch range merely to fill its entry: SetSetting does not clamp a Choice and
// StepSetting does not use its step.
const Shape* ShapeOf(const std::string& setting) {
    static const std::map<std::string, Shape> shapes{
        {"MasterVolume", {Kind::Slider, GameSettings::kVolume}},
        {"MusicVolume", {Kind::Slider, GameSettings::kVolume}},
        {"EffectsVolume", {Kind::Slider, GameSettings::kVolume}},
        {"UIScale", {Kind::Slider, GameSettings::kUIScale}},
        {"MouseSensitivity", {Kind::Slider, kSensitivity}},
        {"FieldOfView", {Kind::Slider, kFieldOfView}},
        {"InvertY", {Kind::Switch, kSwitch}},
        {"Fullscreen", {Kind::Switch, kSwitch}},
        {"VSync", {Kind::Switch, kSwitch}},
        {"Resolution", {Kind::Choice, kSwitch}},
        {"PersonalisedAds", {Kind::Switch, kSwitch}},
        {"ShareStatistics", {Kind::Switch, kSwitch}},
    };
    auto it = shapes.find(setting);
    return it == shapes.end() ? nullptr : &it->second;
}

// Shows a dash for a slot without bindings. Two names shown as A and B become "A / B", because the
// separator is added only once there is text before it.
std::string Joined(const std::vector<std::string>& names) {
    if (names.empty()) return "\u2014";
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : " / ") + ControlBindings::DisplayName(n);
    return out;
}

// The button may be null, as when a row has none for a slot. Image and Text are looked up on the
// button's own object, and either may be absent.
void Paint(engine::ui::Button* b, glm::vec4 color, const std::string& text) {
    if (!b) return;
    if (auto* img = b->gameObject()->GetComponent<engine::ui::Image>()) img->color = color;
    if (auto* t = b->gameObject()->GetComponent<engine::ui::Text>()) t->text = text;
}

}  // namespace

// Keeps the authored hint, since RefreshBindings overwrites the text while listening or in
// conflict and has to put it back later.
void SettingsMenu::Awake() {
    if (hintText) idleHint_ = hintText->text;
}

// Needs both conditions: when a capture is cancelled, listenRow_ stays set until the next Update
// clears it, so the row alone would report a wait that is already over.
bool SettingsMenu::listening() const {
    auto* input = world() ? world()->FindSystem<engine::InputSystem>() : nullptr;
    return listenRow_ && input && input->capturing();
}

engine::InputSystem* SettingsMenu::Input() { return world() ? &world()->GetSystem<engine::InputSystem>() : nullptr; }

engine::GameObject* SettingsMenu::Page() const {
    if (tab_ < 0 || tab_ >= static_cast<int>(tabPages.size())) return nullptr;
    return tabPages[static_cast<std::size_t>(tab_)].get();
}

// Selection and any running capture are dropped on opening and on closing, so neither carries over
// from one showing of the panel to the next. The rows are redrawn on opening because their values
// may have changed while the panel was closed.
void SettingsMenu::PanelShown(bool open) {
    auto* input = Input();
    auto& ui = world()->GetSystem<UISystem>();
    ui.Select(nullptr);
    listenRow_ = nullptr;
    if (input) {
        input->CancelCapture();
        input->SetMenuOpen(open);
    }
    open_ = open;
    if (open) {
        ShowTab(0);  // the sound page with the music switch and the links comes first
        Refresh();
    }
}

// Without this, disabling the object with the panel open would leave the input system in menu mode
// and the game without input.
void SettingsMenu::OnDisable() {
    if (open_) PanelShown(false);
}

void SettingsMenu::ShowTab(int index) {
    const int n = static_cast<int>(tabPages.size());
    if (n == 0) return;
    // Wraps in both directions. With 4 pages, index 4 gives 0 and index -1 gives (-1 + 4) % 4 = 3;
    // the added n is needed because % keeps the sign of a negative index.
    tab_ = ((index % n) + n) % n;
    for (int i = 0; i < n; ++i) {
        if (auto* page = tabPages[static_cast<std::size_t>(i)].get()) page->SetActive(i == tab_);
        // There may be fewer tab buttons than pages; a page without one is still switched.
        if (i < static_cast<int>(tabButtons.size()))
            if (auto* b = tabButtons[static_cast<std::size_t>(i)].get())
                if (auto* img = b->GetComponent<engine::ui::Image>()) img->color = i == tab_ ? tabOnColor : tabOffColor;
    }
    // The selection stays on the tab that was chosen, or leaves a page that is gone.
    auto& ui = world()->GetSystem<UISystem>();
    if (auto* sel = ui.selected()) {
        bool onTab = false;
        for (auto& b : tabButtons) onTab = onTab || b.get() == sel->gameObject();
        if (!onTab) ui.Select(nullptr);
    }
}

void SettingsMenu::Update() {
    // While closed, the Menu button is the one input looked at. Opening goes through Settings on
    // the same object, which reports back through PanelShown.
    if (!open_) {
        if (VirtualInput::GetButtonDown("Menu"))
            if (auto* s = gameObject()->GetComponent<Settings>()) s->ToggleSettingsPanel(true);
        return;
    }
    // A positive value is waiting and -1 means none. Scale changes made with keys pass through
    // here too, since SetSetting just parks the value, and they take effect in the next Update
    // that finds the mouse free.
    if (pendingUIScale_ > 0.0f && !world()->GetSystem<UISystem>().IsPointerCapturedByUI(UISystem::kMousePointer)) {
        engine::ui::Canvas::userScale = pendingUIScale_;
        pendingUIScale_ = -1.0f;
    }
    auto* input = Input();
    // FinishRebind clears listenRow_ itself, so a row still set after capturing has ended means
    // that no input was bound. The list is then redrawn to remove the waiting mark.
    if (listenRow_) {
        if (input && input->capturing()) return;  // every key goes to the binding
        listenRow_ = nullptr;                      // Escape: nothing changed
        RefreshBindings();
    }
    auto& ui = world()->GetSystem<UISystem>();
    // Only the panel's own controls, not the gear that opened it.
    auto* settings = gameObject()->GetComponent<Settings>();
    engine::GameObject* scope = settings && settings->panel_settings ? settings->panel_settings.get() : gameObject();
    // Returns after closing so that tab and move keys pressed in the same frame do not act on the
    // closed panel.
    if (VirtualInput::GetButtonDown("MenuCancel")) {
        if (auto* s = gameObject()->GetComponent<Settings>()) s->ToggleSettingsPanel(false);
        return;
    }
    if (VirtualInput::GetButtonDown("MenuNextTab")) ShowTab(tab_ + 1);
    if (VirtualInput::GetButtonDown("MenuPreviousTab")) ShowTab(tab_ - 1);
    using Move = UISystem::NavMove;
    const std::pair<const char*, Move> moves[] = {{"MenuUp", Move::Up}, {"MenuDown", Move::Down}, {"MenuLeft", Move::Left},
                                                  {"MenuRight", Move::Right}, {"MenuNext", Move::Next}, {"MenuPrevious", Move::Previous}};
    // The selection is read again for each pressed move, because an earlier move in the same frame
    // may have changed it. Up, Down, Next and Previous navigate even from a setting row.
    for (auto& [name, move] : moves) {
        if (!VirtualInput::GetButtonDown(name)) continue;
        // Left and right change the selected setting rather than leave it.
        SettingRow* row = ui.selected() ? ui.selected()->gameObject()->GetComponent<SettingRow>() : nullptr;
        if (row && (move == Move::Left || move == Move::Right)) {
            StepSetting(*row, move == Move::Left ? -1 : 1);
            continue;
        }
        if (ui.Navigate(move, scope) && ui.selected()) KeepInView(ui.selected()->gameObject());
    }
    if (VirtualInput::GetButtonDown("MenuSubmit")) ui.Submit();
}

// Scrolls the key list just far enough to show the given control. Offsets are measured downwards
// from the content's top edge. Say the content is 1000 high, the view 400, the list scrolled by
// 100 and the scale 1: a control whose lower edge lies at 650 is past 100 + 400, so want becomes
// 650 - 400 + 12 = 262. A control already fully in view leaves want equal to top and nothing
// moves.
void SettingsMenu::KeepInView(engine::GameObject* go) {
    engine::ui::ScrollRect* scroll = bindingsScroll.get();
    if (!scroll || !scroll->content) return;
    engine::Transform* content = scroll->content->transform();
    bool inside = false;
    // Walks up the parents to see whether the control lies in the scrolled content; selecting a
    // tab button or a control outside the list must not move it.
    for (engine::Transform* t = go->transform(); t; t = t->parent()) inside = inside || t == content;
    auto* rt = go->GetComponent<engine::ui::RectTransform>();
    engine::ui::RectTransform* view = scroll->viewRect();
    if (!inside || !rt || !view) return;
    const auto& c = scroll->content->screenRect();
    const auto& v = view->screenRect();
    const auto& r = rt->screenRect();
    const float range = c.height() - v.height();
    // Content that fits in the view has nothing to scroll, and this also keeps the division by
    // range below from dividing by zero.
    if (range <= 0.0f) return;
    const float margin = 12.0f * rt->scale().y;
    float top = c.max.y - v.max.y;  // how far the content is scrolled up
    float want = top;
    if (c.max.y - r.max.y < top) want = c.max.y - r.max.y - margin;
    else if (c.max.y - r.min.y > top + v.height()) want = c.max.y - r.min.y - v.height() + margin;
    if (want == top) return;
    scroll->StopMovement();
    // The normalized position counts from the bottom, 1 being the top, hence the subtraction: 262
    // of 600 gives about 0.56. The clamp catches a margin that reaches past an end, such as want =
    // -12 for the first control, which becomes exactly the top.
    scroll->SetVerticalNormalizedPosition(1.0f - std::clamp(want / range, 0.0f, 1.0f));
}

// Applies the change to a copy, hands the whole set back and saves it at once, so a dragged
// sensitivity slider saves on each value it reports. Without an input system the change is dropped
// and the callback does not run.
void SettingsMenu::ChangeInput(const std::function<void(engine::InputSettings&)>& change) {
    auto* input = Input();
    if (!input) return;
    engine::InputSettings s = input->settings();
    change(s);
    input->SetSettings(std::move(s));
    input->SaveSettings();
}

// --- setting rows ---

namespace {

// Reads the value anew on each call from wherever it is kept. The settings held by the input
// system come after the null check, so the others still show without one. Resolution falls through
// to 0, which does no harm because Format ignores the number for it.
float ValueOf(const std::string& setting, engine::InputSystem* input) {
    GameSettings g = GameSettings::Load();
    if (setting == "MasterVolume") return g.masterVolume;
    if (setting == "MusicVolume") return g.musicVolume;
    if (setting == "EffectsVolume") return g.effectsVolume;
    if (setting == "UIScale") return g.uiScale;
    // The window's state now: F11 may have switched it since it was stored.
    if (setting == "Fullscreen") return engine::Screen::fullScreen ? 1.0f : 0.0f;
    if (setting == "VSync") return engine::Screen::vSync ? 1.0f : 0.0f;
    if (setting == "PersonalisedAds") return GDPRScript::PersonalisedAds() ? 1.0f : 0.0f;
    if (setting == "ShareStatistics") return CustomAnalytics::SharingEnabled() ? 1.0f : 0.0f;
    if (!input) return 0.0f;
    if (setting == "MouseSensitivity") return input->settings().mouseSensitivity;
    if (setting == "FieldOfView") return input->settings().fieldOfView;
    if (setting == "InvertY") return input->settings().invertY ? 1.0f : 0.0f;
    return 0.0f;
}

// Names without a case of their own are shown as a percentage, so 0.8 becomes "80%". Rounding
// instead of truncating keeps a float just under a whole number, such as 64.9999, from showing as
// 64.
std::string Format(const std::string& setting, float v) {
    if (setting == "MouseSensitivity") return fmt::format("{:.1f}\u00d7", v);
    if (setting == "FieldOfView") return fmt::format("{}\u00b0", static_cast<int>(std::lround(v)));
    if (setting == "Resolution") {
        GameSettings g = GameSettings::Load();
        return fmt::format("{} \u00d7 {}", g.window.width, g.window.height);
    }
    const Shape* shape = ShapeOf(setting);
    if (shape && shape->kind == Kind::Switch) return v > 0.5f ? "On" : "Off";
    return fmt::format("{}%", static_cast<int>(std::lround(v * 100.0f)));
}

}  // namespace

// The range is set before the value, so the slider takes the value under this setting's limits.
// SetValueWithoutNotify matters: a notification would go through OnSlider to SetSetting, which
// calls this method again.
void SettingsMenu::RefreshRow(SettingRow& row) {
    const Shape* shape = ShapeOf(row.setting);
    if (!shape) return;
    float v = ValueOf(row.setting, Input());
    if (auto* s = row.slider.get()) {
        s->minValue = shape->range.min;
        s->maxValue = shape->range.max;
        s->SetValueWithoutNotify(v);
    }
    if (auto* t = row.valueText.get()) t->text = Format(row.setting, v);
}

void SettingsMenu::Refresh() {
    // ShowTab switches pages without redrawing their rows, so the rows on hidden pages need their
    // values from here as well.
    for (auto* row : gameObject()->GetComponentsInChildren<SettingRow>(true)) RefreshRow(*row);
    RefreshBindings();
}

// Takes raw values from a slider and computed ones from StepSetting, and passes them through the
// range before storing. Resolution has no branch here because StepSetting changes it directly. The
// closing RefreshRow reads the setting back, so the row shows what is in force and not merely what
// was asked for.
void SettingsMenu::SetSetting(SettingRow& row, float v) {
    const Shape* shape = ShapeOf(row.setting);
    if (!shape) {
        spdlog::warn("settings: no setting named \"{}\"; the row does nothing", row.setting);
        return;
    }
    const std::string& k = row.setting;
    if (shape->kind != Kind::Choice) v = shape->range.Clamp(v);
    if (k == "MasterVolume") GameSettings::SetMasterVolume(v);
    else if (k == "MusicVolume") GameSettings::SetMusicVolume(v);
    else if (k == "EffectsVolume") GameSettings::SetEffectsVolume(v);
    else if (k == "UIScale") pendingUIScale_ = GameSettings::SetUIScale(v, false);
    else if (k == "Fullscreen") GameSettings::SetFullscreen(v > 0.5f);
    else if (k == "VSync") GameSettings::SetVSync(v > 0.5f);
    else if (k == "PersonalisedAds") GDPRScript::SetPersonalisedAds(v > 0.5f);
    else if (k == "ShareStatistics") CustomAnalytics::SetSharingEnabled(v > 0.5f);
    else if (k == "MouseSensitivity") ChangeInput([v](engine::InputSettings& s) { s.mouseSensitivity = v; });
    else if (k == "FieldOfView") ChangeInput([v](engine::InputSettings& s) { s.fieldOfView = v; });
    else if (k == "InvertY") ChangeInput([v](engine::InputSettings& s) { s.invertY = v > 0.5f; });
    RefreshRow(row);
}

// A slider moves by one step in the given direction: a field of view of 70 goes to 71 for 1 and to
// 69 for -1. Overshooting an end is left to the clamp in SetSetting. Resolution is handled first
// because its value is a window size and does not fit in the float used for the rest.
void SettingsMenu::StepSetting(SettingRow& row, int direction) {
    const Shape* shape = ShapeOf(row.setting);
    if (!shape) return;
    if (row.setting == "Resolution") {
        GameSettings g = GameSettings::Load();
        GameSettings::SetWindowSize(GameSettings::StepResolution(g.window, direction));
        RefreshRow(row);
        return;
    }
    float v = ValueOf(row.setting, Input());
    if (shape->kind == Kind::Switch) v = v > 0.5f ? 0.0f : 1.0f;  // either arrow flips a switch
    else v += shape->range.step * static_cast<float>(direction);
    SetSetting(row, v);
}

// A click or Enter carries no direction, so sliders ignore it. A switch flips, and Resolution
// moves one step in the direction of the increase button.
void SettingsMenu::ActivateSetting(SettingRow& row) {
    const Shape* shape = ShapeOf(row.setting);
    if (shape && shape->kind != Kind::Slider) StepSetting(row, 1);
}

// --- key list ---

void SettingsMenu::RefreshBindings() {
    auto* input = Input();
    if (!input) return;
    const engine::InputSettings& s = input->settings();
    // Worked out once over the complete settings, so a clash is marked in the rows of both actions
    // even if just one of them was changed.
    const auto conflicts = ControlBindings::Conflicts(s);
    bool anyConflict = false;
    for (auto* row : gameObject()->GetComponentsInChildren<BindingRow>(true)) {
        const ControlAction* a = ControlBindings::Find(row->action);
        if (!a) {
            spdlog::warn("settings: the key list names an unknown action \"{}\"; its row stays empty", row->action);
            continue;
        }
        bool rowConflict = false;
        for (auto slot : {ControlBindings::Slot::Key, ControlBindings::Slot::AltKey, ControlBindings::Slot::Pad}) {
            auto names = ControlBindings::InSlot(s, *a, slot);
            // One clashing input is enough to colour the whole button, even when the slot's other
            // inputs are free.
            bool clash = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return conflicts.count(n) > 0; });
            rowConflict = rowConflict || clash;
            bool waiting = listenRow_.get() == row && listenSlot_ == slot;
            // Waiting takes precedence over a clash, and a clash over the normal colour. The
            // waiting button shows an ellipsis in place of its inputs.
            Paint(row->ButtonFor(slot), waiting ? listeningColor : clash ? conflictColor : bindingColor, waiting ? "\u2026" : Joined(names));
        }
        if (row->label) row->label->color = rowConflict ? conflictLabelColor : labelColor;
        anyConflict = anyConflict || rowConflict;
    }
    // The listening hint goes before the conflict hint, which can appear again with the redraw
    // after the wait ends.
    if (hintText) {
        if (listenRow_) hintText->text = listenSlot_ == ControlBindings::Slot::Pad ? listeningPadHint : listeningKeyHint;
        else hintText->text = anyConflict ? conflictHint : idleHint_;
    }
}

// The callback may run many frames later, so it keeps the action's name and the slot by value and
// does not touch the row. The menu is held through a Ref that is tested before use. The listening
// fields are set before RefreshBindings, which needs them to mark the waiting button.
void SettingsMenu::BeginRebind(BindingRow& row, ControlBindings::Slot slot) {
    auto* input = Input();
    if (!input || !ControlBindings::Find(row.action)) return;
    listenRow_.Reset(&row);
    listenSlot_ = slot;
    engine::Ref<SettingsMenu> self(this);
    std::string action = row.action;
    input->CaptureNextInput(slot == ControlBindings::Slot::Pad, [self, action, slot](const std::string& physical) {
        if (self) self->FinishRebind(action, slot, physical);
    });
    RefreshBindings();
}

// The wait is cleared first; otherwise the redraw would still paint the button as waiting. The
// action is looked up again by name, and if it is not found the bindings stay as they are.
void SettingsMenu::FinishRebind(const std::string& action, ControlBindings::Slot slot, const std::string& physical) {
    listenRow_ = nullptr;
    if (const ControlAction* a = ControlBindings::Find(action))
        ChangeInput([&](engine::InputSettings& s) { ControlBindings::Rebind(s, *a, slot, physical); });
    RefreshBindings();
}

// A running capture is cancelled before the defaults go in, so that its input is not bound on top
// of them.
void SettingsMenu::ResetBindings() {
    if (auto* input = Input()) input->CancelCapture();
    listenRow_ = nullptr;
    ChangeInput([](engine::InputSettings& s) { ControlBindings::ResetToDefaults(s); });
    RefreshBindings();
}

PETSHOP_REFLECT(SettingsMenu) {
    t.Field("tabButtons", &SettingsMenu::tabButtons);
    t.Field("tabPages", &SettingsMenu::tabPages);
    t.Field("tabOnColor", &SettingsMenu::tabOnColor);
    t.Field("tabOffColor", &SettingsMenu::tabOffColor);
    t.Field("bindingsScroll", &SettingsMenu::bindingsScroll);
    t.Field("hintText", &SettingsMenu::hintText);
    t.Field("listeningKeyHint", &SettingsMenu::listeningKeyHint);
    t.Field("listeningPadHint", &SettingsMenu::listeningPadHint);
    t.Field("conflictHint", &SettingsMenu::conflictHint);
    t.Field("labelColor", &SettingsMenu::labelColor);
    t.Field("bindingColor", &SettingsMenu::bindingColor);
    t.Field("conflictColor", &SettingsMenu::conflictColor);
    t.Field("conflictLabelColor", &SettingsMenu::conflictLabelColor);
    t.Field("listeningColor", &SettingsMenu::listeningColor);
    // Tab, panel and listening state are offered through getters alone; the tab is changed through
    // the ShowTab operation, which also switches the pages.
    t.Property("currentTab", [](const SettingsMenu& m) { return m.currentTab(); });
    t.Property("panelOpen", [](const SettingsMenu& m) { return m.panelOpen(); });
    t.Property("listening", [](const SettingsMenu& m) { return m.listening(); });
    t.Op("ShowTab", &SettingsMenu::ShowTab);
    t.Op("ResetBindings", &SettingsMenu::ResetBindings);
    t.Op("Refresh", &SettingsMenu::Refresh);
}
