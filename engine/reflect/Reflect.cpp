/*
 * Keeps one TypeInfo per registered name, answers lookups by name, C++ type or live component, and
 * reads and writes whole records through the result. Member searches start at the most derived
 * type and climb base(), so a derived entry hides a base entry of the same name. AllFields goes
 * the other way, base first, and WriteRecord follows that order. Pointers to fields and operations
 * lead into vectors, so they should be kept only once registration of the type is finished.
 */
#include "engine/reflect/Reflect.h"

namespace engine::reflect {

Component* Context::ResolveComponent(const Json& j, const TypeInfo*) {
    GameObject* g = ResolveObject(j);
    (void)g;
    return nullptr;
}

// Built on the first call, so registrations made by static initialisers in other source files find
// it ready in whatever order they run.
Registry& Registry::Get() {
    static Registry r;
    return r;
}

TypeInfo& Registry::Add(const std::string& name, std::type_index t) {
    // A repeated name reuses its slot, so TypeInfo pointers handed out earlier stay valid and
    // newly registered fields join the old ones.
    auto& slot = byName_[name];
    if (!slot) slot = std::make_unique<TypeInfo>();
    slot->name = name;
    slot->type = t;
    byType_[t] = slot.get();
    return *slot;
}

const TypeInfo* Registry::Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::Find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}

// Matches the exact dynamic type, so an unregistered class gives null even when its base is
// registered.
const TypeInfo* Registry::TypeOf(const Component& c) const { return Find(std::type_index(typeid(c))); }

std::vector<const TypeInfo*> Registry::All() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : byName_) out.push_back(t.get());
    return out;
}

// Looked up on each call instead of being stored as a pointer, so a type may register before its
// base. An unregistered base ends the chain.
const TypeInfo* TypeInfo::base() const { return baseType ? Registry::Get().Find(*baseType) : nullptr; }

const FieldInfo* TypeInfo::FindField(const std::string& n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(const std::string& n, std::size_t arity) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& o : t->ops)
            if (o.name == n && o.arity == arity) return &o;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(const std::string& n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& o : t->ops)
            if (o.name == n) return &o;
    return nullptr;
}

const StaticField* TypeInfo::FindStatic(const std::string& n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& s : t->statics)
            if (s.name == n) return &s;
    return nullptr;
}

bool TypeInfo::IsA(const TypeInfo* other) const {
    for (const TypeInfo* t = this; t; t = t->base())
        if (t == other) return true;
    return false;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const TypeInfo*> chain;
    // Inserting at the front turns the upward walk C, B, A into A, B, C.
    for (const TypeInfo* t = this; t; t = t->base()) chain.insert(chain.begin(), t);
    std::vector<const FieldInfo*> out;
    for (const TypeInfo* t : chain)
        for (auto& f : t->fields) out.push_back(&f);
    return out;
}

std::string JsonTypeName(const Json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a boolean";
    if (j.is_number_integer() || j.is_number_unsigned()) return "an integer";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "a list";
    return "an object";
}

// The same address goes to each getter, inherited ones included, so obj must be valid as the
// address of every type in the chain.
Json WriteRecord(const TypeInfo& t, const void* obj) {
    Json o = Json::object();
    for (const FieldInfo* f : t.AllFields()) o[f->name] = f->get(obj);
    return o;
}

bool ReadRecord(const TypeInfo& t, void* obj, const Json& j, Context& ctx) {
    if (!j.is_object()) {
        ctx.Error("expected an object for " + t.name + ", got " + JsonTypeName(j));
        return false;
    }
    // Only keys present in the JSON are applied, in their order there; other fields keep their
    // values.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* f = t.FindField(it.key());
        if (!f) {
            ctx.Error("unknown field \"" + it.key() + "\" of " + t.name);
            return false;
        }
        if (!f->set) {
            ctx.Error("field \"" + it.key() + "\" of " + t.name + " is read-only");
            return false;
        }
        // Only a message added by this setter gets the key in front. Nested reads build up a path
        // such as "items: [2]: expected an integer, got a string".
        std::size_t before = ctx.errors.size();
        if (!f->set(obj, it.value(), ctx)) {
            if (ctx.errors.size() > before) ctx.errors.back() = it.key() + ": " + ctx.errors.back();
            return false;
        }
    }
    return true;
}

}  // namespace engine::reflect
