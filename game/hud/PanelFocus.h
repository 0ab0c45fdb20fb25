#pragma once

namespace engine {
class World;
}

// While a full-screen panel is open the pointer belongs to the panel and the player stands still:
// the mouse is let go and walking and looking stop. Each panel says when it opens and closes (keyed
// by itself), so two panels open at once do not free the player when only one of them closes.
// Kept to this one switch so that it can follow the engine's menu mode once there is one.
void SetPanelFocus(engine::World* world, const void* panel, bool open);
