/*
 * Turns a collider's fields and its transform's scale into a Bullet collision shape. Describe
 * gives a scaled, comparable description, MakeShape builds the Bullet object from it, and Volume
 * computes a weight from the same numbers. InputsOf takes an unscaled snapshot that can be
 * compared without reading the transform. Describe, Volume and MakeShape share the layout of
 * ShapeDesc::dims, so a change to it must be made in all three.
 */
#include "engine/physics/PhysicsShapes.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/BulletMath.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"

namespace engine::physics_detail {

ShapeDesc Describe(const Collider& c) {
    ShapeDesc d;
    glm::vec3 scale = c.transform()->lossyScale();
    glm::vec3 s = glm::abs(scale);
    // The offset uses the signed scale so that mirroring moves the centre across, while sizes use
    // absolute values. With scale (-2, 1, 1), a centre of (1, 0, 0) lands at (-2, 0, 0), and a
    // unit box gets half extents (1, 0.5, 0.5).
    d.offset = c.center * scale;
    // Lower bound for radii and half extents, so a collider scaled or set to zero still has some
    // thickness.
    constexpr float kMin = 1e-3f;
    switch (c.shape()) {
        case Collider::Shape::Controller: {
            const auto& cc = static_cast<const CharacterController&>(c);
            d.type = ShapeType::Controller;
            float r = std::max(cc.radius * std::max(s.x, s.z), kMin);
            // The height includes both round caps: radius 0.5 and height 2 give a half cylinder of
            // 0.5. A height below two radii gives 0, which leaves a plain sphere.
            d.dims = {r, std::max(0.0f, cc.height * s.y * 0.5f - r), 1.0f};
            break;
        }
        case Collider::Shape::Box:
            d.type = ShapeType::Box;
            d.dims = glm::max(glm::abs(static_cast<const BoxCollider&>(c).size * scale) * 0.5f, glm::vec3(kMin));
            break;
        case Collider::Shape::Sphere:
            d.type = ShapeType::Sphere;
            d.dims = glm::vec3(std::max(static_cast<const SphereCollider&>(c).radius * std::max({s.x, s.y, s.z}), kMin));
            break;
        case Collider::Shape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            d.type = ShapeType::Capsule;
            int axis = std::clamp(cap.direction, 0, 2);
            // The two axes across the capsule are found by wrapping round, so axis 2 gives 0 and
            // 1, and the larger scale wins. Radius 0.5, height 4, direction 2 and scale (1, 3, 2)
            // give a radius of 1.5 and a half cylinder of 2.5.
            float r = std::max(cap.radius * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]), kMin);
            d.dims = {r, std::max(0.0f, cap.height * s[axis] * 0.5f - r), static_cast<float>(axis)};
            break;
        }
        case Collider::Shape::Mesh: {
            const auto& m = static_cast<const MeshCollider&>(c);
            d.type = ShapeType::Mesh;
            // A borrowed pointer, so the description must not be used for building after the
            // collider is gone. The pointer stays the same when the mesh is edited; the version is
            // what makes the descriptions differ.
            d.mesh = &m;
            d.meshVersion = m.meshVersion();
            d.meshScale = scale;
            break;
        }
    }
    return d;
}

// Has to cover each collider field that Describe reads. One left out here could change without the
// comparison noticing.
ShapeInputs InputsOf(const Collider& c) {
    ShapeInputs in;
    in.center = c.center;
    switch (c.shape()) {
        case Collider::Shape::Controller: {
            const auto& cc = static_cast<const CharacterController&>(c);
            in.type = ShapeType::Controller;
            in.size = {cc.radius, cc.height, 0.0f};
            break;
        }
        case Collider::Shape::Box:
            in.type = ShapeType::Box;
            in.size = static_cast<const BoxCollider&>(c).size;
            break;
        case Collider::Shape::Sphere:
            in.type = ShapeType::Sphere;
            in.size = glm::vec3(static_cast<const SphereCollider&>(c).radius);
            break;
        case Collider::Shape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            in.type = ShapeType::Capsule;
            in.size = {cap.radius, cap.height, 0.0f};
            in.direction = cap.direction;
            break;
        }
        case Collider::Shape::Mesh:
            in.type = ShapeType::Mesh;
            in.meshVersion = static_cast<const MeshCollider&>(c).meshVersion();
            break;
    }
    return in;
}

