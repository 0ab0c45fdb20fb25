/*
 * Copies a live object subtree in two passes. The first creates the objects and components and
 * records which copy belongs to which original; the second copies field values, when reference
 * targets inside the subtree already have their counterparts. Fields without references are copied
 * directly and callback lists entry by entry. The others go through JSON: PrinterSwap makes the
 * registry print references as ids, and CloneContext turns those ids back into pointers,
 * preferring the copy. Both passes run between BeginConstruct and EndConstruct, so the copy wakes
 * with its fields in place.
 */
#include "engine/scene/Clone.h"

#include <functional>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "engine/events/CallbackList.h"
#include "engine/scene/ContentFields.h"

namespace engine::scene {

using reflect::Json;
using reflect::Registry;
using reflect::TypeInfo;

namespace {

// Lives for one CloneObject call and owns none of the objects it points to. The first two maps are
// filled while copies are created, the printed ones while fields are read.
struct CloneMaps {
    std::unordered_map<const GameObject*, GameObject*> objects;
    std::unordered_map<const Component*, Component*> components;
    // What the printers below handed out, by instance id.
    std::unordered_map<std::uint64_t, GameObject*> printedObjects;
    std::unordered_map<std::uint64_t, Component*> printedComponents;
    GameObject* originalRoot = nullptr;

    // An object outside the subtree maps to itself, which is what keeps outside references
    // unchanged.
    GameObject* Remap(GameObject* g) const {
        auto it = objects.find(g);
        return it == objects.end() ? g : it->second;
    }
    // Needs a non-null component, because one missing from the map is asked for its object.
    Component* Remap(Component* c) const {
        auto it = components.find(c);
        if (it != components.end()) return it->second;
        // Inside the copied subtree but not copied (no reflection): nothing to point at.
        return objects.count(c->gameObject()) ? nullptr : c;
    }
};

// Field values travel as JSON from original to copy; while they do, references print as instance
// ids that the context below maps back, onto the copy where there is one.
class PrinterSwap {
public:
    // Replaces the printers of the shared registry, so everything printed through it meanwhile has
    // the "$clone" form. The lambdas hold maps by reference; maps must outlive this object.
    explicit PrinterSwap(CloneMaps& maps) {
        auto& r = Registry::Get();
        oldObject_ = r.printObject;
        oldComponent_ = r.printComponent;
        r.printObject = [&maps](const GameObject* g) {
            maps.printedObjects[g->InstanceId()] = const_cast<GameObject*>(g);
            return Json{{"$clone", g->InstanceId()}};
        };
        r.printComponent = [&maps](const Component* c) {
            maps.printedComponents[c->InstanceId()] = const_cast<Component*>(c);
            return Json{{"$clone", c->InstanceId()}};
        };
    }
    // Restoring in the destructor brings the old printers back even when an exception leaves the
    // scope.
    ~PrinterSwap() {
        auto& r = Registry::Get();
        r.printObject = std::move(oldObject_);
        r.printComponent = std::move(oldComponent_);
    }
    PrinterSwap(const PrinterSwap&) = delete;
    PrinterSwap& operator=(const PrinterSwap&) = delete;

private:
    std::function<Json(const GameObject*)> oldObject_;
    std::function<Json(const Component*)> oldComponent_;
};

class CloneContext : public ContentContext {
public:
    CloneContext(const CloneMaps& maps, std::vector<ContentError>& sink)
        : ContentContext(AssetDatabase::Get(), sink), maps_(maps) {}

