#pragma once
#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

namespace engine::automation {

// What a scene object adds when a UI element is on it, in print order.
inline const char* const kUiFields[] = {"text", "color", "value", "min", "max", "interactable", "alpha"};

// The reflection registry as the driver looks things up in it: a live component's type, its fields
// and operations along the base chain, and an object's UI elements.
class Types {
public:
    struct FoundField {
        const reflect::FieldInfo* field = nullptr;
        const reflect::TypeInfo* owner = nullptr;  // the type that declared it
    };
    struct FoundOp {
        const reflect::OpInfo* op = nullptr;
        const reflect::TypeInfo* owner = nullptr;
    };

    // The registered type of a live component; for an unregistered class derived from registered
    // ones, the most derived of those. Null when nothing fits.
    const reflect::TypeInfo* Of(const Component* c);

    // The component's address as `owner` (the type that declared a field or operation) sees it.
    static const void* AddressAs(const reflect::TypeInfo* owner, const reflect::TypeInfo* actual, const Component* c);

    static FoundField FindField(const reflect::TypeInfo* t, const std::string& name);
    // A UI property by its protocol name; a slider may call its bounds minValue / maxValue.
    static FoundField FindUiField(const reflect::TypeInfo* t, const std::string& name);
    static FoundOp FindOp(const reflect::TypeInfo* t, const std::string& name, std::size_t arity);

    // The object's UI elements, controls first (a button's interactable, not its canvas group's),
    // then graphics, then canvas groups; component order within a rank.
    static std::vector<Component*> UiElements(const GameObject* go);

private:
    std::map<std::type_index, const reflect::TypeInfo*> cache_;
};

}  // namespace engine::automation
