/*
 * Turns C++ classes into named fields, operations and statics that can be read, written and called
 * with JSON values. RegisterType creates a TypeInfo in the Registry and gives a fill function a
 * TypeBuilder, which stores type-erased functions working on void pointers. Those functions
 * convert values with Codec, which picks its conversion from the C++ type at compile time and
 * turns to the Registry for class types. A Context travels along to resolve references and gather
 * errors. PETSHOP_REFLECT registers during static initialisation, so a lookup made from another
 * static initialiser may come before the type exists.
 */
#pragma once
#include <cmath>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"

namespace engine {

// Shared data assets (item definitions and the like) derive from this; fields may hold them by pointer.
class Asset {
public:
    // Makes Asset polymorphic, which the dynamic casts in castFromAsset and Codec rely on.
    virtual ~Asset() = default;
    // Codec writes an asset pointer as this name alone, so the asset's contents do not appear in
    // the JSON.
    std::string assetName;
};

namespace reflect {

using Json = nlohmann::ordered_json;
struct TypeInfo;

// Resolves references found in data (scene files, automation commands) and collects errors.
class Context {
public:
    virtual ~Context() = default;
    // The default resolves nothing, so under a plain Context a non-null object reference fails to
    // read.
    virtual GameObject* ResolveObject(const Json&) { return nullptr; }
    // The type is null when the wanted class is not registered. Codec casts the result itself, so
    // a component of the wrong class ends as a failed read.
    virtual Component* ResolveComponent(const Json& j, const TypeInfo* type);
    virtual std::shared_ptr<Asset> ResolveAsset(const Json&, std::type_index) { return nullptr; }
    void Error(std::string msg) { errors.push_back(std::move(msg)); }
    // Nested reads compare the size before and after a step and then edit the last entry to add a
    // path, so resolvers should append here and not clear or reorder.
    std::vector<std::string> errors;
};

// One named value of a type, reached through functions that take the address of an object. They
// cast that address to the registering type without a check, so passing the address of anything
// else is undefined behaviour.
struct FieldInfo {
    std::string name;
    // Comes from typeid, whose text differs between compilers, so it suits display and not stored
    // data.
    std::string typeName;
    std::function<Json(const void*)> get;
    std::function<bool(void*, const Json&, Context&)> set;  // null when read-only
    // Member fields only (empty for computed properties): the value's C++ type, the member's address
    // and a plain copy between two objects of the type. Cloning copies fields through these.
    std::type_index valueType{typeid(void)};
    std::function<void*(void*)> address;
    std::function<void(const void* from, void* to)> copy;
    bool holdsReferences = true;  // may point at scene objects, so a copy must remap it
    // A reference the component cannot work without: content that leaves it unconnected is refused
    // when it is checked at start-up, rather than the component quietly doing nothing. A required
    // list of references must hold at least one, and every entry must be connected.
    bool required = false;
};

// A start-up check of authored values that a required reference cannot express (a folder that must
// hold templates, say): an empty string when the component is fine, else what is wrong.
using ContentCheck = std::function<std::string(const void*)>;

// An operation found by name and arity, so overloads with different parameter counts can share a
// name. With equal counts in one type, the first registered is the one found.
struct OpInfo {
    std::string name;
    std::size_t arity = 0;
    // Needs at least arity arguments, because they are indexed without a check. A null result may
    // mean a void function, a null value or a failed argument, so look at the errors in the
    // Context to tell them apart.
    std::function<Json(void*, const std::vector<Json>&, Context&)> call;
};

struct StaticField {
    std::string name;
    std::function<Json()> get;
    // Empty for a StaticProperty registered without a setter, so test it before calling.
    std::function<bool(const Json&, Context&)> set;
};

// Describes what one class registered itself. Inherited members are not copied in; the Find
// functions reach them through base().
struct TypeInfo {
    std::string name;
    std::type_index type{typeid(void)};
    std::optional<std::type_index> baseType;
    // Stays empty for an abstract type or one without a default constructor, so test it before
    // calling.
    std::function<std::unique_ptr<Component>()> create;  // components only
    // Returns null when the component is not of this type. Field functions cast their void pointer
    // straight to the registered type, so they need this adjusted address, which can differ from
    // the Component pointer under multiple inheritance.
    std::function<const void*(const Component*)> castFromComponent;  // to this type's address
    std::function<std::shared_ptr<Asset>()> createAsset;  // data assets only
    std::function<void*(Asset*)> castFromAsset;           // to this type's address
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::vector<StaticField> statics;
    std::vector<ContentCheck> checks;  // run at the address of this type

