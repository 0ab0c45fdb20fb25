#include "engine/render/Occlusion.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {
constexpr float kEmpty = 2.0f;
// Depth margin in NDC (about a millimetre ten metres off) against rounding.
constexpr float kMargin = 1e-6f;
}  // namespace

void OcclusionBuffer::Begin(const glm::mat4& viewProj, const glm::vec3& eye, int cols, int rows) {
    viewProj_ = viewProj;
    eye_ = eye;
    cols_ = std::max(cols, 1);
    rows_ = std::max(rows, 1);
    added_ = 0;
    depth_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), kEmpty);
}

void OcclusionBuffer::AddBox(const glm::mat4& model, const glm::vec3& half) {
    if (half.x <= 0.0f || half.y <= 0.0f || half.z <= 0.0f) return;
    const glm::mat4 m = viewProj_ * model;
    const glm::vec4 ax = m[0] * half.x, ay = m[1] * half.y, az = m[2] * half.z;
    glm::vec4 clip[8];
    int outside[6] = {0, 0, 0, 0, 0, 0};  // corners beyond each side of the view volume
    bool allFront = true;
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 c = m[3] + ((i & 1) ? ax : -ax) + ((i & 2) ? ay : -ay) + ((i & 4) ? az : -az);
        clip[i] = c;
        outside[0] += c.x < -c.w;
        outside[1] += c.x > c.w;
        outside[2] += c.y < -c.w;
        outside[3] += c.y > c.w;
        outside[4] += c.z < -c.w;
        outside[5] += c.z > c.w;
        if (c.w <= 1e-5f) {
            allFront = false;
            continue;
        }
        const float x = c.x / c.w, y = c.y / c.w;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    for (int n : outside)
        if (n == 8) return;  // out of view
    // Under a cell across it cannot cover one whole.
    if (allFront && ((maxX - minX) * 0.5f * static_cast<float>(cols_) < 1.0f || (maxY - minY) * 0.5f * static_cast<float>(rows_) < 1.0f))
        return;
    // Only faces turned toward the eye (it is beyond their plane, in the box's own space): the far
    // ones lie behind them.
    const glm::vec3 eye = glm::vec3(glm::inverse(model) * glm::vec4(eye_, 1.0f));
    // Each face by its axis and side, its corners going round it.
    static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2;
        if ((f & 1) ? eye[axis] <= half[axis] : eye[axis] >= -half[axis]) continue;
        const glm::vec4 q[4] = {clip[kFaces[f][0]], clip[kFaces[f][1]], clip[kFaces[f][2]], clip[kFaces[f][3]]};
        FillQuad(q);
    }
    ++added_;
}

void OcclusionBuffer::FillQuad(const glm::vec4 clip[4]) {
    // Clipped faces are left out: what is drawn of them is not the quad.
    glm::vec3 p[4];
    for (int i = 0; i < 4; ++i) {
        const glm::vec4& c = clip[i];
        if (c.w <= 1e-5f || c.z < -c.w || c.z > c.w) return;
        p[i] = glm::vec3((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(cols_), (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(rows_),
                         c.z / c.w);
    }
    // Wind the projected quad one way round, so "inside" is the same side of every edge.
    float area = 0.0f;
    for (int i = 0; i < 4; ++i) area += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
    if (std::abs(area) < 1.0f) return;  // under a cell: it cannot cover one whole
    if (area < 0.0f) std::swap(p[1], p[3]);
    struct Edge {
        float a, b, c;  // a*x + b*y + c >= 0 inside
    } e[4];
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 &u = p[i], &v = p[(i + 1) % 4];
        e[i] = {u.y - v.y, v.x - u.x, u.x * v.y - v.x * u.y};
    }
    // The face's depth as a plane over the picture (depth over w is linear on screen).
    const glm::vec3 d1 = p[1] - p[0], d2 = p[2] - p[0];
    const float det = d1.x * d2.y - d2.x * d1.y;
    if (std::abs(det) < 1e-6f) return;
    const float dzdx = (d1.z * d2.y - d2.z * d1.y) / det, dzdy = (d2.z * d1.x - d1.z * d2.x) / det;
    const float zMax = std::max({p[0].z, p[1].z, p[2].z, p[3].z});
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const glm::vec3& v : p) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX))), x1 = std::min(cols_ - 1, static_cast<int>(std::ceil(maxX)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(rows_ - 1, static_cast<int>(std::ceil(maxY)) - 1);
    // Along a row each edge bounds the cells wholly inside it from one side: the span of cells
    // inside all four, tested at each cell's worst corner. Each bound is a line in the row.
    struct Bound {
        float k0, k1;  // the bound at row y is k0 + k1 * y
        int side;      // 1: lower bound on x, -1: upper bound, 0: the edge is level with x
    } bounds[4];
    for (int i = 0; i < 4; ++i) {
        const Edge& g = e[i];
        const float dy = g.b < 0.0f ? 1.0f : 0.0f;  // the worst corner's row offset
        if (g.a > 0.0f) bounds[i] = {-(g.b * dy + g.c) / g.a, -g.b / g.a, 1};             // a*x + b*cy + c >= 0
        else if (g.a < 0.0f) bounds[i] = {-(g.b * dy + g.c) / g.a - 1.0f, -g.b / g.a, -1};  // a*(x+1) + ...
        else bounds[i] = {g.b * dy + g.c, g.b, 0};                                           // rest >= 0
    }
    for (int y = y0; y <= y1; ++y) {
        const float fy = static_cast<float>(y);
        float lo = static_cast<float>(x0), hi = static_cast<float>(x1);
        for (const Bound& k : bounds) {
            const float v = k.k0 + k.k1 * fy;
            if (k.side > 0) lo = std::max(lo, std::ceil(v));
            else if (k.side < 0) hi = std::min(hi, std::floor(v));
            else if (v < 0.0f) hi = lo - 1.0f;
        }
        if (lo > hi) continue;
        const float cy = dzdy > 0.0f ? fy + 1.0f : fy;
        const float base = p[0].z + dzdy * (cy - p[0].y) - dzdx * p[0].x + (dzdx > 0.0f ? dzdx : 0.0f);
        float* row = &depth_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_)];
        for (int x = static_cast<int>(lo); x <= static_cast<int>(hi); ++x) {
            // The farthest the face is over the cell.
            const float z = std::min(base + dzdx * static_cast<float>(x), zMax);
            row[x] = std::min(row[x], z);
        }
    }
}

bool OcclusionBuffer::Hidden(const Bounds& box) const {
    if (added_ == 0) return false;
    const glm::vec3 mn = box.min(), mx = box.max();
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f, near = 1e30f;
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 c = viewProj_ * glm::vec4((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z, 1.0f);
        if (c.w <= 1e-5f || c.z < -c.w) return false;  // reaches the eye's plane: take it as seen
        const float x = (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(cols_), y = (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(rows_);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        near = std::min(near, c.z / c.w);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX))), x1 = std::min(cols_ - 1, static_cast<int>(std::floor(maxX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(rows_ - 1, static_cast<int>(std::floor(maxY)));
    if (x0 > x1 || y0 > y1) return false;  // off the picture: the view volume decides
    for (int y = y0; y <= y1; ++y) {
        const float* row = &depth_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_)];
        for (int x = x0; x <= x1; ++x)
            if (row[x] + kMargin >= near) return false;
    }
    return true;
}

}  // namespace engine::render
