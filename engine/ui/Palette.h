#pragma once
#include <glm/glm.hpp>

// The game's interface palette and metrics, so every panel built in code shares one look.
// Colours are linear [r, g, b, a] in 0..1, the form scene files write them in.
namespace engine::ui::palette {

constexpr glm::vec4 Hex(unsigned rgb, float a = 1.0f) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}

// Surfaces
inline constexpr glm::vec4 Cream = Hex(0xFFF6E8);        // panel body
inline constexpr glm::vec4 Sand = Hex(0xF3E3C7);         // inset wells, list rows
inline constexpr glm::vec4 Ink = Hex(0x2D3A4A);          // header bars, dark panels
inline constexpr glm::vec4 InkSoft = Hex(0x425466);      // slider tracks, secondary dark
inline constexpr glm::vec4 Dim = Hex(0x0B1220, 0.55f);   // full-screen modal backdrop

// Actions
inline constexpr glm::vec4 Teal = Hex(0x22B5A5);         // primary buttons
inline constexpr glm::vec4 Orange = Hex(0xFF8A3D);       // accents, highlights, call to action
inline constexpr glm::vec4 Leaf = Hex(0x5CC25B);         // confirm, progress, "+$" gains
inline constexpr glm::vec4 Berry = Hex(0xE5484D);        // close, cancel, alerts, "-$" losses
inline constexpr glm::vec4 Sky = Hex(0x4AA3F0);          // information, links
inline constexpr glm::vec4 Gold = Hex(0xFFC23D);         // cash and profit tokens
inline constexpr glm::vec4 Grey = Hex(0xA7AFB8);         // disabled surfaces

// Text
inline constexpr glm::vec4 TextDark = Hex(0x33302E);     // on light surfaces
inline constexpr glm::vec4 TextMuted = Hex(0x7C746C);    // captions on light surfaces
inline constexpr glm::vec4 TextLight = Hex(0xFFFFFF);    // on dark or coloured surfaces
inline constexpr glm::vec4 Shadow = Hex(0x1A1410, 0.35f);// drop shadows

// Metrics in reference pixels (1920x1080 canvas)
inline constexpr float PanelRadius = 28.0f;
inline constexpr float ButtonRadius = 22.0f;
inline constexpr float ShadowSoftness = 22.0f;
inline constexpr glm::vec2 ShadowOffset{0.0f, -8.0f};
inline constexpr float TitleSize = 56.0f;
inline constexpr float LabelSize = 36.0f;
inline constexpr float BodySize = 30.0f;

}  // namespace engine::ui::palette