    const TypeInfo* base() const;
    const FieldInfo* FindField(const std::string& n) const;
    const OpInfo* FindOp(const std::string& n, std::size_t arity) const;
    const OpInfo* FindOp(const std::string& n) const;
    const StaticField* FindStatic(const std::string& n) const;
    bool IsA(const TypeInfo* other) const;
    // Every field including the bases', base first.
    std::vector<const FieldInfo*> AllFields() const;
};

class Registry {
public:
    static Registry& Get();
    TypeInfo& Add(const std::string& name, std::type_index t);
    const TypeInfo* Find(const std::string& name) const;
    const TypeInfo* Find(std::type_index t) const;
    // The most derived registered type of a live component.
    const TypeInfo* TypeOf(const Component& c) const;
    // Sorted by name, because it walks the name map.
    std::vector<const TypeInfo*> All() const;

    // How scene objects and components print inside field values (the driver installs richer printers).
    std::function<Json(const GameObject*)> printObject;
    std::function<Json(const Component*)> printComponent;

private:
    // Owns the entries, while byType_ only borrows them. Each TypeInfo has its own allocation, so
    // its address survives later additions.
    std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

// Names of enumeration values; specialise through PETSHOP_ENUM.
template <class E>
struct EnumTraits {
    // The unspecialised version has no names, which makes Codec write plain integers. A
    // specialisation has to appear before the first use of Codec for that enumeration, as the
    // language requires.
    static const std::vector<std::pair<int, const char*>>& Names() {
        static const std::vector<std::pair<int, const char*>> none;
        return none;
    }
};

// Gives null for an unlisted value. When two names share one value the first listed is returned,
// while EnumFromName accepts both.
template <class E>
const char* EnumName(E v) {
    for (auto& [val, n] : EnumTraits<E>::Names())
        if (val == static_cast<int>(v)) return n;
    return nullptr;
}
template <class E>
std::optional<E> EnumFromName(const std::string& s) {
    for (auto& [val, n] : EnumTraits<E>::Names())
        if (s == n) return static_cast<E>(val);
    return std::nullopt;
}
template <class E>
bool EnumIsValid(int v) {
    for (auto& [val, n] : EnumTraits<E>::Names())
        if (val == v) return true;
    return false;
}

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

std::string JsonTypeName(const Json& j);

// Whether a value of this type can hold a reference to a scene object (conservative: records and
// other class types count as holding one).
template <class T>
constexpr bool HoldsReferences() {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                  std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4> ||
                  std::is_same_v<T, glm::quat>) {
        return false;
    } else if constexpr (IsVector<T>::value) {
        // A list is judged by its elements: a list of floats holds no references, a list of Ref
        // does.
        return HoldsReferences<typename T::value_type>();
    } else if constexpr (IsSharedPtr<T>::value) {
        // Assets are shared by reference; other pointees are values read into a fresh object.
        return !std::is_base_of_v<Asset, typename T::element_type>;
    } else {
        return true;
    }
}

// Reading and writing one value of a field type.
template <class T>
struct Codec {
    static Json Write(const T& v);
    // Returns false on failure and leaves out unchanged, except for a registered record, which is
    // read in place field by field. Callers that need all or nothing read into a copy first, as
    // Field does.
    static bool Read(T& out, const Json& j, Context& ctx);
};

Json WriteRecord(const TypeInfo& t, const void* obj);
bool ReadRecord(const TypeInfo& t, void* obj, const Json& j, Context& ctx);

template <class T>
Json Codec<T>::Write(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v;
    } else if constexpr (std::is_enum_v<T>) {
        // EnumName gives null for an unlisted value, which is then written as its number.
        if (const char* n = EnumName(v)) return n;
        return static_cast<int>(v);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return v;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return Json::array({v.x, v.y});
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return Json::array({v.x, v.y, v.z});
    } else if constexpr (std::is_same_v<T, glm::vec4>) {
        return Json::array({v.x, v.y, v.z, v.w});
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        return Json::array({v.x, v.y, v.z, v.w});
    } else if constexpr (IsVector<T>::value) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(Codec<typename T::value_type>::Write(e));
        return a;
    } else if constexpr (IsRef<T>::value) {
        auto* p = v.get();
        if (!p) return nullptr;
        if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<decltype(p)>>, GameObject>) {
            // An installed printer decides the whole form; without one the name and instance id
            // are written.
            auto& r = Registry::Get();
            return r.printObject ? r.printObject(p) : Json{{"name", p->name}, {"id", p->InstanceId()}};
        } else {
            auto& r = Registry::Get();
            const Component* c = p;
            return r.printComponent ? r.printComponent(c) : Json{{"object", c->gameObject()->name}};
        }
    } else if constexpr (IsSharedPtr<T>::value) {
        using E = typename T::element_type;
        if (!v) return nullptr;
        // An asset is written by name and any other pointee by value, so two pointers that share
        // one plain pointee read back as two separate objects.
        if constexpr (std::is_base_of_v<Asset, E>) {
            return v->assetName;
        } else {
            return Codec<E>::Write(*v);
        }
    } else {
        // Looked up at run time, so a class without registration still compiles here. It is
        // written as null, and Read reports an error for it.
        const TypeInfo* t = Registry::Get().Find(typeid(T));
        if (!t) return nullptr;
        return WriteRecord(*t, &v);
    }
}

