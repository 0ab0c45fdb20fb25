#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Bounds.h"

namespace engine::render {

// A coarse depth picture of the solid boxes in view (shelf bodies, walls, counters), to leave out
// what stands wholly behind them: from the entrance most goods in the shop hide behind the first
// rows, and a software rasteriser pays for every triangle sent, seen or not.
//
// Conservative both ways: a box marks only the cells it covers entirely, at the farthest depth it
// has there, and a thing counts as hidden only when every cell its bounds touch is nearer than its
// nearest corner. Plain maths, no GL.
class OcclusionBuffer {
public:
    // viewProj maps the world to clip space (GL's -w..w depth); the picture is cols x rows cells.
    void Begin(const glm::mat4& viewProj, const glm::vec3& eye, int cols, int rows);
    // A solid box: its local space (centred) through `model`, half its size along each axis.
    void AddBox(const glm::mat4& model, const glm::vec3& half);
    // True when the world-space box is behind the boxes added so far, wherever it is seen.
    bool Hidden(const Bounds& box) const;
    bool empty() const { return added_ == 0; }

private:
    void FillQuad(const glm::vec4 clip[4]);
    glm::mat4 viewProj_{1.0f};
    glm::vec3 eye_{0.0f};
    int cols_ = 0, rows_ = 0, added_ = 0;
    std::vector<float> depth_;  // NDC depth, 2 where nothing solid was drawn
};

}  // namespace engine::render
