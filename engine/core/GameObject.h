#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeCast.h"

namespace engine {

class World;

class GameObject : public Object {
public:
    GameObject(World* world, std::string name);
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    World* world() const { return world_; }
    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool on);
    bool CompareTag(const std::string& t) const { return tag == t; }
    int scene = 0;  // scene handle owning this object (0 = not yet placed)

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    // Adds an already constructed component (used by the scene loader through the type registry).
    Component* Attach(std::unique_ptr<Component> c);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (c->IsAlive() && !c->destroyPending_)
                if (auto* t = FastCast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (c->IsAlive() && !c->destroyPending_)
                if (auto* t = FastCast<T>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy())
            if (T* t = GetComponent<T>()) return t;
        for (Transform* ch : transform_.children())
            if (T* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->gameObject()->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool destroyPending() const { return destroyPending_; }

    // Moves on whenever what a type lookup up the hierarchy could find may have changed: an object
    // switched on or off or re-parented, a component added, switched, marked for destruction or gone.
    // Lookups repeated every step (a collider's body) are kept until it moves.
    static std::uint64_t structureVersion() { return hierarchyVersion_ + componentsVersion_; }
    static void ComponentsChanged() { ++componentsVersion_; }

private:
    friend class Transform;
    friend class World;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* ch : transform_.children())
            ch->gameObject()->CollectInChildren<T>(out, includeInactive);
    }
    void OnHierarchyActiveChanged(bool wasActive);
    void Kill() { MarkDead(); }

    World* world_;
    Transform transform_;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    // activeInHierarchy is asked for every behaviour every frame: the answer is kept until any object
    // anywhere is switched on or off or re-parented (hierarchyVersion_ moves on).
    mutable std::uint64_t activeCacheVersion_ = 0;
    mutable bool activeCache_ = true;
    static inline std::uint64_t hierarchyVersion_ = 1;
    static inline std::uint64_t componentsVersion_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
};

// The object owning a component is alive and, for behaviours, running.
inline Transform* Component::transform() const { return owner_->transform(); }
inline World* Component::world() const { return owner_->world(); }

}  // namespace engine
