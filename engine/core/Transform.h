#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;

// Local pose relative to the parent; world pose is derived on demand (the scene is small).
class Transform {
public:
    explicit Transform(GameObject* owner) : owner_(owner) {}

    GameObject* gameObject() const { return owner_; }
    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    Transform* GetChild(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    std::size_t childCount() const { return children_.size(); }
    Transform* root();

    // Re-parent; with worldPositionStays the world pose is kept, else the local pose is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    bool IsChildOf(const Transform* other) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);

    // The pose relative to the parent. Written only through the setters, so that what was worked
    // out from a pose can tell it still holds by its version alone; writing what is already there
    // (bit for bit) changes nothing.
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& p) { Write(localPosition_, p); }
    void SetLocalRotation(const glm::quat& q) { Write(localRotation_, q); }
    void SetLocalScale(const glm::vec3& s) { Write(localScale_, s); }
    // Changes whenever the local pose changes. Numbered across all transforms, so a transform
    // made where another one was never carries that one's number.
    std::uint64_t poseVersion() const { return poseVersion_; }

    glm::mat4 LocalMatrix() const;
    glm::mat4 WorldMatrix() const;

    glm::vec3 position() const;
    void SetPosition(const glm::vec3& p);
    glm::quat rotation() const;
    void SetRotation(const glm::quat& q);
    glm::vec3 lossyScale() const;
    // Euler angles in degrees (x pitch, y yaw, z roll), applied Y, then X, then Z.
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;

    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const;

    void Translate(const glm::vec3& delta) { SetPosition(position() + delta); }
    void Rotate(const glm::vec3& eulerDegrees);  // in local space
    void LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0.0f, 1.0f, 0.0f});

    // Quaternion from Euler degrees with the convention above.
    static glm::quat Euler(const glm::vec3& degrees);
    static glm::vec3 ToEuler(const glm::quat& q);

private:
    friend class GameObject;
    friend class World;
    void Detach();

    template <class T>
    void Write(T& field, const T& value) {
        if (std::memcmp(&field, &value, sizeof(T)) == 0) return;
        field = value;
        Touch();
    }
    void Touch() { poseVersion_ = poseCounter_.fetch_add(1, std::memory_order_relaxed) + 1; }

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    std::uint64_t poseVersion_ = poseCounter_.fetch_add(1, std::memory_order_relaxed) + 1;
    static inline std::atomic<std::uint64_t> poseCounter_{0};
};

}  // namespace engine
