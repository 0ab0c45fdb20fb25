/*
 * Runs calls that were configured as data, and converts lists of them to and from JSON. Read
 * checks what can be known at load time and builds the entries; Invoke later looks through each
 * target's components and passes the call to the reflection registry by way of CallOn. What Read
 * does not settle, such as a wrong argument count, shows up as a logged warning in Invoke, which
 * then goes on to the next call.
 */
#include "engine/events/CallbackList.h"

#include <spdlog/spdlog.h>

namespace engine {

namespace {
reflect::Context g_noRefs;

// Returns false when c is not of the wanted type or has no such operation for this number of
// arguments, so Invoke tries the next component. Errors reported by the call are logged but still
// give true, which ends the search.
bool CallOn(Component* c, const CallbackList::Entry& e) {
    const reflect::TypeInfo* t = reflect::Registry::Get().TypeOf(*c);
    if (!t) return false;
    if (!e.component.empty()) {
        const reflect::TypeInfo* want = reflect::Registry::Get().Find(e.component);
        if (!want || !t->IsA(want)) return false;
    }
    const reflect::OpInfo* op = t->FindOp(e.operation, e.args.size());
    if (!op) return false;
    reflect::Context ctx;
    op->call(c, e.args, ctx);
    for (auto& err : ctx.errors) spdlog::warn("callbacks: {}.{}: {}; that call is skipped", t->name, e.operation, err);
    return true;
}
}  // namespace

void CallbackList::Invoke() const {
    // A call may change this very list, so a copy is walked. Targets are still looked up one at a
    // time, since an earlier call may destroy a later target.
    auto snapshot = entries_;
    for (const Entry& e : snapshot) {
        GameObject* go = e.target.get();
        if (!go) {
            spdlog::warn("callbacks: the target of {} is gone; that call is skipped", e.operation);
            continue;
        }
        if (e.component == "GameObject") {
            if (e.operation == "SetActive" && e.args.size() == 1 && e.args[0].is_boolean())
                go->SetActive(e.args[0].get<bool>());
            else
                spdlog::warn("callbacks: GameObject.{} is not supported (only SetActive with a boolean); that call is skipped",
                             e.operation);
            continue;
        }
        bool done = false;
        for (std::size_t i = 0; i < go->components().size() && !done; ++i) {
            Component* c = go->components()[i].get();
            if (c->IsAlive()) done = CallOn(c, e);
        }
        if (!done)
            spdlog::warn("callbacks: no {}{} on \"{}\"; that call is skipped", e.component.empty() ? "" : e.component + ".",
                         e.operation, go->name);
    }
}

namespace reflect {

Json Codec<CallbackList>::Write(const CallbackList& v) {
    Json a = Json::array();
    for (auto& e : v.entries()) {
        Json o;
        // The target is written by its name, and one that is gone becomes null.
        o["target"] = e.target ? Json(e.target->name) : Json(nullptr);
        if (!e.component.empty()) o["component"] = e.component;
        o["operation"] = e.operation;
        if (!e.args.empty()) o["args"] = e.args;
        a.push_back(o);
    }
    return a;
}

// [{"target": <object reference>, "component": "Type", "operation": "Name", "args": [...]}, ...]
bool Codec<CallbackList>::Read(CallbackList& out, const Json& j, Context& ctx) {
    if (!j.is_array()) {
        ctx.Error("expected a list of calls, got " + JsonTypeName(j));
        return false;
    }
    // Filled apart from out, which is replaced only after the whole array has been read; on an
    // error out keeps its old calls.
    CallbackList list;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Json& c = j[i];
        std::string at = std::string("[") + std::to_string(i) + "]: ";
        if (!c.is_object() || !c.contains("target") || !c.contains("operation") || !c["operation"].is_string()) {
            ctx.Error(at + "a call needs \"target\" and \"operation\"");
            return false;
        }
        CallbackList::Entry e;
        GameObject* g = ctx.ResolveObject(c["target"]);
        if (!g) {
            ctx.Error(at + "reference to nothing: " + c["target"].dump());
            return false;
        }
        e.target.Reset(g);
        e.operation = c["operation"].get<std::string>();
        if (c.contains("component")) {
            if (!c["component"].is_string()) {
                ctx.Error(at + "\"component\" must be a type name");
                return false;
            }
            e.component = c["component"].get<std::string>();
            // "GameObject" skips the registry checks; its operation is first tested in Invoke.
            if (e.component != "GameObject") {
                const TypeInfo* t = Registry::Get().Find(e.component);
                if (!t) {
                    ctx.Error(at + "unknown component \"" + e.component + "\"");
                    return false;
                }
                // The lookup goes by name alone, so a wrong number of arguments passes here and is
                // found in Invoke. Without a component the operation is not checked at all until
                // then.
                if (!t->FindOp(e.operation)) {
                    ctx.Error(at + e.component + " has no operation \"" + e.operation + "\"");
                    return false;
                }
            }
        }
        if (c.contains("args")) {
            if (!c["args"].is_array()) {
                ctx.Error(at + "\"args\" must be a list");
                return false;
            }
            for (auto& a : c["args"]) e.args.push_back(a);
        }
        list.Add(std::move(e));
    }
    out = std::move(list);
    return true;
}

}  // namespace reflect
}  // namespace engine
