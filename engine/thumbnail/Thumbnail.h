#pragma once
#include <string>

#include "engine/render/Texture.h"

namespace engine {

// Pictures of object templates for the interface: an Image whose sprite is "thumb:<template path>"
// ("thumb:items/Cat") shows that template's model. The template is built in a scratch world where
// nothing wakes (a product shows its unpacked look: its Item's itemMesh, without box or bag), drawn
// once offscreen in three-quarter front view from a little above, framed to its bounds, lit by a
// soft key light on a transparent background, and kept for the rest of the session.
//
// Only the window installs this (it needs the GL context); headless such images stay plain shapes.
// A module of its own above render, scene and ui, since it builds, draws and hands over pictures
// through all three.
namespace thumbnails {

inline constexpr const char* kPrefix = "thumb:";
inline constexpr int kSize = 160;  // pixels per side

// Draws a template's picture, size x size, rows from the top, straight alpha. False when there is
// no such template or nothing in it draws. Needs a current GL 3.3 context.
bool Render(const std::string& templatePath, render::Image& out, int size = kSize);

// The GL texture of a template's picture, drawn on first request and cached; 0 when there is none
// (yet: a few new pictures are drawn per frame so a full catalogue does not stall one frame).
unsigned TextureFor(const std::string& templatePath);

// Makes the UI resolve "thumb:" sprites; any resolver already installed keeps the other names, and
// what it leaves is read as a texture recipe or an image file (generated once and kept).
void Install();
// Frees the pictures and their renderer while the context is still current, and uninstalls.
void Shutdown();

}  // namespace thumbnails
}  // namespace engine
