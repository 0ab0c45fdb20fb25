/*
 * Looks up parsed selectors in the running game and walks their paths, giving a Node that holds a
 * live object, a live component or a plain value. Resolve finds the root, then Step goes down one
 * segment at a time, choosing StepComponent, StepObject or StepValue by the node's kind. A node
 * read from something writable carries assign, which stores a whole value, while base and sub
 * record where below that value the walk has gone, so Assign can write a part. TargetContext goes
 * the other way, turning JSON back into live references while a setter or operation runs.
 */
#include "engine/automation/Targets.h"

#include <algorithm>
#include <cmath>

#include "engine/automation/Tokens.h"
#include "engine/core/Transform.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/ui/UISystem.h"

namespace engine::automation {

using reflect::FieldInfo;
using reflect::Registry;
using reflect::StaticField;
using reflect::TypeInfo;

namespace {

// At most 18 digits, so stoull cannot overflow on an accepted index.
bool IsIndex(const std::string& s) {
    return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Component* Pick(Component* c, const TypeInfo* type) {
    if (!type || !type->castFromComponent) return c;
    return type->castFromComponent(c) ? c : nullptr;
}

// The 1 is for the dot before the path: Door#1.pos.x with path pos, x is 12 characters long, and
// 12 - 1 - 5 leaves Door#1.
std::string WithoutPath(const std::string& text, const std::vector<std::string>& path) {
    return path.empty() ? text : text.substr(0, text.size() - 1 - Join(path, ".").size());
}

// Walks sub from position i and replaces what it ends at: with {"a":[1,2]}, sub a, 1 and value 9
// the result is {"a":[1,9]}. List segments were checked by StepValue, so stoull and the index hold
// as long as whole is the value that was walked.
void WriteAt(Json& whole, const std::vector<std::string>& sub, std::size_t i, const Json& v) {
    if (i == sub.size()) {
        whole = v;
        return;
    }
    if (whole.is_array()) WriteAt(whole[std::stoull(sub[i])], sub, i + 1, v);
    else WriteAt(whole[sub[i]], sub, i + 1, v);
}

}  // namespace

// ---------------------------------------------------------------- references in values

std::optional<Node> TargetContext::Target(const reflect::Json& j) {
    if (!j.is_string()) return std::nullopt;
    // A failed lookup is recorded in the context instead of thrown, so the setter that asked can
    // refuse the value in its own way. Non-strings just give nothing, with no error recorded.
    try {
        return t_.Resolve(j.get<std::string>());
    } catch (const DriverError& e) {
        Error(e.msg);
        return std::nullopt;
    }
}

GameObject* TargetContext::ResolveObject(const reflect::Json& j) {
    // Printed forms are tried before text, because a reference read from a field arrives as the
    // JSON it printed as. A component stands for the object that owns it.
    if (const Printer::Capture* c = t_.printer_.Find(j)) {
        if (c->object) return const_cast<GameObject*>(c->object);
        return c->component->gameObject();
    }
    if (auto n = Target(j)) {
        if (n->kind == Node::Kind::Object) return n->object;
        if (n->kind == Node::Kind::Component) return n->component->gameObject();
    }
    return nullptr;
}

Component* TargetContext::ResolveComponent(const reflect::Json& j, const TypeInfo* type) {
    // A named component has to fit the type itself; its siblings are not searched. For an object,
    // the first component that fits is taken.
    GameObject* go = nullptr;
    if (const Printer::Capture* c = t_.printer_.Find(j)) {
        if (c->component) return Pick(const_cast<Component*>(c->component), type);
        go = const_cast<GameObject*>(c->object);
    } else if (auto n = Target(j)) {
        if (n->kind == Node::Kind::Component) return Pick(n->component, type);
        if (n->kind == Node::Kind::Object) go = n->object;
    }
    if (!go) return nullptr;
    for (Component* c : go->GetComponents<Component>())
        if (Pick(c, type)) return c;
    return nullptr;
}

// Assets print as their content path, so that is how they are named back.
std::shared_ptr<Asset> TargetContext::ResolveAsset(const reflect::Json& j, std::type_index) {
    if (!j.is_string()) return nullptr;
    return scene::AssetDatabase::Get().LoadAsset(j.get<std::string>());
}

// ---------------------------------------------------------------- instances

World& Targets::W() const {
    if (!host_.world) Throw(DriverError::Missing, "no world");
    return *host_.world;
}

// Live: created and not destroyed, active or not; in creation order.
std::vector<Component*> Targets::LiveOf(const TypeInfo* t) const {
    std::vector<Component*> out;
    if (!t->castFromComponent) return out;
    for (auto& go : W().objects()) {
        // An object waiting for destruction is already treated as gone.
        if (!go->IsAlive() || go->destroyPending()) continue;
        for (Component* c : go->GetComponents<Component>())
            if (t->castFromComponent(c)) out.push_back(c);
    }
    return out;
}

// Returns a component directly, or null with *objOut set when the id belongs to an object. If
// neither is found *objOut is left untouched, so the caller has to set it to null first.
Component* Targets::FindById(std::uint64_t id, GameObject** objOut) const {
    for (auto& go : W().objects()) {
        if (!go->IsAlive() || go->destroyPending()) continue;
        if (go->InstanceId() == id) {
            *objOut = go.get();
            return nullptr;
        }
        for (Component* c : go->GetComponents<Component>())
            if (c->InstanceId() == id) return c;
    }
    return nullptr;
}

// Keeps the instances that pass all filters, in the order LiveOf gives them. Filters are walked
// with Step, so they can reach whatever a path can, including properties of the component's
// object.
std::vector<Component*> Targets::Matching(const TypeInfo* t, const std::vector<Selector::Filter>& filters) {
    std::vector<Component*> out;
    for (Component* c : LiveOf(t)) {
        bool all = true;
        for (const Selector::Filter& f : filters) {
            Node n;
            n.kind = Node::Kind::Component;
            n.component = c;
            n.desc = t->name + "[" + Join(f.path, ".") + "]";
            try {
                for (const std::string& seg : f.path) Step(n, seg);
            } catch (const DriverError& e) {
                // Missing means this instance has nothing at the path now, such as a null
                // reference or an index past the end, so it just does not match. Other errors,
                // such as a misspelt field, stop the whole command.
                if (e.kind != DriverError::Missing) throw;
                all = false;
                break;
            }
            Json v = printer_.ValueOf(n);
            // Strings are compared without quotes. Other values are compared as printed text first
            // and then as parsed JSON, so another spelling of the same value can match too.
            bool match = v.is_string() ? v.get<std::string>() == f.value : FormatJson(v) == f.value;
            if (!match && !v.is_string())
                if (auto want = ParseJson(f.value)) match = JsonEquals(v, *want);
            if (!match) {
                all = false;
                break;
            }
        }
        if (all) out.push_back(c);
    }
    return out;
}

std::vector<Component*> Targets::TypeTarget(const std::string& cmd, const Selector& s) {
    if (s.root != Selector::Root::Type || s.index || !s.path.empty())
        Throw(DriverError::Syntax, cmd + ": expected a type target (Type or Type[field=value]), got '" + s.text + "'");
    const TypeInfo* t = Registry::Get().Find(s.name);
    if (!t) Throw(DriverError::Unknown, "unknown type '" + s.name + "'");
    if (!t->castFromComponent) Throw(DriverError::Unknown, "'" + s.name + "' is not a component type");
    return Matching(t, s.filters);
}

std::size_t Targets::CountOf(const std::string& text) {
    Selector s = Parse(text);
    // save:FILE counts the entries of the file; with a key it falls through and TypeTarget refuses
    // it, as it does pref:, player and @ID.
    if (s.root == Selector::Root::Save && !s.hasKey) return storage_.CountEntries(s.name);
    return TypeTarget("count", s).size();
}

GameObject* Targets::ObjectOf(const std::string& cmd, const std::string& tok) {
    Node n = Resolve(Parse(tok));
    if (n.kind == Node::Kind::Object) return n.object;
    if (n.kind == Node::Kind::Component) return n.component->gameObject();
    Throw(DriverError::Unknown, cmd + ": " + tok + " is a value, not a scene object");
}

// ---------------------------------------------------------------- resolving

Selector Targets::Parse(const std::string& text) const {
    Selector s;
    std::string err;
    if (!ParseSelector(text, s, err)) Throw(DriverError::Syntax, err);
    return s;
}

Node Targets::Resolve(const std::string& text) { return Resolve(Parse(text)); }

Node Targets::Resolve(const Selector& s) {
    // `until` reads between frames it runs itself: what it reads is laid out as it stands.
    if (World* w = host_.world)
        if (auto* ui = w->FindSystem<ui::UISystem>()) ui->EnsureLayout();
    Node n;
    // Each step of the path adds its segment, so messages start from the target without it.
    n.desc = WithoutPath(s.text, s.path);
    // A copy, because the root may use up leading segments (a static) or replace the path
    // altogether (pref: and save:).
    std::vector<std::string> path = s.path;
    switch (s.root) {
        case Selector::Root::Count: {
            n.kind = Node::Kind::Value;
            n.value = CountOf(s.name);
            n.base = n.value;
            n.readOnly = "a count";
            break;
        }
        case Selector::Root::Pref:
        case Selector::Root::Save: storage_.Resolve(s, n, path); break;
        case Selector::Root::Player:
        case Selector::Root::Camera: {
            bool player = s.root == Selector::Root::Player;
            GameObject* go = player ? rig_.Player() : rig_.Camera();
            if (!go) Throw(DriverError::Missing, std::string(player ? "player" : "camera") + " not available yet");
            n.kind = Node::Kind::Object;
            n.object = go;
            break;
        }
        case Selector::Root::Id: {
            GameObject* go = nullptr;
            Component* c = FindById(s.id, &go);
            if (c) n.kind = Node::Kind::Component, n.component = c;
            else if (go) n.kind = Node::Kind::Object, n.object = go;
            else Throw(DriverError::Missing, "nothing live has id " + std::to_string(s.id));
            break;
        }
        case Selector::Root::Type: {
            const TypeInfo* t = Registry::Get().Find(s.name);
            if (!t) Throw(DriverError::Unknown, "unknown type '" + s.name + "'");
            // A static wins over an instance field of the same name, but just for a selector
            // without filters or index; Type#0.name skips this lookup.
            if (s.Plain() && !path.empty())
                if (const StaticField* sf = t->FindStatic(path[0])) {
                    n.value = sf->get();
                    n.base = n.value;
                    n.desc = s.name + "." + path[0];
                    if (sf->set) n.assign = [this, sf](const Json& v) { SetWith(sf->set, v); };
                    else n.readOnly = n.desc + " is read-only";
                    path.erase(path.begin());
                    break;
                }
            if (!t->castFromComponent) {
                if (t->statics.empty()) Throw(DriverError::Unknown, "'" + s.name + "' is not a component type");
                if (!s.Plain()) Throw(DriverError::Unknown, "'" + s.name + "' has no instances to filter");
                if (!path.empty()) Throw(DriverError::Unknown, "'" + s.name + "' has no static '" + path[0] + "'");
                n.value = Printer::PrintStatics(t);
                n.readOnly = "assign " + s.name + "'s statics one by one";
                break;
            }
            std::vector<Component*> live = Matching(t, s.filters);
            // The index counts within the filtered instances, so Type[active=true]#1 is the second
            // active one. Without an index the first is taken.
            std::size_t idx = s.index.value_or(0);
            if (idx >= live.size()) {
                // A bare type name with nothing live falls back to printing the statics, so the
                // same text gives a component once an instance exists.
                if (live.empty() && s.Plain() && path.empty() && !t->statics.empty()) {
                    n.value = Printer::PrintStatics(t);
                    n.readOnly = "assign " + s.name + "'s statics one by one";
                    break;
                }
                if (live.empty()) Throw(DriverError::Missing, "no live " + n.desc);
                Throw(DriverError::Missing, "no " + n.desc + " (" + std::to_string(live.size()) + " live)");
            }
            n.kind = Node::Kind::Component;
            n.component = live[idx];
            break;
        }
    }
    for (const std::string& seg : path) Step(n, seg);
    return n;
}

// ---------------------------------------------------------------- paths

void Targets::SetWith(const std::function<bool(const Json&, reflect::Context&)>& set, const Json& v) {
    TargetContext ctx(*this);
    if (!set(v, ctx)) Throw(DriverError::Unknown, ctx.errors.empty() ? "value not accepted" : Join(ctx.errors));
}

// A value was read from an assignable: start a fresh sub-path below it.
void Targets::Assignable(Node& n, Json value, std::function<void(const Json&)> assign, std::string readOnly) {
    // Clears what the previous node was, since the value may stand for something else. base is
    // copied here, and steps below the value change value but not base. Relive comes last and may
    // turn the node back into an object or component while assign stays, so a reference can be
    // both walked on and replaced.
    n.kind = Node::Kind::Value;
    n.object = nullptr;
    n.component = nullptr;
    n.value = std::move(value);
    n.base = n.value;
    n.sub.clear();
    n.assign = std::move(assign);
    n.readOnly = std::move(readOnly);
    printer_.Relive(n);
}

void Targets::Step(Node& n, const std::string& seg) {
    std::string here = n.desc;
    n.desc += "." + seg;
    switch (n.kind) {
        case Node::Kind::Component: return StepComponent(n, seg, here);
        case Node::Kind::Object: StepObject(n, n.object, seg, here, true); return;
        case Node::Kind::Value: return StepValue(n, seg, here);
    }
}

// The lookup order decides between equal names: a reflected field wins over enabled, gameObject
// and the properties of the object.
void Targets::StepComponent(Node& n, const std::string& seg, const std::string& here) {
    Component* c = n.component;
    const TypeInfo* t = types_.Of(c);
    Types::FoundField f = Types::FindField(t, seg);
    if (f.field) {
        const void* addr = Types::AddressAs(f.owner, t, c);
        Json v = f.field->get(addr);
        if (f.field->set) {
            // The callback keeps the field and the raw address of its owner, so the node must be
            // used before the component is destroyed.
            const FieldInfo* fi = f.field;
            void* waddr = const_cast<void*>(addr);
            Assignable(n, std::move(v), [this, fi, waddr](const Json& j) {
                SetWith([&](const Json& x, reflect::Context& ctx) { return fi->set(waddr, x, ctx); }, j);
            });
        } else {
            Assignable(n, std::move(v), nullptr, n.desc + " is read-only");
        }
        return;
    }
    if (seg == "enabled")
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            Assignable(n, b->enabled(), [b](const Json& j) {
                if (!j.is_boolean()) Throw(DriverError::Unknown, "enabled takes true or false");
                b->SetEnabled(j.get<bool>());
            });
            return;
        }
    if (seg == "gameObject") {
        n.kind = Node::Kind::Object;
        n.object = c->gameObject();
        // The owner of a component cannot be replaced, so an assign left from an earlier step is
        // dropped.
        n.assign = nullptr;
        return;
    }
    // Then what its object has: name, position, UI properties, sibling components.
    if (StepObject(n, c->gameObject(), seg, here, false)) return;
    Throw(DriverError::Unknown, (t ? t->name : std::string("component")) + " has no field '" + seg + "' (" + here + ")");
}

// Scene object properties; false (when not required) if there is none by that name.
bool Targets::StepObject(Node& n, GameObject* go, const std::string& seg, const std::string& here, bool required) {
    Transform* tr = go->transform();
    auto vec = [&](glm::vec3 v) { return reflect::Codec<glm::vec3>::Write(v); };
    // Throws before the setter that follows is reached, so a refused vector changes nothing.
    auto readVec = [this](const Json& j, glm::vec3& v) {
        TargetContext ctx(*this);
        if (!reflect::Codec<glm::vec3>::Read(v, j, ctx)) Throw(DriverError::Unknown, Join(ctx.errors));
    };
    if (seg == "name") {
        Assignable(n, go->name, [go](const Json& j) {
            if (!j.is_string()) Throw(DriverError::Unknown, "name takes a string");
            go->name = j.get<std::string>();
        });
    } else if (seg == "active") {
        // The read uses activeInHierarchy while the write goes through SetActive, so an object set
        // to true can still read false under an inactive parent.
        Assignable(n, go->activeInHierarchy(), [go](const Json& j) {
            if (!j.is_boolean()) Throw(DriverError::Unknown, "active takes true or false");
            go->SetActive(j.get<bool>());
        });
    } else if (seg == "activeSelf") {
        Assignable(n, go->activeSelf(), nullptr, "assign .active");
    } else if (seg == "tag") {
        Assignable(n, go->tag, [go](const Json& j) {
            if (!j.is_string()) Throw(DriverError::Unknown, "tag takes a string");
            go->tag = j.get<std::string>();
        });
    } else if (seg == "layer") {
        Assignable(n, go->layer, [go](const Json& j) {
            if (!j.is_number_integer()) Throw(DriverError::Unknown, "layer takes an integer");
            go->layer = j.get<int>();
        });
    } else if (seg == "position") {
        Assignable(n, vec(tr->position()), [tr, readVec](const Json& j) {
            glm::vec3 v;
            readVec(j, v);
            tr->SetPosition(v);
        });
    } else if (seg == "localPosition") {
        Assignable(n, vec(tr->localPosition()), [tr, readVec](const Json& j) {
            glm::vec3 v = tr->localPosition();
            readVec(j, v);
            tr->SetLocalPosition(v);
        });
    } else if (seg == "eulerAngles") {
        Assignable(n, vec(tr->eulerAngles()), [tr, readVec](const Json& j) {
            glm::vec3 v;
            readVec(j, v);
            tr->SetEulerAngles(v);
        });
    } else if (seg == "localEulerAngles") {
        Assignable(n, vec(tr->localEulerAngles()), [tr, readVec](const Json& j) {
            glm::vec3 v;
            readVec(j, v);
            tr->SetLocalEulerAngles(v);
        });
    } else if (seg == "localScale") {
        Assignable(n, vec(tr->localScale()), [tr, readVec](const Json& j) {
            glm::vec3 v = tr->localScale();
            readVec(j, v);
            tr->SetLocalScale(v);
        });
    } else if ((seg == "yaw" || seg == "pitch") && rig_.Has(go)) {
        // Yaw and Pitch choose their own object, so player.pitch and camera.pitch read the same
        // angle. On objects outside the rig the two names fall through to the branches below.
        Assignable(n, seg == "yaw" ? rig_.Yaw() : rig_.Pitch(), nullptr, "use look YAW PITCH");
    } else if (StepUiField(n, go, seg)) {
    } else if (const TypeInfo* t = Registry::Get().Find(seg); t && t->castFromComponent) {
        // Here seg is a component type name: player.Health steps to the first Health on the same
        // object.
        Component* found = nullptr;
        for (Component* c : go->GetComponents<Component>())
            if (t->castFromComponent(c)) {
                found = c;
                break;
            }
        if (!found) Throw(DriverError::Missing, "'" + go->name + "' has no " + seg + " (" + here + ")");
        n.kind = Node::Kind::Component;
        n.component = found;
        n.object = nullptr;
        n.assign = nullptr;
    } else {
        if (!required) return false;
        Throw(DriverError::Unknown, "scene object '" + go->name + "' has no property '" + seg + "' (" + here + ")");
    }
    return true;
}

bool Targets::StepUiField(Node& n, GameObject* go, const std::string& seg) {
    if (std::find_if(std::begin(kUiFields), std::end(kUiFields), [&](const char* f) { return seg == f; }) == std::end(kUiFields))
        return false;
    for (Component* c : Types::UiElements(go)) {
        const TypeInfo* t = types_.Of(c);
        Types::FoundField f = Types::FindUiField(t, seg);
        if (!f.field) continue;
        // The node is pointed at the element, and StepComponent does the read and sets up assign.
        // It gets the field's own name rather than seg, because it looks fields up by that name.
        n.component = c;
        StepComponent(n, f.field->name, n.desc);
        return true;
    }
    return false;
}

void Targets::StepValue(Node& n, const std::string& seg, const std::string& here) {
    // v refers to n.value, so the result is built in next and moved in once v is no longer needed.
    const Json& v = n.value;
    Json next;
    bool leaf = false;  // .length: a number about the value, not part of it
    // Null is Missing rather than Unknown, which lets Matching treat it as no match.
    if (v.is_null()) Throw(DriverError::Missing, here + " is null");
    if (seg == "length" && (v.is_array() || v.is_string())) {
        next = v.is_array() ? v.size() : Utf8Length(v.get<std::string>());
        leaf = true;
    } else if (v.is_array()) {
        if (!IsIndex(seg)) Throw(DriverError::Unknown, here + " is a list: expected an index or length, got '" + seg + "'");
        std::size_t i = std::stoull(seg);
        if (i >= v.size())
            Throw(DriverError::Missing, n.desc + ": index " + seg + " out of range (" + std::to_string(v.size()) + " elements)");
        next = v[i];
    } else if (v.is_object()) {
        auto it = v.find(seg);
        if (it == v.end()) Throw(DriverError::Unknown, here + " has no field '" + seg + "'");
        next = *it;
    } else {
        Throw(DriverError::Unknown, here + " is " + reflect::JsonTypeName(v) + ", it has no '" + seg + "'");
    }
    n.value = std::move(next);
    if (leaf) {
        // Without this, assigning the length would write to the value it was taken from.
        n.assign = nullptr;
        n.readOnly = ".length is read-only";
        return;
    }
    // sub grows while base stays, which is what Assign needs to put a new part into the whole.
    n.sub.push_back(seg);
    printer_.Relive(n);
}

void Targets::Assign(const Node& n, const Json& v) {
    if (!n.assign) Throw(DriverError::Unknown, "cannot assign " + n.desc + (n.readOnly.empty() ? "" : ": " + n.readOnly));
    // The game keeps its numbers in floats and ints: a number beyond a float would be stored as infinity.
    if (const Json* u = FirstUnfitNumber(v))
        Throw(DriverError::Unknown, "cannot assign " + n.desc + ": " +
                                        (std::isfinite(u->get<double>()) ? FormatNumber(u->get<double>()) : "a number beyond a float") +
                                        " is out of range");
    // With an empty sub the node is the assignable thing itself. Otherwise the whole value is
    // rebuilt: base [1,2,3], sub 1 and value 9 hand [1,9,3] to assign. The other parts are written
    // back as they were when the node was read.
    if (n.sub.empty()) return n.assign(v);
    Json whole = n.base;
    WriteAt(whole, n.sub, 0, v);
    n.assign(whole);
}

Json Targets::Argument(const std::string& tok) {
    std::string why;
    // JSON is tried first, so true, null and numbers are values, and "Door" in quotes is a string
    // while a bare Door is a target.
    if (auto j = ParseJson(tok, &why)) return *j;
    // No target starts like a JSON number, list, object or string: say what is wrong with the JSON.
    const char c0 = tok.empty() ? ' ' : tok[0];
    if (c0 == '[' || c0 == '{' || c0 == '"' || c0 == '-' || (c0 >= '0' && c0 <= '9'))
        Throw(DriverError::Syntax, "'" + Shown(tok) + "' is not JSON: " + why);
    Selector s;
    std::string err;
    if (!ParseSelector(tok, s, err)) Throw(DriverError::Syntax, "'" + Shown(tok) + "' is neither JSON nor a target (" + err + ")");
    // Checked here, ahead of Resolve, because the token may be a string whose quotes were left
    // out, and the message can then say so.
    if (s.root == Selector::Root::Type && !Registry::Get().Find(s.name))
        Throw(DriverError::Unknown, "'" + Shown(tok) + "' is neither JSON nor a target (a string needs quotes: \"" + Shown(tok) + "\")");
    // Printing the result also records it, so a setter given this JSON can find the live thing
    // again through ResolveObject or ResolveComponent.
    return printer_.ValueOf(Resolve(s));
}

}  // namespace engine::automation