template <class T>
bool Codec<T>::Read(T& out, const Json& j, Context& ctx) {
    // Reports the mismatch and returns false, so a branch can fail with a single return statement.
    auto bad = [&](const char* want) {
        ctx.Error(std::string("expected ") + want + ", got " + JsonTypeName(j));
        return false;
    };
    // bool is an integral type as well, so it must be tested before the integer branch, which does
    // not accept JSON true and false.
    if constexpr (std::is_same_v<T, bool>) {
        if (j.is_boolean()) { out = j.get<bool>(); return true; }
        if (j.is_number_integer()) { out = j.get<long long>() != 0; return true; }
        return bad("a boolean");
    } else if constexpr (std::is_enum_v<T>) {
        if (j.is_string()) {
            if (auto e = EnumFromName<T>(j.get<std::string>())) { out = *e; return true; }
            ctx.Error("unknown value \"" + j.get<std::string>() + "\"");
            return false;
        }
        if (j.is_number_integer()) {
            int v = j.get<int>();
            // With names, only listed numbers pass: if 0 and 1 are named, 2 is refused. Without
            // names there is nothing to check against and the number is accepted.
            if (EnumTraits<T>::Names().empty() || EnumIsValid<T>(v)) { out = static_cast<T>(v); return true; }
            ctx.Error("value " + std::to_string(v) + " out of range");
            return false;
        }
        return bad("an enumeration name");
    } else if constexpr (std::is_integral_v<T>) {
        if (j.is_number_integer() || j.is_number_unsigned()) { out = j.get<T>(); return true; }
        if (j.is_number_float()) {
            // Only a whole number inside T's range converts; converting any other double is undefined.
            const double d = j.get<double>();
            // For a 32-bit int, digits is 31, so end is 2147483648 and begin is -2147483648: 3.0
            // reads as 3, while 3.5 and 2147483648.0 are refused. The upper bound is exclusive
            // because the largest 64-bit integer has no exact double, whereas the power of two
            // just above it does. NaN fails the comparisons and is refused too.
            const double end = std::ldexp(1.0, std::numeric_limits<T>::digits);  // one past the largest
            const double begin = std::is_signed_v<T> ? -end : 0.0;
            if (d >= begin && d < end && d == std::floor(d)) { out = static_cast<T>(d); return true; }
        }
        return bad("an integer");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (j.is_number()) { out = j.get<T>(); return true; }
        return bad("a number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (j.is_string()) { out = j.get<std::string>(); return true; }
        return bad("a string");
    } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> ||
                         std::is_same_v<T, glm::vec4> || std::is_same_v<T, glm::quat>) {
        constexpr int n = std::is_same_v<T, glm::vec2> ? 2 : std::is_same_v<T, glm::vec3> ? 3 : 4;
        if (!j.is_array() || static_cast<int>(j.size()) != n) return bad(n == 2 ? "[x, y]" : n == 3 ? "[x, y, z]" : "[x, y, z, w]");
        // Components are gathered here first, so a bad one leaves out untouched.
        float v[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; ++i) {
            if (!j[i].is_number()) return bad("numbers");
            v[i] = j[i].get<float>();
        }
        // JSON holds a quaternion as x, y, z, w, but this glm constructor takes w first: [0, 0, 0,
        // 1] becomes quat(1, 0, 0, 0), the identity rotation.
        if constexpr (std::is_same_v<T, glm::vec2>) out = {v[0], v[1]};
        else if constexpr (std::is_same_v<T, glm::vec3>) out = {v[0], v[1], v[2]};
        else if constexpr (std::is_same_v<T, glm::vec4>) out = {v[0], v[1], v[2], v[3]};
        else out = glm::quat(v[3], v[0], v[1], v[2]);
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) return bad("a list");
        // Filled aside and moved in at the end, so one bad element leaves the old list as it was.
        // The list is replaced whole, and elements start from default values, not from the old
        // entries.
        T tmp;
        for (std::size_t i = 0; i < j.size(); ++i) {
            typename T::value_type e{};
            std::size_t before = ctx.errors.size();
            if (!Codec<typename T::value_type>::Read(e, j[i], ctx)) {
                // Without a new message the last entry belongs to an earlier failure and must not
                // be given this index.
                if (ctx.errors.size() > before) {
                    std::string where = "[";  // built by appending: GCC 12 warns falsely on "[" + string
                    where += std::to_string(i);
                    where += "]: ";
                    ctx.errors.back().insert(0, where);
                }
                return false;
            }
            tmp.push_back(std::move(e));
        }
        out = std::move(tmp);
        return true;
    } else if constexpr (IsRef<T>::value) {
        using P = std::remove_pointer_t<decltype(out.get())>;
        // Null is valid input that clears the reference, unlike a value that resolves to nothing,
        // which is an error.
        if (j.is_null()) { out.Reset(); return true; }
        if constexpr (std::is_same_v<P, GameObject>) {
            GameObject* g = ctx.ResolveObject(j);
            if (!g) { if (ctx.errors.empty()) ctx.Error("reference to nothing: " + j.dump()); return false; }
            out.Reset(g);
        } else {
            Component* c = ctx.ResolveComponent(j, Registry::Get().Find(typeid(P)));
            // The cast gives null both for an unresolved component and for one of another class,
            // so one message covers both cases.
            P* p = dynamic_cast<P*>(c);
            if (!p) { ctx.Error("reference to nothing: " + j.dump()); return false; }
            out.Reset(p);
        }
        return true;
    } else if constexpr (IsSharedPtr<T>::value) {
        using E = typename T::element_type;
        if (j.is_null()) { out.reset(); return true; }
        if constexpr (std::is_base_of_v<Asset, E>) {
            auto a = std::dynamic_pointer_cast<E>(ctx.ResolveAsset(j, typeid(E)));
            if (!a) { ctx.Error("reference to no asset: " + j.dump()); return false; }
            out = a;
            return true;
        } else {
            // A new pointee leaves other holders of the old one unaffected, and fields missing
            // from the JSON get the defaults of E.
            auto v = std::make_shared<E>();
            if (!Codec<E>::Read(*v, j, ctx)) return false;
            out = v;
            return true;
        }
    } else {
        const TypeInfo* t = Registry::Get().Find(typeid(T));
        if (!t) { ctx.Error("type has no reflection"); return false; }
        return ReadRecord(*t, &out, j, ctx);
    }
}

