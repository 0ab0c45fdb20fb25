#pragma once
#include <set>

namespace engine {
class World;
}

// The day's statistics and the level-up panel take the whole screen: while any of them is open the
// game gets no input and the pointer is free. Either may open while the other is up (a customer
// paying after closing time), so menu mode ends only when the last one closes.
class ModalPanels {
public:
    ModalPanels() = delete;

    static void Show(engine::World* world, const void* panel, bool shown);
    static bool IsShown(const void* panel) { return open_.contains(panel); }

private:
    static inline std::set<const void*> open_;
};
