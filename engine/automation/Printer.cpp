/*
 * Turns scene objects and components into JSON and finds the live thing again from that JSON. The
 * constructor hooks the printer into the registry, so a field getter that meets a reference can
 * land back in PrintObject or PrintComponent while an outer print is still running. Two lists
 * carry the state: printing_ is the stack of prints in progress, which limits recursion, and
 * captures_ records finished prints for Find and Relive until Clear.
 */
#include "engine/automation/Printer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"

namespace engine::automation {

using reflect::FieldInfo;
using reflect::Registry;
using reflect::StaticField;
using reflect::TypeInfo;

namespace {

constexpr int kMaxPrintDepth = 3;  // references nested deeper print in their short form

// fmod keeps the sign, so -30 becomes 330. The last check is for tiny negatives: -1e-9 plus 360
// rounds to 360 in a float and must read as 0.
float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}
// 330 gives -30, while exactly 180 stays 180.
float Wrap180(float a) {
    a = Wrap360(a);
    return a > 180.0f ? a - 360.0f : a;
}

// Rotations are kept as quaternions, and angles read back from one carry float noise (30.000004 after
// `look 0 30`); to a ten-thousandth of a degree, the angle a script set reads back as set.
float Tidy(float a) { return static_cast<float>(std::round(static_cast<double>(a) * 1e4) / 1e4); }

}  // namespace

float Rig::Yaw() const {
    GameObject* body = Player();
    if (!body) body = Camera();
    // Tidy runs before the wrap, so 359.99997 first rounds to 360 and then wraps to 0.
    return body ? Wrap360(Tidy(body->transform()->eulerAngles().y)) : 0.0f;
}

float Rig::Pitch() const {
    GameObject* cam = Camera();
    if (!cam) cam = Player();
    return cam ? Wrap180(Tidy(cam->transform()->eulerAngles().x)) : 0.0f;
}

struct Printer::Guard {
    Printer& p;
    Guard(Printer& printer, const void* what) : p(printer) { p.printing_.push_back(what); }
    ~Guard() { p.printing_.pop_back(); }
};

// The hooks hold this, so the destructor must put the old ones back; nested printers have to be
// destroyed in reverse order of construction.
Printer::Printer(Types& types, const Rig& rig) : types_(types), rig_(rig) {
    auto& reg = Registry::Get();
    oldPrintObject_ = reg.printObject;
    oldPrintComponent_ = reg.printComponent;
    reg.printObject = [this](const GameObject* go) { return PrintObject(go); };
    reg.printComponent = [this](const Component* c) { return PrintComponent(c); };
}

Printer::~Printer() {
    auto& reg = Registry::Get();
    reg.printObject = oldPrintObject_;
    reg.printComponent = oldPrintComponent_;
}

bool Printer::TooDeep(const void* p) const {
    // If component A refers to B, B to C and C to D, the stack holds three entries when D is
    // reached, so D prints short. A component already on the stack does so at once, which breaks
    // cycles.
    return static_cast<int>(printing_.size()) >= kMaxPrintDepth ||
           std::find(printing_.begin(), printing_.end(), p) != printing_.end();
}

Json Printer::PrintObject(const GameObject* go) {
    // An object prints only plain properties, so it cannot recurse: no depth limit needed.
    Guard guard(*this, go);
    Json o = Json::object();
    o["name"] = go->name;
    o["active"] = go->activeInHierarchy();
    o["position"] = reflect::Codec<glm::vec3>::Write(go->transform()->position());
    std::vector<Component*> ui = Types::UiElements(go);
    for (const char* name : kUiFields) {
        for (Component* c : ui) {
            const TypeInfo* t = types_.Of(c);
            Types::FoundField f = Types::FindUiField(t, name);
            if (!f.field) continue;
            o[name] = f.field->get(Types::AddressAs(f.owner, t, c));
            break;
        }
    }
    if (rig_.Has(go)) {
        o["yaw"] = rig_.Yaw();
        o["pitch"] = rig_.Pitch();
    }
    captures_.push_back({o, go, nullptr});
    return o;
}

Json Printer::PrintComponent(const Component* c) {
    const TypeInfo* t = types_.Of(c);
    if (TooDeep(c)) return Json{{"type", t ? t->name : std::string("?")}, {"object", c->gameObject()->name}};
    Guard guard(*this, c);
    Json o = Json::object();
    if (t) {
        std::vector<const TypeInfo*> chain;
        // Base types come first, so a derived field of the same name overwrites the base's value.
        for (const TypeInfo* b = t; b; b = b->base()) chain.insert(chain.begin(), b);
        for (const TypeInfo* b : chain)
            for (const FieldInfo& f : b->fields) o[f.name] = f.get(Types::AddressAs(b, t, c));
    }
    captures_.push_back({o, nullptr, c});
    return o;
}

Json Printer::PrintStatics(const TypeInfo* t) {
    Json o = Json::object();
    for (const StaticField& s : t->statics) o[s.name] = s.get();
    return o;
}

Json Printer::ValueOf(const Node& n) {
    switch (n.kind) {
        case Node::Kind::Object: return PrintObject(n.object);
        case Node::Kind::Component: return PrintComponent(n.component);
        default: return n.value;
    }
}

// Compares the whole printed content, oldest first. The pointer leads into captures_, so a later
// print or Clear can invalidate it.
const Printer::Capture* Printer::Find(const Json& j) const {
    if (!j.is_object()) return nullptr;
    for (const Capture& c : captures_)
        if (c.json == j) return &c;
    return nullptr;
}

void Printer::Relive(Node& n) const {
    if (const Capture* c = Find(n.value)) {
        if (c->object) n.kind = Node::Kind::Object, n.object = const_cast<GameObject*>(c->object);
        else n.kind = Node::Kind::Component, n.component = const_cast<Component*>(c->component);
    }
}

}  // namespace engine::automation