    // An id is looked up among the printed originals first and then remapped: a reference to a
    // copied child gives its copy, one to an outside object gives that object. An id that was not
    // printed gives null.
    GameObject* ResolveObject(const Json& j) override {
        if (j.is_object() && j.contains("$clone")) {
            auto it = maps_.printedObjects.find(j["$clone"].get<std::uint64_t>());
            return it == maps_.printedObjects.end() ? nullptr : maps_.Remap(it->second);
        }
        // Callback lists nested in records print their targets by name only: best effort, the
        // copied subtree first.
        if (j.is_string()) {
            const std::string name = j.get<std::string>();
            for (auto& [orig, copy] : maps_.objects)
                if (orig->name == name) return copy;
            for (auto& go : maps_.originalRoot->world()->objects())
                if (go->IsAlive() && !go->destroyPending() && go->name == name) return go.get();
        }
        return nullptr;
    }
    // Unlike objects, components have no lookup by name, so a value without "$clone" gives null.
    Component* ResolveComponent(const Json& j, const TypeInfo*) override {
        if (!j.is_object() || !j.contains("$clone")) return nullptr;
        auto it = maps_.printedComponents.find(j["$clone"].get<std::uint64_t>());
        return it == maps_.printedComponents.end() ? nullptr : maps_.Remap(it->second);
    }

private:
    const CloneMaps& maps_;
};

// Replaces the whole list in to, keeping the order of entries and everything in them but the
// target. An entry whose target has no counterpart stays in the list with a null target.
void CopyCallbackList(const CallbackList& from, CallbackList& to, const CloneMaps& maps) {
    CallbackList out;
    for (const CallbackList::Entry& e : from.entries()) {
        CallbackList::Entry copy = e;
        copy.target.Reset(e.target ? maps.Remap(e.target.get()) : nullptr);
        out.Add(std::move(copy));
    }
    to = std::move(out);
}

void CopyFields(Component* from, Component* to, const TypeInfo& type, const CloneMaps& maps) {
    std::vector<const TypeInfo*> chain;
    // Inserting at the front puts the base type first: for a type B derived from A the walk visits
    // B, then A, and the chain ends up as A, B.
    for (const TypeInfo* t = &type; t; t = t->base()) chain.insert(chain.begin(), t);
    for (const TypeInfo* t : chain) {
        if (!t->castFromComponent) continue;
        const void* src = t->castFromComponent(from);
        void* dst = const_cast<void*>(t->castFromComponent(to));
        if (!src || !dst) continue;
        for (const reflect::FieldInfo& f : t->fields) {
            // Must be tested before the plain copy, which would leave the targets pointing into
            // the original.
            if (f.valueType == std::type_index(typeid(CallbackList)) && f.address) {
                CopyCallbackList(*static_cast<const CallbackList*>(f.address(const_cast<void*>(src))),
                                 *static_cast<CallbackList*>(f.address(dst)), maps);
            } else if (f.copy && !f.holdsReferences) {
                f.copy(src, dst);  // exact: no trip through text, assets stay the same objects
            } else if (f.set) {
                std::vector<ContentError> sink;
                CloneContext ctx(maps, sink);
                bool ok = false;
                try {
                    // get prints the references and records them in maps, and set resolves them
                    // through ctx, so both have to run while the PrinterSwap is in place.
                    ok = f.set(dst, f.get(src), ctx);
                } catch (const std::exception& e) {
                    // A throwing setter is treated like one returning false, so one bad field does
                    // not stop the remaining ones.
                    ctx.Error(e.what());
                }
                if (!ok)
                    spdlog::warn("scene: cloning \"{}\", {}.{} cannot be copied ({}); the clone keeps its default",
                                 maps.originalRoot->name, type.name, f.name, FieldError("", "", ctx).message);
            }
        }
    }
}

}  // namespace

// Returns null for a null or dead original or one without a world. The copy goes into the
// original's world.
GameObject* CloneObject(GameObject* original, Transform* parent, const std::optional<Pose>& pose) {
    if (!original || !original->IsAlive() || !original->world()) return nullptr;
    World& world = *original->world();
    CloneMaps maps;
    maps.originalRoot = original;
    std::vector<std::pair<Component*, Component*>> pairs;

    // The shape of the subtree is taken first: the copy may be placed inside the original.
    struct Node {
        GameObject* source;
        // The parent is stored by index because nodes may reallocate while it grows.
        int parent;  // index in nodes, -1 for the root
    };
    std::vector<Node> nodes;
    // Depth first, parent first: the copy's components are created in the order a load would.
    std::function<void(GameObject*, int)> collect = [&](GameObject* g, int parentIndex) {
        int self = static_cast<int>(nodes.size());
        nodes.push_back({g, parentIndex});
        for (Transform* ch : g->transform()->children())
            if (ch->gameObject()->IsAlive() && !ch->gameObject()->destroyPending()) collect(ch->gameObject(), self);
    };
    // For A with children B and D, and C below B, nodes becomes A(-1), B(0), C(1), D(0). A
    // parent's index is lower than its child's, so copies[n.parent] below already exists. Children
    // being destroyed are left out with everything below them.
    collect(original, -1);

    world.BeginConstruct();
    std::vector<GameObject*> copies;
    for (const Node& n : nodes) {
        GameObject* src = n.source;
        GameObject* dst = world.CreateObject(src->name, n.parent < 0 ? parent : copies[n.parent]->transform());
        copies.push_back(dst);
        dst->tag = src->tag;
        dst->layer = src->layer;
        dst->transform()->SetLocalPosition(src->transform()->localPosition());
        dst->transform()->SetLocalRotation(src->transform()->localRotation());
        dst->transform()->SetLocalScale(src->transform()->localScale());
        // Carries over the object's own flag, so a child that is inactive merely through its
        // parent is not switched off itself.
        if (!src->activeSelf()) dst->SetActive(false);
        maps.objects[src] = dst;
        for (Component* c : src->GetComponents<Component>()) {
            const TypeInfo* t = Registry::Get().TypeOf(*c);
            // A skipped component gets no entry in maps.components, which makes references to it
            // from inside the copy null.
            if (!t || !t->create) {
                spdlog::warn("scene: cloning \"{}\", a component of \"{}\" has no reflection; the clone has no such component",
                             original->name, src->name);
                continue;
            }
            Component* copy = dst->Attach(t->create());
            maps.components[c] = copy;
            pairs.emplace_back(c, copy);
        }
    }
    GameObject* root = copies.front();
    // The loop gave the root its original local pose, which is right under a given parent. Without
    // one it has to be replaced by the world pose: with an unrotated, unscaled parent at x = 10
    // and local x = 1, the copy moves from 1 to 11. Scale stays the local one in all cases.
    if (pose) {
        root->transform()->SetPosition(pose->position);
        root->transform()->SetRotation(pose->rotation);
    } else if (!parent) {
        root->transform()->SetPosition(original->transform()->position());
        root->transform()->SetRotation(original->transform()->rotation());
    }
    {
        PrinterSwap swap(maps);
        // Runs after the loop above is complete, so a component on the first object can refer to
        // one on the last.
        for (auto& [from, to] : pairs) CopyFields(from, to, *Registry::Get().TypeOf(*from), maps);
    }
    // Comes after the swap's scope, so the usual printers are back when the copy wakes.
    world.EndConstruct(root);
    return root;
}

}  // namespace engine::scene
