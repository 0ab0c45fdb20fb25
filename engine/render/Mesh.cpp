/*
 * Builds, edits and shares triangle meshes in memory, and works out how much detail a small shape
 * can lose. GetPrimitive is the way in by name: it picks a builder, stretches, refits or flattens
 * the result as asked, and keeps it in a table under a lock so equal descriptions get one mesh.
 * The builders add corners with AddVertex and faces with AddTri, then finish with
 * RecalculateBounds, because adding vertices does not update the bounds. CoarserPrimitive relies
 * on the same default side and ring counts as GetPrimitive; change one without the other and its
 * error figure no longer fits the mesh that gets built.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include <glm/gtc/constants.hpp>

namespace engine::render {

namespace {
// Starts at 1, so the first mesh does not get id 0. Atomic, so meshes constructed on several
// threads at once still get different ids.
std::atomic<std::uint64_t> g_nextMeshId{1};

// Adds a triangle, flipping it if needed so its winding agrees with the corners' normals: the
// shape builders then only have to get the normals right.
void AddTri(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const Vertex &va = m.vertices[a], &vb = m.vertices[b], &vc = m.vertices[c];
    glm::vec3 geo = glm::cross(vb.position - va.position, vc.position - va.position);
    // The sum of the three normals decides, as on a smooth shape each corner leans its own way. A
    // triangle without area gives 0 here and is kept as passed.
    if (glm::dot(geo, va.normal + vb.normal + vc.normal) < 0.0f) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}
// The corners must go round the quad in order, either way round: it is cut along a-c and each half
// finds its own winding.
void AddQuad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    AddTri(m, a, b, c);
    AddTri(m, a, c, d);
}
// White leaves the colour to whatever multiplies it later, such as the tint in Append. The
// returned index stays valid as vertices are only added at the end.
std::uint32_t AddVertex(Mesh& m, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
    m.vertices.push_back(Vertex{p, n, uv, glm::vec4(1.0f)});
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

// Right-hand texture axis of a face seen from outside (the engine's axes are x right, y up, z forward).
glm::vec3 FaceRight(const glm::vec3& n, const glm::vec3& up) { return glm::cross(n, up); }

}  // namespace

Mesh::Mesh() : id_(g_nextMeshId.fetch_add(1)) {}
Mesh::Mesh(const Mesh& o) : vertices(o.vertices), indices(o.indices), id_(g_nextMeshId.fetch_add(1)), bounds_(o.bounds_) {}
// The buffers move over but the id does not: the new mesh takes a fresh one and its version starts
// again at 1.
Mesh::Mesh(Mesh&& o) noexcept
    : vertices(std::move(o.vertices)), indices(std::move(o.indices)), id_(g_nextMeshId.fetch_add(1)), bounds_(o.bounds_) {}
Mesh& Mesh::operator=(const Mesh& o) {
    if (this != &o) {
        vertices = o.vertices;
        indices = o.indices;
        bounds_ = o.bounds_;
        // The id stays and the version rises, so whoever remembers this id with the old version
        // can tell that the contents were replaced.
        ++version_;
    }
    return *this;
}
Mesh& Mesh::operator=(Mesh&& o) noexcept {
    if (this != &o) {
        vertices = std::move(o.vertices);
        indices = std::move(o.indices);
        bounds_ = o.bounds_;
        ++version_;
    }
    return *this;
}

void Mesh::MarkChanged() {
    ++version_;
    RecalculateBounds();
}

// Does not raise the version, so an edit of the vertices needs MarkChanged instead. An empty mesh
// falls back to default bounds.
void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds_ = Bounds();
        return;
    }
    // Starting from the first vertex rather than from zero keeps the origin out of the box of a
    // mesh that lies away from it.
    glm::vec3 mn = vertices[0].position, mx = mn;
    for (const Vertex& v : vertices) {
        mn = glm::min(mn, v.position);
        mx = glm::max(mx, v.position);
    }
    bounds_ = Bounds::FromMinMax(mn, mx);
}

void Mesh::Append(const Mesh& other, const glm::mat4& m, const glm::vec4& tint) {
    auto base = static_cast<std::uint32_t>(vertices.size());
    // Normals need the inverse transpose to stay square to the surface under uneven scale.
    // Stretched by 2 along x, a normal along (1, 1, 0) becomes (0.5, 1, 0) before normalizing,
    // leaning towards y as the slope gets shallower. The matrix must be invertible.
    glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    // A mirroring transform, such as a scale of -1 along x, has a negative determinant and turns
    // every triangle inside out; swapping two corners below turns them back.
    bool mirrored = glm::determinant(glm::mat3(m)) < 0.0f;
    for (Vertex v : other.vertices) {
        v.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
        v.normal = glm::normalize(nm * v.normal);
        v.color *= tint;
        vertices.push_back(v);
    }
    for (std::size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        // The other mesh counts its vertices from 0, so its indices move up by the number already
        // here: with 24 vertices present, its index 2 becomes 26.
        std::uint32_t a = other.indices[i] + base, b = other.indices[i + 1] + base, c = other.indices[i + 2] + base;
        if (mirrored) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
    // Goes over all vertices so far, not just the added ones, so each further Append costs more as
    // the mesh grows.
    MarkChanged();
}

// Corners are copied, not shared, so each can carry its triangle's normal; UVs and colours come
// along unchanged. The normal follows the winding, which must therefore already point outward.
Mesh Mesh::Flattened() const {
    Mesh out;
    out.vertices.reserve(indices.size());
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        Vertex a = vertices[indices[i]], b = vertices[indices[i + 1]], c = vertices[indices[i + 2]];
        glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
        // The length of the cross product is twice the triangle's area; dividing by it when it is
        // next to zero would give a useless normal.
        float len = glm::length(n);
        if (len < 1e-12f) continue;  // slivers at poles and cone tips add nothing
        n /= len;
        a.normal = b.normal = c.normal = n;
        auto base = static_cast<std::uint32_t>(out.vertices.size());
        out.vertices.insert(out.vertices.end(), {a, b, c});
        out.indices.insert(out.indices.end(), {base, base + 1, base + 2});
    }
    out.RecalculateBounds();
    return out;
}

void Mesh::FitUVs() {
    if (vertices.empty()) return;
    glm::vec2 mn = vertices[0].uv, mx = mn;
    for (const Vertex& v : vertices) {
        mn = glm::min(mn, v.uv);
        mx = glm::max(mx, v.uv);
    }
    // The floor avoids a division by zero when all UVs agree along one axis. On a sphere of radius
    // 1, v runs from -3.14 at the bottom to 0 at the top and comes out as 0 to 1.
    glm::vec2 span = glm::max(mx - mn, glm::vec2(1e-6f));
    for (Vertex& v : vertices) v.uv = (v.uv - mn) / span;
    // Positions stay put, so only the version has to change, not the bounds.
    ++version_;
}

void Mesh::SetColor(const glm::vec4& c) {
    for (Vertex& v : vertices) v.color = c;
    ++version_;
}

namespace {
// The six faces of a box: outward normal and the direction that is "up" on the face.
struct BoxFace {
    glm::vec3 n, up;
};
// Each up must be a unit axis at right angles to its normal, as Box and RoundedBox pick size
// components by these directions. The top and bottom use z, since y is their normal.
const BoxFace kBoxFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}},
    {{0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, 1}},
};
}  // namespace

Mesh Mesh::Box(const glm::vec3& size, bool fitUV) {
    Mesh m;
    glm::vec3 h = size * 0.5f;
    for (const BoxFace& f : kBoxFaces) {
        glm::vec3 r = FaceRight(f.n, f.up);
        // The dot with an absolute axis picks one half extent. For size (2, 1, 4) the +x face has
        // hn 1, hr 2 and hu 0.5, so its UVs run 0..4 by 0..1 in metres.
        float hn = glm::dot(glm::abs(f.n), h), hr = glm::dot(glm::abs(r), h), hu = glm::dot(glm::abs(f.up), h);
        glm::vec3 c = f.n * hn;
        float ur = fitUV ? 1.0f : 2.0f * hr, uu = fitUV ? 1.0f : 2.0f * hu;
        auto v0 = AddVertex(m, c - r * hr - f.up * hu, f.n, {0.0f, 0.0f});
        auto v1 = AddVertex(m, c + r * hr - f.up * hu, f.n, {ur, 0.0f});
        auto v2 = AddVertex(m, c + r * hr + f.up * hu, f.n, {ur, uu});
        auto v3 = AddVertex(m, c - r * hr + f.up * hu, f.n, {0.0f, uu});
        AddQuad(m, v0, v1, v2, v3);
    }
    m.RecalculateBounds();
    return m;
}

Mesh Mesh::Plane(const glm::vec2& size, bool fitUV) {
    Mesh m;
    glm::vec3 n(0, 1, 0);
    float hx = size.x * 0.5f, hz = size.y * 0.5f;
    glm::vec2 uv = fitUV ? glm::vec2(1.0f) : size;
    // In this order the corners wind downward; AddTri sees the +Y normals and flips both
    // triangles.
    auto v0 = AddVertex(m, {-hx, 0, -hz}, n, {0.0f, 0.0f});
    auto v1 = AddVertex(m, {hx, 0, -hz}, n, {uv.x, 0.0f});
    auto v2 = AddVertex(m, {hx, 0, hz}, n, {uv.x, uv.y});
    auto v3 = AddVertex(m, {-hx, 0, hz}, n, {0.0f, uv.y});
    AddQuad(m, v0, v1, v2, v3);
    m.RecalculateBounds();
    return m;
}

Mesh Mesh::Frustum(float rb, float rt, float height, int segments, bool caps) {
    Mesh m;
    segments = std::max(segments, 3);
    float h = height * 0.5f;
    // The mean of the bottom and top circumferences, as one u range has to serve both rings.
    float circumference = glm::pi<float>() * (rb + rt);
    // One column more than there are sides: the last lies on the first but carries the full u,
    // otherwise the final side would run the texture backwards to 0.
    for (int i = 0; i <= segments; ++i) {
        float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
        glm::vec3 radial(std::sin(a), 0.0f, std::cos(a));
        // Square to the slanted side: the slope runs (rt - rb, height) outward and up, and its dot
        // with (height, rb - rt) is 0. A cone with radius 1 and height 1 gets normals tilted up 45
        // degrees.
        glm::vec3 n = glm::normalize(radial * height + glm::vec3(0, rb - rt, 0));
        float u = circumference * static_cast<float>(i) / static_cast<float>(segments);
        AddVertex(m, radial * rb + glm::vec3(0, -h, 0), n, {u, 0.0f});
        AddVertex(m, radial * rt + glm::vec3(0, h, 0), n, {u, height});
    }
    for (int i = 0; i < segments; ++i) {
        // Bottom and top vertices alternate, so column i has its bottom at 2i and its top at 2i +
        // 1.
        auto b0 = static_cast<std::uint32_t>(i * 2), t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        if (rt > 0.0f && rb > 0.0f) AddQuad(m, b0, b1, t1, t0);
        else if (rb > 0.0f) AddTri(m, b0, b1, t0);  // cone: the top ring is the tip
        else AddTri(m, t0, t1, b0);                 // upside-down cone
    }
    if (caps) {
        for (int side = 0; side < 2; ++side) {
            float r = side == 0 ? rb : rt;
            if (r <= 0.0f) continue;
            glm::vec3 n(0, side == 0 ? -1.0f : 1.0f, 0);
            float y = side == 0 ? -h : h;
            // Caps get vertices of their own, since the rim's side normals would shade them as
            // round. The ring follows directly after the centre, which the indices below count on.
            auto centre = AddVertex(m, {0, y, 0}, n, {0.0f, 0.0f});
            for (int i = 0; i <= segments; ++i) {
                float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
                glm::vec3 p(std::sin(a) * r, y, std::cos(a) * r);
                AddVertex(m, p, n, {p.x, p.z});
            }
            for (int i = 0; i < segments; ++i)
                AddTri(m, centre, centre + 1 + static_cast<std::uint32_t>(i), centre + 2 + static_cast<std::uint32_t>(i));
        }
    }
    m.RecalculateBounds();
    return m;
}

Mesh Mesh::Cylinder(float radius, float height, int segments) { return Frustum(radius, radius, height, segments); }

namespace {
// A sphere split at the equator and pulled apart by stretch: a sphere (0) or a capsule (> 0).
Mesh StretchedSphere(float radius, float stretch, int segments, int rings) {
    Mesh m;
    segments = std::max(segments, 3);
    // At least one band per hemisphere; an odd ring count rounds down, so 5 rings give 4 bands.
    int half = std::max(rings / 2, 1);
    int cols = segments + 1;
    int rowCount = 0;
    float vAcc = 0.0f;
    for (int hemi = 0; hemi < 2; ++hemi) {
        float yOff = hemi == 0 ? stretch * 0.5f : -stretch * 0.5f;
        for (int r = 0; r <= half; ++r) {
            // Angle from the top pole: 0 to 90 degrees in the first pass, 90 to 180 in the second.
            // Both passes write an equator row, which gives a capsule the two rims of its straight
            // part.
            float theta = glm::half_pi<float>() * (static_cast<float>(hemi) + static_cast<float>(r) / static_cast<float>(half));
            if (hemi == 1 && r == 0) vAcc += stretch;  // the cylinder between the hemispheres
            float v = vAcc + radius * theta;
            for (int c = 0; c < cols; ++c) {
                float a = glm::two_pi<float>() * static_cast<float>(c) / static_cast<float>(segments);
                glm::vec3 n(std::sin(theta) * std::sin(a), std::cos(theta), std::sin(theta) * std::cos(a));
                // v is the distance walked down from the top pole, negated so that it grows
                // upwards.
                AddVertex(m, n * radius + glm::vec3(0, yOff, 0), n, {radius * a, -v});
            }
            ++rowCount;
        }
    }
    for (int r = 0; r + 1 < rowCount; ++r) {
        if (stretch <= 0.0f && r == half) continue;  // the two equator rows coincide for a sphere
        for (int c = 0; c < segments; ++c) {
            auto i0 = static_cast<std::uint32_t>(r * cols + c), i1 = i0 + 1;
            auto j0 = static_cast<std::uint32_t>((r + 1) * cols + c), j1 = j0 + 1;
            // All points of a pole row coincide, so the bands touching a pole need one triangle
            // per column; a quad would add one without area.
            if (r == 0) AddTri(m, i0, j1, j0);
            else if (r + 2 == rowCount) AddTri(m, i0, i1, j0);
            else AddQuad(m, i0, i1, j1, j0);
        }
    }
    m.RecalculateBounds();
    return m;
}
}  // namespace

Mesh Mesh::Sphere(float radius, int segments, int rings) { return StretchedSphere(radius, 0.0f, segments, rings); }

Mesh Mesh::Capsule(float radius, float height, int segments) {
    // A height below the diameter gives no straight part, so the result is a sphere, taller than
    // asked.
    float stretch = std::max(height - 2.0f * radius, 0.0f);
    return StretchedSphere(radius, stretch, segments, std::max(4, segments * 2 / 3));
}

Mesh Mesh::RoundedBox(const glm::vec3& size, float radius, int segments, bool fitUV) {
    glm::vec3 e = size * 0.5f;
    // A radius beyond half the shortest side would turn the inner box inside out.
    radius = std::clamp(radius, 0.0f, std::min({e.x, e.y, e.z}));
    if (radius <= 0.0f) return Box(size, fitUV);
    segments = std::max(segments, 1);
    glm::vec3 inner = e - glm::vec3(radius);
    // Grid lines along one axis: the flat middle plus an arc at each end, evenly spaced in angle.
    auto coords = [&](float in) {
        std::vector<float> c;
        for (int k = segments; k >= 0; --k)
            c.push_back(-in - radius * std::tan(glm::quarter_pi<float>() * static_cast<float>(k) / static_cast<float>(segments)));
        // With no flat middle this line would repeat the one before it and make a strip without
        // width.
        if (in > 1e-6f) c.push_back(in);
        for (int k = 1; k <= segments; ++k)
            c.push_back(in + radius * std::tan(glm::quarter_pi<float>() * static_cast<float>(k) / static_cast<float>(segments)));
        return c;
    };
    Mesh m;
    for (const BoxFace& f : kBoxFaces) {
        glm::vec3 r = FaceRight(f.n, f.up);
        // Index of the component a unit axis points along, whichever its sign.
        auto axis = [](const glm::vec3& d) { return std::abs(d.x) > 0.5f ? 0 : std::abs(d.y) > 0.5f ? 1 : 2; };
        int an = axis(f.n), ar = axis(r), au = axis(f.up);
        std::vector<float> cr = coords(inner[ar]), cu = coords(inner[au]);
        auto base = static_cast<std::uint32_t>(m.vertices.size());
        for (float vu : cu)
            for (float vr : cr) {
                glm::vec3 p(0.0f);
                p[an] = e[an] * f.n[an];
                p[ar] = vr;
                p[au] = vu;
                // Pull the grid point onto the rounded surface around the inner box.
                glm::vec3 in = glm::clamp(p, -inner, inner);
                // Never a zero vector: p lies on the outer face, a full radius from the inner box
                // along the face normal. Neighbouring faces get the same points and normals along
                // their common edge, so no crease shows.
                glm::vec3 n = glm::normalize(p - in);
                glm::vec3 q = in + n * radius;
                // Measured straight across the face, not along the curve, so a texture sits as it
                // would on a sharp box. With half size 0.5 and radius 0.1, the edge column starts
                // near 0.03 instead of 0.
                float ur = glm::dot(q, r) + glm::dot(glm::abs(r), e);
                float uu = glm::dot(q, f.up) + glm::dot(glm::abs(f.up), e);
                if (fitUV) {
                    ur /= std::max(2.0f * e[ar], 1e-6f);
                    uu /= std::max(2.0f * e[au], 1e-6f);
                }
                AddVertex(m, q, n, {ur, uu});
            }
        auto w = static_cast<std::uint32_t>(cr.size());
        for (std::uint32_t y = 0; y + 1 < cu.size(); ++y)
            for (std::uint32_t x = 0; x + 1 < w; ++x) {
                std::uint32_t i = base + y * w + x;
                AddQuad(m, i, i + 1, i + 1 + w, i + w);
            }
    }
    m.RecalculateBounds();
    return m;
}

float CoarserPrimitive(const PrimitiveDesc& d, PrimitiveDesc& coarse) {
    // Filled in even when the answer is negative, so coarse then still describes the shape itself.
    coarse = d;
    if (d.flat) return -1.0f;
    const glm::vec3 s = glm::max(d.size, glm::vec3(0.0f));
    if (d.shape == "roundedBox") {
        const float r = std::min(d.bevel, std::min(s.x, std::min(s.y, s.z)) * 0.5f);
        if (r <= 0.0f) return -1.0f;
        coarse.shape = "box";
        coarse.bevel = 0.0f;
        coarse.segments = 0;
        // At a corner the box reaches r times the root of 3 from the rounding's centre and the
        // rounded surface only r: a bevel of 0.1 gives about 0.073.
        return r * (std::sqrt(3.0f) - 1.0f);  // a corner of the box against the rounded one
    }
    if (d.shape != "sphere" && d.shape != "capsule" && d.shape != "cylinder" && d.shape != "cone") return -1.0f;
    const int sides = d.segments > 0 ? d.segments : 24;
    const int fewer = std::max(6, sides / 2);
    // Six sides or fewer cannot be halved within the limit of six, so there is nothing coarser.
    if (fewer >= sides) return -1.0f;
    coarse.segments = fewer;
    float radius = std::max(s.x, s.z) * 0.5f;
    if (d.shape == "sphere") radius = std::max(radius, s.y * 0.5f);
    // The middle of a side of the polygon against the circle through its corners; on a sphere or
    // a capsule's ends the middle of a patch between two rings, as the rings thin out too.
    float reach = std::cos(glm::pi<float>() / static_cast<float>(fewer));
    if (d.shape == "sphere" || d.shape == "capsule")
        reach *= std::cos(glm::pi<float>() / (2.0f * static_cast<float>(std::max(4, fewer * 2 / 3))));
    // With 24 sides cut to 12 and a radius of 0.5, a cylinder strays about 0.017; a sphere, whose
    // rings drop to 8, about 0.026.
    return radius * (1.0f - reach);
}

bool IsPrimitiveShape(const std::string& s) {
    const auto& all = PrimitiveShapes();
    return std::find(all.begin(), all.end(), s) != all.end();
}

// A name added here also needs a branch in GetPrimitive, or it passes IsPrimitiveShape and still
// yields null.
const std::vector<std::string>& PrimitiveShapes() {
    static const std::vector<std::string> shapes{"box", "plane", "cylinder", "cone", "sphere", "capsule", "roundedBox"};
    return shapes;
}

std::shared_ptr<const Mesh> GetPrimitive(const PrimitiveDesc& d) {
    static std::mutex mu;
    static std::map<std::tuple<std::string, float, float, float, int, float, float, bool, bool>, std::shared_ptr<const Mesh>> cache;
    // Every field of the description belongs in the key; one left out would hand back a mesh built
    // for another value.
    auto key = std::make_tuple(d.shape, d.size.x, d.size.y, d.size.z, d.segments, d.bevel, d.taper, d.flat, d.fitUV);
    // Held through the build too, so two threads asking for the same shape cannot both build it.
    // The table owns its meshes and drops none.
    std::lock_guard lock(mu);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    glm::vec3 s = glm::max(d.size, glm::vec3(0.0f));
    int seg = d.segments;
    Mesh m;
    // A unit shape stretched to the size: an ellipse costs no more than a circle.
    auto stretched = [](Mesh unit, const glm::vec3& k) {
        for (Vertex& v : unit.vertices) {
            v.position *= k;
            // Dividing by the scale is the inverse transpose for a plain stretch; the floor keeps
            // a size of zero from dividing by zero.
            v.normal = glm::normalize(v.normal / glm::max(k, glm::vec3(1e-6f)));
        }
        return unit;
    };
    int rings = seg > 0 ? std::max(4, seg * 2 / 3) : 16;
    if (d.shape == "box") {
        m = Mesh::Box(s, d.fitUV);
    } else if (d.shape == "plane") {
        m = Mesh::Plane({s.x, s.z}, d.fitUV);
    } else if (d.shape == "roundedBox") {
        m = Mesh::RoundedBox(s, d.bevel, seg > 0 ? seg : 3, d.fitUV);
    } else if (d.shape == "cylinder" || d.shape == "cone") {
        float taper = d.shape == "cone" ? 0.0f : std::max(d.taper, 0.0f);
        // Real radii when round keep the UVs in metres.
        if (std::abs(s.x - s.z) < 1e-6f)
            m = Mesh::Frustum(s.x * 0.5f, s.x * 0.5f * taper, s.y, seg > 0 ? seg : 24);
        else
            m = stretched(Mesh::Frustum(1.0f, taper, 1.0f, seg > 0 ? seg : 24), {s.x * 0.5f, s.y, s.z * 0.5f});
    } else if (d.shape == "sphere") {
        if (std::abs(s.x - s.y) < 1e-6f && std::abs(s.x - s.z) < 1e-6f)
            m = Mesh::Sphere(s.x * 0.5f, seg > 0 ? seg : 24, rings);
        else
            m = stretched(Mesh::Sphere(1.0f, seg > 0 ? seg : 24, rings), s * 0.5f);
    } else if (d.shape == "capsule") {
        // Radius from the horizontal size; an uneven footprint becomes an elliptic capsule.
        float r = std::min(s.x, s.z) * 0.5f;
        m = Mesh::Capsule(r, std::max(s.y, 2.0f * r), seg > 0 ? seg : 24);
        // For size (1, 2, 0.5) r is 0.25, so x stretches by 2 and z by 1. y stays at 1, keeping
        // the end-to-end height.
        if (r > 0.0f && std::abs(s.x - s.z) > 1e-6f) m = stretched(std::move(m), {s.x * 0.5f / r, 1.0f, s.z * 0.5f / r});
    } else {
        return nullptr;
    }
    // These builders have already applied fitUV face by face.
    bool perFace = d.shape == "box" || d.shape == "plane" || d.shape == "roundedBox";
    if (d.fitUV && !perFace) m.FitUVs();
    if (d.flat) m = m.Flattened();
    // Stretching moves vertices without touching the bounds, and the move below copies the bounds
    // as they stand.
    m.RecalculateBounds();
    auto shared = std::make_shared<const Mesh>(std::move(m));
    cache.emplace(key, shared);
    return shared;
}

}  // namespace engine::render
