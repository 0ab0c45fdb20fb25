#pragma once

struct ImFont;

namespace engine::ui {

// The UI's fonts in the ImGui font atlas: DejaVu Sans and DejaVu Sans Bold at a ladder of pixel
// sizes. Text is drawn with the nearest size at or above what it needs and scaled down, so any window
// size stays crisp without rebuilding the atlas.
//
// Call Install() once before the first ImGui::NewFrame (the renderer backend uploads the atlas on
// its first frame): either after the window made its ImGui context, or before, in which case it
// makes the context for the window to adopt. Without it the UI falls back to ImGui's built-in font. Headless runs never need fonts: layout and hit testing do
// not measure text.
class Fonts {
public:
    static bool Install();
    static bool installed();
    static ImFont* Pick(bool bold, float pixelSize);
};

}  // namespace engine::ui
