/*
 * Tracks whether objects and behaviours are switched on and tells the world when that changes.
 * SetActive passes the old effective state to OnHierarchyActiveChanged, which reports only a real
 * change. Attach and SetEnabled move the components version on before calling the world, so
 * lookups made from there are not answered from stale results.
 */
#include "engine/core/GameObject.h"

#include "engine/core/World.h"

namespace engine {

GameObject::GameObject(World* world, std::string n) : name(std::move(n)), world_(world), transform_(this) {}

GameObject::~GameObject() {
    // All components are marked dead before the first is destroyed, so weak references between
    // them already read empty in their destructors.
    for (auto& c : components_) c->MarkDeadFromOwner();
    MarkDead();
}

bool GameObject::activeInHierarchy() const {
    // A new object holds version 0 while the global count starts at 1, so the first call walks the
    // parents.
    if (activeCacheVersion_ == hierarchyVersion_) return activeCache_;
    bool active = true;
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject()->activeSelf_) {
            active = false;
            break;
        }
    activeCache_ = active;
    activeCacheVersion_ = hierarchyVersion_;
    return active;
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    // Read before the flag flips; under an inactive parent both readings are false and the world
    // is not called.
    bool was = activeInHierarchy();
    activeSelf_ = on;
    ++hierarchyVersion_;
    OnHierarchyActiveChanged(was);
}

void GameObject::OnHierarchyActiveChanged(bool wasActive) {
    bool now = activeInHierarchy();
    if (!world_ || now == wasActive || destroyPending_) return;
    if (now)
        world_->SyncActivation(this);
    else
        world_->Deactivate(this);
}

Component* GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    ComponentsChanged();
    if (world_) world_->OnAttached(raw);
    return raw;
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && gameObject() && gameObject()->activeInHierarchy() && IsAlive();
}

void Behaviour::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    GameObject::ComponentsChanged();
    World* w = world();
    if (!w) return;
    if (on)
        w->EnableBehaviour(this);
    else
        w->DisableBehaviour(this);
}

}  // namespace engine
