#pragma once
#include <string>
#include <vector>

// The player's settings kept in the preference store: the three volumes, the interface size and
// the window. Controls (bindings, mouse, field of view) live in input.json with the rest of input.
//
// Reading checks every value: one that is not finite, out of its range or not a choice we offer is
// logged and replaced by its default. Setting clamps into the range, stores at once and applies.
struct GameSettings {
    struct Range {
        float min, max, step, def;
        float Clamp(float v) const;
        bool Holds(float v) const;
    };
    static constexpr Range kVolume{0.0f, 1.0f, 0.1f, 1.0f};
    static constexpr Range kUIScale{0.75f, 1.25f, 0.05f, 1.0f};
    static constexpr int kMinWindowWidth = 640, kMinWindowHeight = 360;
    static constexpr int kMaxWindowWidth = 7680, kMaxWindowHeight = 4320;

    struct Resolution {
        int width, height;
        bool operator==(const Resolution&) const = default;
    };
    // The window sizes offered, smallest first.
    static const std::vector<Resolution>& Resolutions();
    // The offered size `steps` places from the current one (from the nearest when it is not offered).
    static Resolution StepResolution(Resolution current, int steps);

    float masterVolume = kVolume.def;
    float musicVolume = kVolume.def;
    float effectsVolume = kVolume.def;
    float uiScale = kUIScale.def;
    bool fullscreen = false;
    bool vsync = true;
    Resolution window{1280, 720};

    // The stored settings, bad values replaced (and logged).
    static GameSettings Load();

    // Each clamps, stores and applies at once; they return what was kept.
    static float SetMasterVolume(float v);
    static float SetMusicVolume(float v);
    static float SetEffectsVolume(float v);
    // apply false: stored now, the canvases take it later (while the pointer drags the slider).
    static float SetUIScale(float v, bool apply = true);
    static void SetFullscreen(bool on);
    static void SetVSync(bool on);
    static Resolution SetWindowSize(Resolution r);

    // The window and the interface size as stored, for the platform and the canvases.
    void ApplyDisplay() const;
    // The volumes to the audio manager's sources.
    static void ApplyVolumes();
};
