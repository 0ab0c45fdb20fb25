/*
 * Computes world-space boxes for the collider shapes, registers colliders and bodies with the
 * PhysicsWorld as they are enabled and disabled, and takes in what is asked of a rigid body.
 * Velocities, forces, moves and sleep requests are only stored in the Rigidbody here; no call in
 * this code hands them to the simulation. The velocity and sleep getters answer from a stored
 * request first and ask the PhysicsWorld otherwise.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {

float MaxAbs(glm::vec3 v) {
    v = glm::abs(v);
    return std::max({v.x, v.y, v.z});
}

// The offset is added before the matrix is applied, so it turns and scales with the object. With
// no points the result is a zero-size box at the matrix's translation, and the offset plays no
// part.
Bounds PointsBounds(const glm::mat4& m, const glm::vec3* pts, std::size_t n, const glm::vec3& offset) {
    if (n == 0) return {glm::vec3(m[3]), glm::vec3(0.0f)};
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (std::size_t i = 0; i < n; ++i) {
        glm::vec3 w = glm::vec3(m * glm::vec4(pts[i] + offset, 1.0f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    return Bounds::FromMinMax(lo, hi);
}

}  // namespace

// Walks up from the collider's own object and stops at the first Rigidbody, so a disabled one
// gives null even when a parent further up has an enabled body. A null answer is cached as well.
Rigidbody* Collider::attachedRigidbody() const {
    const std::uint64_t version = GameObject::structureVersion();
    if (cachedBodyVersion_ == version) return cachedBody_;
    Rigidbody* found = nullptr;
    if (shape_ != Shape::Controller)
        for (const Transform* t = transform(); t; t = t->parent())
            if (Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>()) {
                found = rb->isActiveAndEnabled() ? rb : nullptr;
                break;
            }
    cachedBody_ = found;
    cachedBodyVersion_ = version;
    return found;
}

void Collider::OnEnable() {
    if (World* w = world()) w->GetSystem<PhysicsWorld>().AddCollider(this);
}

void Collider::OnDisable() {
    if (World* w = world())
        if (PhysicsWorld* p = w->FindSystem<PhysicsWorld>()) p->RemoveCollider(this);
}

Bounds BoxCollider::bounds() const {
    glm::vec3 h = size * 0.5f;
    glm::vec3 corners[8];
    // Bits 0, 1 and 2 of i pick the sign on x, y and z: i = 5 gives (+h.x, -h.y, +h.z).
    for (int i = 0; i < 8; ++i) corners[i] = glm::vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    return PointsBounds(transform()->WorldMatrix(), corners, 8, center);
}

Bounds SphereCollider::bounds() const {
    float r = radius * MaxAbs(transform()->lossyScale());
    return Bounds::FromCenterExtents(transform()->TransformPoint(center), glm::vec3(r));
}

// Bounds the inner segment, then grows it by r. Radius 0.5, height 2 and no scale give half = 0.5;
// leaning 45 degrees in the xy plane makes the x and y extents about 0.35 + 0.5 = 0.85. A height
// below two radii leaves half at 0, a sphere.
Bounds CapsuleCollider::bounds() const {
    int axis = std::clamp(direction, 0, 2);
    glm::vec3 s = glm::abs(transform()->lossyScale());
    float r = radius * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    float half = std::max(0.0f, height * s[axis] * 0.5f - r);
    glm::vec3 local(0.0f);
    local[axis] = 1.0f;
    glm::vec3 a = glm::abs(transform()->rotation() * local);
    return Bounds::FromCenterExtents(transform()->TransformPoint(center), a * half + glm::vec3(r));
}

void MeshCollider::SetMesh(std::vector<glm::vec3> vertices, std::vector<int> triangles) {
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    // Goes up on each call, even for an equal mesh, so comparing numbers shows that SetMesh ran.
    ++version_;
}

Bounds MeshCollider::bounds() const {
    return PointsBounds(transform()->WorldMatrix(), vertices_.data(), vertices_.size(), center);
}

Bounds CharacterController::bounds() const {
    glm::vec3 s = glm::abs(transform()->lossyScale());
    float r = radius * std::max(s.x, s.z);
    float half = std::max(height * s.y * 0.5f, r);
    return Bounds::FromCenterExtents(transform()->TransformPoint(center), glm::vec3(r, half, r));
}

CollisionFlags CharacterController::Move(const glm::vec3& motion) {
    World* w = world();
    if (!w || !isActiveAndEnabled()) {
        // Not in physics: nothing to collide with.
        transform()->Translate(motion);
        return CollisionFlags::None;
    }
    return w->GetSystem<PhysicsWorld>().MoveController(*this, motion);
}

PhysicsWorld* Rigidbody::physics() const {
    World* w = world();
    return w ? w->FindSystem<PhysicsWorld>() : nullptr;
}

void Rigidbody::OnEnable() {
    if (World* w = world()) w->GetSystem<PhysicsWorld>().AddBody(this);
}

void Rigidbody::OnDisable() {
    if (PhysicsWorld* p = physics()) p->RemoveBody(this);
}

glm::vec3 Rigidbody::velocity() const {
    if (pendingVelocity_) return *pendingVelocity_;
    PhysicsWorld* p = physics();
    return p ? p->BodyVelocity(*this, false) : glm::vec3(0.0f);
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
    pendingVelocity_ = v;
}

glm::vec3 Rigidbody::angularVelocity() const {
    if (pendingAngularVelocity_) return *pendingAngularVelocity_;
    PhysicsWorld* p = physics();
    return p ? p->BodyVelocity(*this, true) : glm::vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const glm::vec3& v) {
    pendingAngularVelocity_ = v;
}

// Folds four modes into two running sums, using the mass at the time of the call: with mass 2, an
// Acceleration of 3 adds 6 to the force. The floor on mass keeps the product from vanishing at
// mass 0.
void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    float m = std::max(mass, 1e-4f);
    switch (mode) {
        case ForceMode::Force: pendingForce_ += f; break;
        case ForceMode::Acceleration: pendingForce_ += f * m; break;
        case ForceMode::Impulse: pendingImpulse_ += f; break;
        case ForceMode::VelocityChange: pendingImpulse_ += f * m; break;
    }
}

void Rigidbody::AddRelativeForce(const glm::vec3& f, ForceMode mode) { AddForce(transform()->rotation() * f, mode); }

void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force:
        case ForceMode::Acceleration: pendingTorque_ += t; break;
        case ForceMode::Impulse:
        case ForceMode::VelocityChange: pendingAngularImpulse_ += t; break;
    }
}

void Rigidbody::MovePosition(const glm::vec3& p) { movePosition_ = p; }
void Rigidbody::MoveRotation(const glm::quat& q) { moveRotation_ = glm::normalize(q); }

void Rigidbody::Sleep() { sleepRequest_ = SleepRequest::Sleep; }
void Rigidbody::WakeUp() { sleepRequest_ = SleepRequest::Wake; }

bool Rigidbody::IsSleeping() const {
    if (sleepRequest_ == SleepRequest::Sleep) return true;
    if (sleepRequest_ == SleepRequest::Wake) return false;
    PhysicsWorld* p = physics();
    return p && p->BodySleeping(*this);
}

// Restoring first keeps a second Apply from losing colliders still held off from the first. Only
// colliders that were enabled are recorded, so Restore does not switch on one that was already
// off. A null object just restores.
void SolidCollidersOff::Apply(GameObject* go, bool withChildren) {
    Restore();
    if (!go) return;
    std::vector<Collider*> all = withChildren ? go->GetComponentsInChildren<Collider>() : go->GetComponents<Collider>();
    for (Collider* c : all)
        if (!c->isTrigger && c->enabled()) {
            c->SetEnabled(false);
            off_.emplace_back(c);
        }
}

void SolidCollidersOff::Restore() {
    for (auto& c : off_)
        if (c) c->SetEnabled(true);
    off_.clear();
}

}  // namespace engine