namespace detail {
// Reads one argument into a value of the decayed parameter type, so a const std::string& parameter
// has a real string to bind to. It clears ok on failure and never sets it, so one flag can serve
// all arguments.
template <class T>
std::decay_t<T> ArgFrom(const Json& j, Context& ctx, bool& ok) {
    std::decay_t<T> v{};
    if (!Codec<std::decay_t<T>>::Read(v, j, ctx)) ok = false;
    return v;
}
// Converts the arguments before calling, so one failure prevents the call and its side effects
// while the remaining arguments are still read and can report their own errors. The vector must
// hold at least as many values as there are Args, because a[I] is not checked.
template <class C, class R, class... Args, std::size_t... I>
Json Invoke(C* self, R (C::*m)(Args...), const std::vector<Json>& a, Context& ctx, std::index_sequence<I...>) {
    bool ok = true;
    // Braces guarantee left-to-right evaluation, so errors come in argument order. The tuple also
    // keeps the values alive during the call; anything the method writes through a reference
    // parameter lands here and is dropped.
    std::tuple<std::decay_t<Args>...> vals{ArgFrom<Args>(a[I], ctx, ok)...};
    if (!ok) return nullptr;
    if constexpr (std::is_void_v<R>) {
        (self->*m)(std::get<I>(vals)...);
        return nullptr;
    } else {
        return Codec<std::decay_t<R>>::Write((self->*m)(std::get<I>(vals)...));
    }
}
// Follows the same steps as Invoke, with a function pointer and no object.
template <class R, class... Args, std::size_t... I>
Json InvokeStatic(R (*f)(Args...), const std::vector<Json>& a, Context& ctx, std::index_sequence<I...>) {
    bool ok = true;
    std::tuple<std::decay_t<Args>...> vals{ArgFrom<Args>(a[I], ctx, ok)...};
    if (!ok) return nullptr;
    if constexpr (std::is_void_v<R>) {
        f(std::get<I>(vals)...);
        return nullptr;
    } else {
        return Codec<std::decay_t<R>>::Write(f(std::get<I>(vals)...));
    }
}
}  // namespace detail

