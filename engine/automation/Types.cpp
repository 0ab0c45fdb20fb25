/*
 * Reflection lookups for live components. Of maps a component to a registered type and caches the
 * answer by C++ class; the member searches climb from a type through its bases and return the
 * declaring type with the match. AddressAs takes that declaring type to cast the component to the
 * matching address.
 */
#include "engine/automation/Types.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace engine::automation {

using reflect::Registry;
using reflect::TypeInfo;

namespace {

// The first match wins, so a component that is both Selectable and Graphic ranks 0 and is listed
// once.
int UiRank(const Component* c) {
    if (dynamic_cast<const ui::Selectable*>(c)) return 0;
    if (dynamic_cast<const ui::Graphic*>(c)) return 1;
    if (dynamic_cast<const ui::CanvasGroup*>(c)) return 2;
    return -1;
}

}  // namespace

const TypeInfo* Types::Of(const Component* c) {
    std::type_index ti(typeid(*c));
    auto it = cache_.find(ti);
    if (it != cache_.end()) return it->second;
    const TypeInfo* best = Registry::Get().Find(ti);
    if (!best) {
        // Depth counts the bases above a type: one with two beats one with one, and a tie keeps
        // the first found.
        int bestDepth = -1;
        for (const TypeInfo* t : Registry::Get().All()) {
            if (!t->castFromComponent || !t->castFromComponent(c)) continue;
            int depth = 0;
            for (const TypeInfo* b = t->base(); b; b = b->base()) ++depth;
            if (depth > bestDepth) best = t, bestDepth = depth;
        }
    }
    // A null result is cached too, so a class that fits nothing is not searched again.
    cache_[ti] = best;
    return best;
}

const void* Types::AddressAs(const TypeInfo* owner, const TypeInfo* actual, const Component* c) {
    if (owner && owner->castFromComponent)
        if (const void* p = owner->castFromComponent(c)) return p;
    return actual && actual->castFromComponent ? actual->castFromComponent(c) : c;
}

Types::FoundField Types::FindField(const TypeInfo* t, const std::string& name) {
    // The most derived declaration wins over a base field of the same name.
    for (; t; t = t->base())
        for (auto& f : t->fields)
            if (f.name == name) return {&f, t};
    return {};
}

Types::FoundField Types::FindUiField(const TypeInfo* t, const std::string& name) {
    FoundField f = FindField(t, name);
    if (!f.field && (name == "min" || name == "max")) f = FindField(t, name + "Value");
    return f;
}

Types::FoundOp Types::FindOp(const TypeInfo* t, const std::string& name, std::size_t arity) {
    // Arity must match as well, so a derived operation with another argument count does not hide
    // the base's.
    for (; t; t = t->base())
        for (auto& o : t->ops)
            if (o.name == name && o.arity == arity) return {&o, t};
    return {};
}

std::vector<Component*> Types::UiElements(const GameObject* go) {
    std::vector<Component*> out;
    for (int rank = 0; rank <= 2; ++rank)
        for (Component* c : go->GetComponents<Component>())
            if (UiRank(c) == rank) out.push_back(c);
    return out;
}

}  // namespace engine::automation
