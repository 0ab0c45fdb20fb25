/*
 * Loads two DejaVu faces at a ladder of sizes into the ImGui atlas and picks one for a wanted
 * pixel size. Install fills g_fonts, which installed and Pick then read. Until it has succeeded
 * for the current context's atlas, Pick returns ImGui's current font.
 */
#include "engine/ui/Fonts.h"

#include <array>
#include <filesystem>

#include <imgui.h>
#include <spdlog/spdlog.h>

namespace engine::ui {

namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Each step is 1.5x the last: text is at most 1.5x downscaled from its atlas size, which stays sharp.
constexpr std::array<float, 6> kSizes{14.0f, 21.0f, 32.0f, 48.0f, 72.0f, 108.0f};

struct Loaded {
    ImFontAtlas* atlas = nullptr;
    std::array<ImFont*, kSizes.size()> regular{};
    std::array<ImFont*, kSizes.size()> bold{};
};
Loaded g_fonts;

const ImWchar* GlyphRanges(ImFontAtlas* atlas) {
    // ImGui keeps the pointer to the ranges and reads it when the atlas is built, so the array
    // must outlive Install; hence static.
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder b;
        b.AddRanges(atlas->GetGlyphRangesDefault());  // Latin and Latin-1
        // Dashes, quotes, bullets, ellipsis, euro, arrows, check marks, stars, a heart, play and pointers.
        for (ImWchar c = 0x2010; c <= 0x2027; ++c) b.AddChar(c);
        for (ImWchar c = 0x2190; c <= 0x2193; ++c) b.AddChar(c);
        for (ImWchar c : {0x20AC, 0x2022, 0x2605, 0x2606, 0x2665, 0x2713, 0x2714, 0x2715, 0x2716, 0x2717, 0x00D7,
                          0x25B6, 0x25BC, 0x261D})  // play and pointing marks
            b.AddChar(c);
        b.BuildRanges(&ranges);
    }
    return ranges.Data;
}

}  // namespace

bool Fonts::Install() {
    if (!ImGui::GetCurrentContext()) ImGui::CreateContext();  // the window adopts it
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // A repeated call for the same atlas adds no second set of fonts.
    if (g_fonts.atlas == atlas) return true;
    if (atlas->Locked) {
        spdlog::warn("ui: fonts were installed after the first ImGui frame; using the built-in font");
        return false;
    }
    if (!std::filesystem::exists(kRegular) || !std::filesystem::exists(kBold)) {
        spdlog::warn("ui: DejaVu Sans not found (install fonts-dejavu-core); using the built-in font");
        return false;
    }
    // Filled locally and copied to g_fonts only once every size has loaded, so a failure halfway
    // leaves installed() as it was.
    Loaded l;
    l.atlas = atlas;
    const ImWchar* ranges = GlyphRanges(atlas);
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        ImFontConfig cfg;
        // Only the 14 and 21 px sizes get double horizontal oversampling; larger glyphs do without
        // it to save atlas space.
        cfg.OversampleH = kSizes[i] < 30.0f ? 2 : 1;
        cfg.OversampleV = 1;
        cfg.PixelSnapH = false;
        l.regular[i] = atlas->AddFontFromFileTTF(kRegular, kSizes[i], &cfg, ranges);
        l.bold[i] = atlas->AddFontFromFileTTF(kBold, kSizes[i], &cfg, ranges);
        if (!l.regular[i] || !l.bold[i]) {
            spdlog::warn("ui: could not load DejaVu Sans at {} px; using the built-in font", kSizes[i]);
            return false;
        }
    }
    g_fonts = l;
    return true;
}

bool Fonts::installed() { return ImGui::GetCurrentContext() && g_fonts.atlas == ImGui::GetIO().Fonts; }

// The 3% tolerance avoids jumping a step for a tiny excess: 21.5 px needs 20.86 and takes the 21
// px font, while 22 px needs 21.34 and takes 32. Above about 111 px the largest font is returned
// and has to be scaled up.
ImFont* Fonts::Pick(bool bold, float px) {
    if (!installed()) return ImGui::GetFont();
    const auto& set = bold ? g_fonts.bold : g_fonts.regular;
    for (std::size_t i = 0; i < kSizes.size(); ++i)
        if (kSizes[i] >= px * 0.97f) return set[i];
    return set.back();
}

}  // namespace engine::ui