// Returned by TypeBuilder::Field to mark the field just registered.
template <class F>
class FieldMarks {
public:
    explicit FieldMarks(FieldInfo& field) : field_(field) {}
    // The component cannot work while this reference is empty (see FieldInfo::required).
    void Required() {
        if constexpr (IsVector<F>::value)
            static_assert(IsRef<typename F::value_type>::value, "only a list of references can be required");
        else
            static_assert(IsRef<F>::value, "only an object or component reference can be required");
        field_.required = true;
    }

private:
    // Refers to an element of TypeInfo::fields, so it is valid only until another field is added.
    // Call Required directly on the result of Field and do not keep the object.
    FieldInfo& field_;
};

// Fills one TypeInfo with functions that hold member pointers and callables, not objects, so they
// serve any instance of T. Field returns marks instead of the builder and therefore ends a call
// chain, while the other calls can be chained.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        info_.baseType = std::type_index(typeid(B));
        return *this;
    }
    // A start-up content check (see ContentCheck).
    TypeBuilder& Check(std::function<std::string(const T&)> check) {
        info_.checks.push_back([check = std::move(check)](const void* o) { return check(*static_cast<const T*>(o)); });
        return *this;
    }
    template <class F>
    FieldMarks<F> Field(const std::string& name, F T::*member) {
        FieldInfo f;
        f.name = name;
        f.typeName = typeid(F).name();
        f.get = [member](const void* o) { return Codec<F>::Write(static_cast<const T*>(o)->*member); };
        f.set = [member](void* o, const Json& j, Context& ctx) {
            // Starting from the current value lets a partial record change only the fields it
            // names: for a record with a and b, {"a": 2} keeps b. Working on a copy leaves the
            // member untouched if a later field fails.
            F tmp = static_cast<T*>(o)->*member;
            if (!Codec<F>::Read(tmp, j, ctx)) return false;
            static_cast<T*>(o)->*member = std::move(tmp);
            return true;
        };
        f.valueType = std::type_index(typeid(F));
        f.address = [member](void* o) -> void* { return &(static_cast<T*>(o)->*member); };
        // A member type without copy assignment leaves copy empty, so test it before calling.
        if constexpr (std::is_copy_assignable_v<F>)
            f.copy = [member](const void* from, void* to) {
                static_cast<T*>(to)->*member = static_cast<const T*>(from)->*member;
            };
        f.holdsReferences = HoldsReferences<F>();
        info_.fields.push_back(std::move(f));
        return FieldMarks<F>(info_.fields.back());
    }
    // A computed value: getter (const T&) -> V, optional setter (T&, V).
    template <class G, class S = std::nullptr_t>
    TypeBuilder& Property(const std::string& name, G getter, S setter = nullptr) {
        using V = std::decay_t<std::invoke_result_t<G, const T&>>;
        FieldInfo f;
        f.name = name;
        f.typeName = typeid(V).name();
        f.get = [getter](const void* o) { return Codec<V>::Write(getter(*static_cast<const T*>(o))); };
        // Without a setter, set stays empty, and ReadRecord reports the field as read-only.
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            f.set = [getter, setter](void* o, const Json& j, Context& ctx) {
                // Begins with the getter's value, so a partial record keeps the rest. The setter
                // runs once with the complete value, and not at all when reading fails.
                V v = getter(*static_cast<const T*>(o));
                if (!Codec<V>::Read(v, j, ctx)) return false;
                setter(*static_cast<T*>(o), v);
                return true;
            };
        }
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // C is the class that declares the method and may be a base of T. A const method does not
    // match this signature.
    template <class C, class R, class... Args>
    TypeBuilder& Op(const std::string& name, R (C::*m)(Args...)) {
        static_assert(std::is_base_of_v<C, T>);
        OpInfo op;
        op.name = name;
        op.arity = sizeof...(Args);
        op.call = [m](void* o, const std::vector<Json>& a, Context& ctx) -> Json {
            // The void pointer must become T* first, because only then can the compiler adjust the
            // address to the base C.
            return detail::Invoke<C>(static_cast<C*>(static_cast<T*>(o)), m, a, ctx, std::index_sequence_for<Args...>{});
        };
        info_.ops.push_back(std::move(op));
        return *this;
    }
    template <class R, class... Args>
    TypeBuilder& StaticOp(const std::string& name, R (*f)(Args...)) {
        OpInfo op;
        op.name = name;
        op.arity = sizeof...(Args);
        // Static operations share the ops list with Op, so they are found by the same lookup; the
        // object pointer is unused.
        op.call = [f](void*, const std::vector<Json>& a, Context& ctx) -> Json {
            return detail::InvokeStatic(f, a, ctx, std::index_sequence_for<Args...>{});
        };
        info_.ops.push_back(std::move(op));
        return *this;
    }
    // Stores the pointer itself, so var must live as long as the registered functions can be
    // called, as a static variable does.
    template <class F>
    TypeBuilder& Static(const std::string& name, F* var) {
        StaticField s;
        s.name = name;
        s.get = [var] { return Codec<F>::Write(*var); };
        s.set = [var](const Json& j, Context& ctx) {
            F tmp = *var;
            if (!Codec<F>::Read(tmp, j, ctx)) return false;
            *var = std::move(tmp);
            return true;
        };
        info_.statics.push_back(std::move(s));
        return *this;
    }
    // A static value computed on read, optionally assignable.
    template <class G, class S = std::nullptr_t>
    TypeBuilder& StaticProperty(const std::string& name, G getter, S setter = nullptr) {
        using V = std::decay_t<std::invoke_result_t<G>>;
        StaticField s;
        s.name = name;
        s.get = [getter] { return Codec<V>::Write(getter()); };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            s.set = [setter](const Json& j, Context& ctx) {
                // Begins with V{} and not the current value, unlike Property, so fields missing
                // from a record get their defaults.
                V v{};
                if (!Codec<V>::Read(v, j, ctx)) return false;
                setter(v);
                return true;
            };
        }
        info_.statics.push_back(std::move(s));
        return *this;
    }

