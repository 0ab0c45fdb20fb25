#pragma once

// The shop's physics layers. Scene files name them ("layer": 6, masks by name), so they are set
// before any content is read.
struct GameLayers {
    static constexpr int Interactable = 6;  // fixtures the view ray picks out and outlines
    static constexpr int Player = 7;
    static constexpr int Floor = 8;         // where shelves may stand
    static constexpr int Preview = 10;      // the placement preview's volume
    static constexpr int Customer = 11;
    static void Install();
};