float Volume(const ShapeDesc& d) {
    constexpr float kPi = 3.14159265f;
    switch (d.type) {
        case ShapeType::Box: return 8.0f * d.dims.x * d.dims.y * d.dims.z;
        case ShapeType::Sphere: return 4.0f / 3.0f * kPi * d.dims.x * d.dims.x * d.dims.x;
        case ShapeType::Capsule:
        case ShapeType::Controller:
            // A cylinder plus one full sphere for the two caps: radius 0.5 and half cylinder 0.5
            // give about 1.31.
            return kPi * d.dims.x * d.dims.x * (2.0f * d.dims.y + 4.0f / 3.0f * d.dims.x);
        // A mesh gets a fixed weight whatever its size, so in a compound it counts as much as a
        // box of volume 1.
        case ShapeType::Mesh: return 1.0f;
    }
    return 1.0f;
}

BuiltShape MakeShape(const ShapeDesc& d, bool dynamicBody) {
    BuiltShape out;
    switch (d.type) {
        case ShapeType::Box: {
            auto box = std::make_unique<btBoxShape>(Bt(d.dims));
            // Bullet keeps the margin inside the box: thin boxes need a thinner one.
            box->setMargin(std::min(0.04f, 0.5f * std::min({d.dims.x, d.dims.y, d.dims.z})));
            out.shape = std::move(box);
            break;
        }
        case ShapeType::Sphere: out.shape = std::make_unique<btSphereShape>(d.dims.x); break;
        case ShapeType::Controller: out.shape = std::make_unique<btCapsuleShape>(d.dims.x, 2.0f * d.dims.y); break;
        case ShapeType::Capsule: {
            int axis = static_cast<int>(d.dims.z);
            if (axis == 0)
                out.shape = std::make_unique<btCapsuleShapeX>(d.dims.x, 2.0f * d.dims.y);
            else if (axis == 2)
                out.shape = std::make_unique<btCapsuleShapeZ>(d.dims.x, 2.0f * d.dims.y);
            else
                out.shape = std::make_unique<btCapsuleShape>(d.dims.x, 2.0f * d.dims.y);
            break;
        }
        case ShapeType::Mesh: {
            const auto& v = d.mesh->vertices();
            const auto& tri = d.mesh->triangles();
            if (dynamicBody) {
                // Fewer than four points can't enclose a volume, so the shape stays null and the
                // caller has to check for it.
                if (v.size() < 4) break;
                auto hull = std::make_unique<btConvexHullShape>();
                // Passing false puts off the bounds update for each point; the single
                // recalcLocalAabb after the loop is then required.
                for (const auto& p : v) hull->addPoint(Bt(p * d.meshScale), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.01f);
                out.shape = std::move(hull);
                break;
            }
            auto mesh = std::make_unique<btTriangleMesh>();
            int n = static_cast<int>(v.size());
            // Leftover indices that don't make a full triple are ignored: seven indices give two
            // triangles.
            for (std::size_t i = 0; i + 2 < tri.size(); i += 3) {
                int a = tri[i], b = tri[i + 1], c = tri[i + 2];
                if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
                mesh->addTriangle(Bt(v[a] * d.meshScale), Bt(v[b] * d.meshScale), Bt(v[c] * d.meshScale), true);
            }
            if (mesh->getNumTriangles() == 0) break;
            out.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            // The shape holds a raw pointer to this mesh. Moving the unique_ptr leaves the mesh at
            // the same address, so that pointer stays valid as long as both are kept together.
            out.mesh = std::move(mesh);
            break;
        }
    }
    return out;
}

}  // namespace engine::physics_detail
