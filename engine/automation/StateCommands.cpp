/*
 * Implements the commands that read and change game state, and lists them with their argument
 * limits in kCommands. The handlers parse and resolve targets through the session's Targets, which
 * lets values, live objects and stored data share one syntax, and print results through its
 * Printer. Failures leave a handler as a thrown DriverError, so a returned Reply means success.
 * Printed references are remembered by the printer, so an argument read from one target can be
 * handed on as a live thing.
 */
#include "engine/automation/Commands.h"
#include "engine/core/Transform.h"

namespace engine::automation {

using reflect::OpInfo;
using reflect::Registry;
using reflect::TypeInfo;

namespace {

Reply Get(Session& s, const Args& a) { return Ok(FormatJson(s.printer.ValueOf(s.targets.Resolve(s.targets.Parse(a[1]))))); }

Reply Set(Session& s, const Args& a) {
    // The target is resolved before the value, so a bad target is reported first and nothing is
    // written until both have succeeded.
    Node n = s.targets.Resolve(s.targets.Parse(a[1]));
    Json v = s.targets.Argument(a[2]);
    s.targets.Assign(n, v);
    return Ok();
}

bool ObjectOp(const std::string& op, std::size_t arity) { return op == "SetActive" && arity == 1; }

Reply Invoke(Session& s, const std::string& what, const TypeInfo* t, Component* c, const std::string& opName,
             const std::vector<Json>& args) {
    if (!t) Throw(DriverError::Unknown, "call " + what + ": the component has no reflection");
    // Matches name and argument count together; the lookup by name alone below just serves a
    // better message.
    Types::FoundOp f = Types::FindOp(t, opName, args.size());
    if (!f.op) {
        if (const OpInfo* other = t->FindOp(opName))
            Throw(DriverError::Unknown, "call " + what + ": " + t->name + "." + opName + " takes " +
                                            std::to_string(other->arity) + " argument(s), got " + std::to_string(args.size()));
        Throw(DriverError::Unknown, "call " + what + ": " + t->name + " has no operation '" + opName + "'");
    }
    // A static operation gets a null self. Otherwise the pointer is moved to the type that
    // declares the operation, which may be a base of t.
    void* self = c ? const_cast<void*>(Types::AddressAs(f.owner, t, c)) : nullptr;
    TargetContext ctx(s.targets);
    Json r = f.op->call(self, args, ctx);
    // Argument conversion reports into ctx instead of throwing, so errors show up after the call
    // returns.
    if (!ctx.errors.empty()) Throw(DriverError::Unknown, "call " + what + ": " + Join(ctx.errors));
    return r.is_null() ? Ok() : Ok(FormatJson(r));
}

// On a scene object: its own SetActive, else the first component that has the operation.
Reply CallObject(Session& s, const std::string& what, GameObject* go, const std::string& opName, const std::vector<Json>& args) {
    if (ObjectOp(opName, args.size())) {
        if (!args[0].is_boolean()) Throw(DriverError::Unknown, "call " + what + ": expected true or false");
        go->SetActive(args[0].get<bool>());
        return Ok();
    }
    for (Component* c : go->GetComponents<Component>()) {
        const TypeInfo* t = s.types.Of(c);
        if (Types::FindOp(t, opName, args.size()).op) return Invoke(s, what, t, c, opName, args);
    }
    Throw(DriverError::Unknown, "call " + what + ": no component of '" + go->name + "' has " + opName + " with " +
                                    std::to_string(args.size()) + " argument(s)");
}

Reply Call(Session& s, const Args& a) {
    Selector sel = s.targets.Parse(a[1]);
    if (sel.path.empty() || sel.root == Selector::Root::Pref || sel.root == Selector::Root::Save)
        Throw(DriverError::Syntax, "call: expected TARGET.Operation, got '" + a[1] + "'");
    // The last segment names the operation and the rest is the target: player.Health.Damage calls
    // Damage on what player.Health resolves to.
    std::string opName = sel.path.back();
    sel.path.pop_back();
    std::vector<Json> args;
    for (std::size_t i = 2; i < a.size(); ++i) args.push_back(s.targets.Argument(a[i]));
    const std::string& what = a[1];

    // A type's static operation when there is no instance to call it on.
    if (sel.root == Selector::Root::Type && sel.Plain() && sel.path.empty()) {
        const TypeInfo* t = Registry::Get().Find(sel.name);
        if (!t) Throw(DriverError::Unknown, "unknown type '" + sel.name + "'");
        // A component type goes on to Resolve, which picks its first live instance if there is
        // one.
        if (!t->castFromComponent) return Invoke(s, what, t, nullptr, opName, args);
    }
    Node n = s.targets.Resolve(sel);
    if (n.kind == Node::Kind::Value) Throw(DriverError::Unknown, "call: " + n.desc + " is a value, not a component");
    if (n.kind == Node::Kind::Component) {
        const TypeInfo* t = s.types.Of(n.component);
        // The component's own operation wins, even one called SetActive. A SetActive it lacks goes
        // to its object; other missing names stay with Invoke, whose message names the component's
        // type.
        if (Types::FindOp(t, opName, args.size()).op || !ObjectOp(opName, args.size()))
            return Invoke(s, what, t, n.component, opName, args);
        return CallObject(s, what, n.component->gameObject(), opName, args);
    }
    return CallObject(s, what, n.object, opName, args);
}

// `count Type[...]` or `count save:FILE`.
Reply Count(Session& s, const Args& a) { return Ok(std::to_string(s.targets.CountOf(a[1]))); }

Reply Find(Session& s, const Args& a) {
    Json list = Json::array();
    for (Component* c : s.targets.TypeTarget("find", s.targets.Parse(a[1]))) {
        const TypeInfo* t = s.types.Of(c);
        GameObject* go = c->gameObject();
        list.push_back(Json{{"id", c->InstanceId()},
                            {"type", t ? t->name : std::string("?")},
                            {"name", go->name},
                            {"active", go->activeInHierarchy()},
                            {"position", reflect::Codec<glm::vec3>::Write(go->transform()->position())}});
    }
    return Ok(FormatJson(list));
}

Reply Dump(Session& s, const Args&) {
    Json d = Json::object();
    d["prefs"] = s.storage.AllPrefs();
    d["saves"] = s.storage.AllSaves();
    // Statics go at the top level under their type's name, beside prefs, saves and instances.
    std::vector<const TypeInfo*> types = Registry::Get().All();
    for (const TypeInfo* t : types)
        if (!t->statics.empty()) d[t->name] = Printer::PrintStatics(t);
    // Groups printed components by type name; push_back turns the null entry made by operator[]
    // into a list.
    Json inst = Json::object();
    if (World* w = s.targets.world()) {
        for (auto& go : w->objects()) {
            if (!go->IsAlive() || go->destroyPending()) continue;
            for (Component* c : go->GetComponents<Component>())
                if (const TypeInfo* t = s.types.Of(c)) inst[t->name].push_back(s.printer.PrintComponent(c));
        }
    }
    // Types in name order, as everywhere else in the dump.
    Json sorted = Json::object();
    // Types without live instances are left out.
    for (const TypeInfo* t : types)
        if (inst.contains(t->name)) sorted[t->name] = std::move(inst[t->name]);
    d["instances"] = std::move(sorted);
    return Ok(FormatJson(d));
}

// The numbers are the least and most arguments after the command name. Handlers read a[1] and a[2]
// unchecked, so these limits have to hold before they run.
const Command kCommands[] = {
    {"get", "get TARGET", 1, 1, Get},
    {"set", "set TARGET VALUE", 2, 2, Set},
    {"call", "call TARGET.Operation [ARG ...]", 1, kAnyArgs, Call},
    {"count", "count TARGET", 1, 1, Count},
    {"find", "find TARGET", 1, 1, Find},
    {"dump", "dump", 0, 0, Dump},
};

}  // namespace

std::span<const Command> StateCommands() { return kCommands; }

}  // namespace engine::automation
