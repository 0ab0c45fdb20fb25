/*
 * Moves the player's settings between PrefKeys, where they are stored, and the engine's screen,
 * canvases and audio. Load reads and repairs the stored values but applies nothing; ApplyDisplay
 * and ApplyVolumes push settings out. The volume setters store first and then raise an event that
 * carries no value, so a listener has to fetch the new volume itself, and the order of those two
 * steps matters.
 */
#include "game/settings/GameSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "engine/core/Application.h"
#include "engine/ui/Canvas.h"
#include "game/audio/AudioManager.h"
#include "game/model/PrefKeys.h"

namespace {

// A float setting as stored; out of range or not a number reads as the default and is replaced.
float Checked(const char* key, float stored, const GameSettings::Range& r, void (*store)(float)) {
    // A value in range is kept even when it lies between steps: a stored volume of 0.73 loads as
    // 0.73.
    if (r.Holds(stored)) return stored;
    spdlog::warn("settings: the stored {} {} is outside {}..{}; using {}", key, stored, r.min, r.max, r.def);
    store(r.def);
    return r.def;
}

bool CheckedSwitch(const char* key, int stored, bool def, void (*store)(int)) {
    if (stored == 0 || stored == 1) return stored == 1;
    spdlog::warn("settings: the stored {} {} is neither 0 nor 1; using {}", key, stored, def ? 1 : 0);
    // The store is corrected as well, so the next load finds a valid value.
    store(def ? 1 : 0);
    return def;
}

}  // namespace

float GameSettings::Range::Clamp(float v) const {
    // Comes first because std::clamp lets NaN through and would turn an infinity into an end of
    // the range instead of the default.
    if (!std::isfinite(v)) return def;
    v = std::clamp(v, min, max);
    // Steps land exactly, so 0.7 stays 0.7 after seven presses of "+" from zero.
    float steps = std::round((v - min) / step);
    // For the interface size, 0.93 is 3.6 steps above 0.75, which rounds to 4 and gives 0.95. The
    // second clamp stops rounding error from passing max.
    return std::clamp(min + steps * step, min, max);
}

bool GameSettings::Range::Holds(float v) const { return std::isfinite(v) && v >= min && v <= max; }