private:
    TypeInfo& info_;
};

// Returns true in every case, which lets a namespace-scope constant run the registration as its
// initialiser.
template <class T>
bool RegisterType(const char* name, void (*fill)(TypeBuilder<T>&)) {
    TypeInfo& info = Registry::Get().Add(name, typeid(T));
    // Every behaviour shows the common Behaviour fields unless it names a closer base.
    if constexpr (std::is_base_of_v<Behaviour, T> && !std::is_same_v<Behaviour, T>)
        if (!info.baseType) info.baseType = std::type_index(typeid(Behaviour));
    if constexpr (std::is_base_of_v<Component, T>) {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            info.create = [] { return std::unique_ptr<Component>(new T()); };
        info.castFromComponent = [](const Component* c) -> const void* { return dynamic_cast<const T*>(c); };
    }
    if constexpr (std::is_base_of_v<Asset, T>) {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            info.createAsset = [] { return std::shared_ptr<Asset>(std::make_shared<T>()); };
        info.castFromAsset = [](Asset* a) -> void* { return dynamic_cast<T*>(a); };
    }
    // Filling comes after the default base is set, so a call to Base() inside fill replaces it.
    TypeBuilder<T> b(info);
    fill(b);
    return true;
}

}  // namespace reflect
}  // namespace engine

