#pragma once
#include "engine/core/World.h"

// A panel that wants the pointer (the price panel, the store) takes the player's controls while it
// is open: the mouse is let go, and the player neither walks nor looks around. Everything such a
// panel needs goes through SetPanelOpen, so it can move to an engine-wide menu mode in one place.
class PanelFocus {
public:
    PanelFocus() = delete;

    // Opening stops the walker and the look and frees the mouse; closing the last open panel puts
    // the walker and the look back as they were before the first one opened (the checkout may
    // have frozen the player itself). Each panel is keyed by itself: opening one twice counts once,
    // closing one that is not open is ignored.
    static void SetPanelOpen(engine::World& world, const void* panel, bool open);

    static int openPanels();
};