const std::vector<GameSettings::Resolution>& GameSettings::Resolutions() {
    static const std::vector<Resolution> sizes{{1024, 576}, {1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    return sizes;
}

GameSettings::Resolution GameSettings::StepResolution(Resolution current, int steps) {
    const auto& sizes = Resolutions();
    const long n = static_cast<long>(sizes.size());
    // An index past either end settles on the first or last size, so stepping does not wrap round.
    auto size = [&](long i) { return sizes[static_cast<std::size_t>(std::clamp(i, 0L, n - 1))]; };
    auto at = std::find(sizes.begin(), sizes.end(), current);
    // From 1280x720 at index 1, two steps up give index 3, 1600x900.
    if (at != sizes.end()) return size((at - sizes.begin()) + steps);
    // A size we do not offer (kept from before): the next offered one in that direction comes first.
    if (steps > 0) {
        // Only widths are compared. Reaching the next wider size uses up one step, hence the -1:
        // from a width of 1440, one step gives 1600x900 at index 3 and two give 1920x1080.
        for (long k = 0; k < n; ++k)
            if (size(k).width > current.width) return size(k + steps - 1);
        return sizes.back();
    }
    if (steps < 0) {
        // The same search downwards: from a width of 1440, -1 finds 1366 at index 2, and 2 - 1 + 1
        // stays there.
        for (long k = n - 1; k >= 0; --k)
            if (size(k).width < current.width) return size(k + steps + 1);
        return sizes.front();
    }
    return current;
}

GameSettings GameSettings::Load() {
    GameSettings s;
    // PrefKeys overloads one name for reading and writing; the type of Checked's store parameter
    // picks the writing overload.
    s.masterVolume = Checked("MasterVolume", PrefKeys::MasterVolume(), kVolume, &PrefKeys::MasterVolume);
    s.musicVolume = Checked("MusicVolume", PrefKeys::MusicVolume(), kVolume, &PrefKeys::MusicVolume);
    s.effectsVolume = Checked("EffectsVolume", PrefKeys::EffectsVolume(), kVolume, &PrefKeys::EffectsVolume);
    s.uiScale = Checked("UIScale", PrefKeys::UIScale(), kUIScale, &PrefKeys::UIScale);
    s.fullscreen = CheckedSwitch("Fullscreen", PrefKeys::Fullscreen(), false, &PrefKeys::Fullscreen);
    s.vsync = CheckedSwitch("VSync", PrefKeys::VSync(), true, &PrefKeys::VSync);
    int w = PrefKeys::WindowWidth(), h = PrefKeys::WindowHeight();
    // Width and height are replaced as a pair, so a stored 1920x100 becomes 1280x720 and not a mix
    // of old and new.
    if (w < kMinWindowWidth || w > kMaxWindowWidth || h < kMinWindowHeight || h > kMaxWindowHeight) {
        spdlog::warn("settings: the stored WindowWidth and WindowHeight {}x{} are outside {}x{}..{}x{}; using 1280x720", w, h, kMinWindowWidth,
                     kMinWindowHeight, kMaxWindowWidth, kMaxWindowHeight);
        PrefKeys::WindowWidth(1280);
        PrefKeys::WindowHeight(720);
        w = 1280, h = 720;
    }
    s.window = {w, h};
    return s;
}

float GameSettings::SetMasterVolume(float v) {
    v = kVolume.Clamp(v);
    PrefKeys::MasterVolume(v);
    ApplyVolumes();
    return v;
}

float GameSettings::SetMusicVolume(float v) {
    v = kVolume.Clamp(v);
    PrefKeys::MusicVolume(v);
    ApplyVolumes();
    return v;
}

float GameSettings::SetEffectsVolume(float v) {
    v = kVolume.Clamp(v);
    PrefKeys::EffectsVolume(v);
    ApplyVolumes();
    return v;
}

float GameSettings::SetUIScale(float v, bool apply) {
    v = kUIScale.Clamp(v);
    PrefKeys::UIScale(v);
    if (apply) engine::ui::Canvas::userScale = v;
    return v;
}

void GameSettings::SetFullscreen(bool on) {
    PrefKeys::Fullscreen(on ? 1 : 0);
    engine::Screen::fullScreen = on;
}

void GameSettings::SetVSync(bool on) {
    PrefKeys::VSync(on ? 1 : 0);
    engine::Screen::vSync = on;
}

GameSettings::Resolution GameSettings::SetWindowSize(Resolution r) {
    // Each side is clamped by itself and need not match an offered size: 500x5000 becomes
    // 640x4320.
    r.width = std::clamp(r.width, kMinWindowWidth, kMaxWindowWidth);
    r.height = std::clamp(r.height, kMinWindowHeight, kMaxWindowHeight);
    PrefKeys::WindowWidth(r.width);
    PrefKeys::WindowHeight(r.height);
    engine::Screen::windowWidth = r.width;
    engine::Screen::windowHeight = r.height;
    return r;
}

// Uses this object's fields, not the store. The setters are static and do not update the object,
// so load again before applying if settings have changed since.
void GameSettings::ApplyDisplay() const {
    engine::ui::Canvas::userScale = uiScale;
    // Headless runs keep their virtual screen: the window fields are only requests to a window.
    engine::Screen::fullScreen = fullscreen && !engine::Application::isHeadless;
    engine::Screen::vSync = vsync;
    engine::Screen::windowWidth = window.width;
    engine::Screen::windowHeight = window.height;
}

void GameSettings::ApplyVolumes() {
    // With no listeners nothing is raised, but a volume set that way is already in the store.
    if (!AudioManager::a_OnVolumesChanged.empty()) AudioManager::a_OnVolumesChanged.Raise();
}