// Two steps are needed because operands of ## are not macro-expanded: PETSHOP_CAT expands its
// arguments and PETSHOP_CAT_ joins the results.
#define PETSHOP_CAT_(a, b) a##b
#define PETSHOP_CAT(a, b) PETSHOP_CAT_(a, b)

// Registers a type's fields and operations by name at start-up:
//   PETSHOP_REFLECT(ShopLevel) { t.Field("shopLevel", &ShopLevel::shopLevel); }
// __COUNTER__ rather than __LINE__: two sources compiled as one unit may register on the same line.
#define PETSHOP_REFLECT(T) PETSHOP_REFLECT_(T, __COUNTER__)
// The counter is already expanded when it arrives as id, so each use below gets the same number,
// for example ReflectFill_7 and reflectRegistered_7. The function is declared first because the
// constant's initialiser takes its address. The last line leaves a function header open, and the
// braces written after the macro become its body. #T registers the name as written, so a qualified
// type keeps its qualifiers.
#define PETSHOP_REFLECT_(T, id)                                                                     \
    static void PETSHOP_CAT(ReflectFill_, id)(::engine::reflect::TypeBuilder<T> & t);               \
    [[maybe_unused]] static const bool PETSHOP_CAT(reflectRegistered_, id) =                        \
        ::engine::reflect::RegisterType<T>(#T, &PETSHOP_CAT(ReflectFill_, id));                     \
    static void PETSHOP_CAT(ReflectFill_, id)([[maybe_unused]] ::engine::reflect::TypeBuilder<T> & t)

// Names of an enumeration's values for printing and reading: PETSHOP_ENUM(ItemType, {0, "Cat_Bag"}, ...)
#define PETSHOP_ENUM(E, ...)                                                          \
    template <>                                                                       \
    struct engine::reflect::EnumTraits<E> {                                           \
        static const std::vector<std::pair<int, const char*>>& Names() {              \
            static const std::vector<std::pair<int, const char*>> names{__VA_ARGS__}; \
            return names;                                                             \
        }                                                                             \
    }
