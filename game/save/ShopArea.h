#pragma once
#include <glm/glm.hpp>

// The box a restored crate or shelf must lie in (authored with the spawners). A saved position
// outside it (a hand-edited file, a crate that fell through the floor) would restore an object the
// player can never reach.
struct ShopArea {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};  // full extent; zero on any axis: no area authored, every place counts

    bool Contains(const glm::vec3& p) const;
};
