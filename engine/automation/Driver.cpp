#include "engine/automation/Driver.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <exception>
#include <istream>
#include <limits>
#include <map>
#include <optional>
#include <ostream>

#include "engine/automation/Format.h"
#include "engine/automation/Selector.h"
#include "engine/automation/Tokens.h"
#include "engine/core/Application.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace engine::automation {

using reflect::FieldInfo;
using reflect::OpInfo;
using reflect::Registry;
using reflect::StaticField;
using reflect::TypeInfo;
using storage::PreferenceStore;
using storage::SaveStore;

namespace {

constexpr double kDaySeconds = 86400.0;
constexpr double kNearTolerance = 0.005;
constexpr int kMaxPrintDepth = 3;  // references nested deeper print in their short form
// What a scene object adds when a UI element is on it, in print order.
const char* const kUiFields[] = {"text", "color", "value", "min", "max", "interactable", "alpha"};

// Why a target could not be read. Syntax and Unknown are mistakes in the script; Missing is the game
// not (yet) having it, which `until` waits out and `expect` reports as a failure.
struct DriverError {
    enum Kind { Syntax, Unknown, Missing } kind;
    std::string msg;
};

[[noreturn]] void Throw(DriverError::Kind k, std::string msg) { throw DriverError{k, std::move(msg)}; }

std::string Join(const std::vector<std::string>& v, const char* sep = "; ") {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
    return s;
}

bool IsIndex(const std::string& s) {
    return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}
float Wrap180(float a) {
    a = Wrap360(a);
    return a > 180.0f ? a - 360.0f : a;
}

std::optional<Json> ParseJson(const std::string& s) {
    Json j = Json::parse(s, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// A scene object or component as the protocol addresses it, or a value read from one.
struct Node {
    enum class Kind { Value, Object, Component } kind = Kind::Value;
    Json value;
    GameObject* object = nullptr;
    Component* component = nullptr;
    std::string desc;  // the target text that led here, for messages
    // How to assign what this node reads: the assignable it came from, that one's value, and the
    // path from there down to this node (a sub-path is written back as a whole).
    std::function<void(const Json&)> assign;
    Json base;
    std::vector<std::string> sub;
    std::string readOnly;  // why it cannot be assigned, when assign is empty
};

}  // namespace

struct Driver::Impl {
    DriverHost host;
    int status = 0;
    bool quitAtStart = false;
    std::function<Json(const GameObject*)> oldPrintObject;
    std::function<Json(const Component*)> oldPrintComponent;

    // Every object and component printed during the current command, with what it printed as:
    // a reference read from a field arrives as its printed form, and this turns it back into the
    // live thing (to walk on, click, or assign back).
    struct Capture {
        Json json;
        const GameObject* object = nullptr;
        const Component* component = nullptr;
    };
    std::vector<Capture> captures;
    std::vector<const void*> printing;  // objects and components being printed, outermost first
    std::map<std::type_index, const TypeInfo*> typeCache;

    class Context : public reflect::Context {
    public:
        explicit Context(Impl& d) : d_(d) {}
        GameObject* ResolveObject(const reflect::Json& j) override {
            if (const Capture* c = d_.FindCapture(j)) {
                if (c->object) return const_cast<GameObject*>(c->object);
                return c->component->gameObject();
            }
            if (auto n = Target(j)) {
                if (n->kind == Node::Kind::Object) return n->object;
                if (n->kind == Node::Kind::Component) return n->component->gameObject();
            }
            return nullptr;
        }
        Component* ResolveComponent(const reflect::Json& j, const TypeInfo* type) override {
            GameObject* go = nullptr;
            if (const Capture* c = d_.FindCapture(j)) {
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
        std::shared_ptr<Asset> ResolveAsset(const reflect::Json& j, std::type_index) override {
            if (!j.is_string()) return nullptr;
            return scene::AssetDatabase::Get().LoadAsset(j.get<std::string>());
        }

    private:
        static Component* Pick(Component* c, const TypeInfo* type) {
            if (!type || !type->castFromComponent) return c;
            return type->castFromComponent(c) ? c : nullptr;
        }
        // A string names a target: "CrateInteractable#2", "player".
        std::optional<Node> Target(const reflect::Json& j) {
            if (!j.is_string()) return std::nullopt;
            try {
                return d_.Resolve(j.get<std::string>());
            } catch (const DriverError& e) {
                Error(e.msg);
                return std::nullopt;
            }
        }
        Impl& d_;
    };

    explicit Impl(DriverHost h) : host(std::move(h)) {}

    // ---------------------------------------------------------------- types and instances

    const TypeInfo* TypeOfComponent(const Component* c) {
        std::type_index ti(typeid(*c));
        auto it = typeCache.find(ti);
        if (it != typeCache.end()) return it->second;
        const TypeInfo* best = Registry::Get().Find(ti);
        if (!best) {
            // An unregistered class derived from registered ones: the most derived of those.
            int bestDepth = -1;
            for (const TypeInfo* t : Registry::Get().All()) {
                if (!t->castFromComponent || !t->castFromComponent(c)) continue;
                int depth = 0;
                for (const TypeInfo* b = t->base(); b; b = b->base()) ++depth;
                if (depth > bestDepth) best = t, bestDepth = depth;
            }
        }
        typeCache[ti] = best;
        return best;
    }

    // The component's address as `owner` (the type that declared a field or operation) sees it.
    const void* AddressAs(const TypeInfo* owner, const TypeInfo* actual, const Component* c) {
        if (owner && owner->castFromComponent)
            if (const void* p = owner->castFromComponent(c)) return p;
        return actual && actual->castFromComponent ? actual->castFromComponent(c) : c;
    }

    struct FoundField {
        const FieldInfo* field = nullptr;
        const TypeInfo* owner = nullptr;
    };
    static FoundField FindField(const TypeInfo* t, const std::string& name) {
        for (; t; t = t->base())
            for (auto& f : t->fields)
                if (f.name == name) return {&f, t};
        return {};
    }
    // A UI property by its protocol name; a slider may call its bounds minValue / maxValue.
    static FoundField FindUiField(const TypeInfo* t, const std::string& name) {
        FoundField f = FindField(t, name);
        if (!f.field && (name == "min" || name == "max")) f = FindField(t, name + "Value");
        return f;
    }
    struct FoundOp {
        const OpInfo* op = nullptr;
        const TypeInfo* owner = nullptr;
    };
    static FoundOp FindOp(const TypeInfo* t, const std::string& name, std::size_t arity) {
        for (; t; t = t->base())
            for (auto& o : t->ops)
                if (o.name == name && o.arity == arity) return {&o, t};
        return {};
    }

    World& W() {
        if (!host.world) Throw(DriverError::Missing, "no world");
        return *host.world;
    }

    // Live instances of a type (created, not destroyed, active or not) in creation order.
    std::vector<Component*> LiveOf(const TypeInfo* t) {
        std::vector<Component*> out;
        if (!t->castFromComponent) return out;
        for (auto& go : W().objects()) {
            if (!go->IsAlive() || go->destroyPending()) continue;
            for (Component* c : go->GetComponents<Component>())
                if (t->castFromComponent(c)) out.push_back(c);
        }
        return out;
    }

    Component* FindComponentById(std::uint64_t id, GameObject** objOut) {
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

    // Which UI element speaks for an object's shared properties: controls first (a button's
    // interactable, not its canvas group's), then graphics, then canvas groups; -1 for none.
    static int UiRank(const Component* c) {
        if (dynamic_cast<const ui::Selectable*>(c)) return 0;
        if (dynamic_cast<const ui::Graphic*>(c)) return 1;
        if (dynamic_cast<const ui::CanvasGroup*>(c)) return 2;
        return -1;
    }
    // The object's UI elements in that order (component order within a rank).
    static std::vector<Component*> UiElements(const GameObject* go) {
        std::vector<Component*> out;
        for (int rank = 0; rank <= 2; ++rank)
            for (Component* c : go->GetComponents<Component>())
                if (UiRank(c) == rank) out.push_back(c);
        return out;
    }

    GameObject* Player() { return host.player ? host.player() : nullptr; }
    GameObject* Camera() { return host.camera ? host.camera() : nullptr; }

    float RigYaw() {
        GameObject* body = Player();
        if (!body) body = Camera();
        return body ? Wrap360(body->transform()->eulerAngles().y) : 0.0f;
    }
    float RigPitch() {
        GameObject* cam = Camera();
        if (!cam) cam = Player();
        return cam ? Wrap180(cam->transform()->eulerAngles().x) : 0.0f;
    }

    // ---------------------------------------------------------------- printing

    const Capture* FindCapture(const Json& j) const {
        if (!j.is_object()) return nullptr;
        for (const Capture& c : captures)
            if (c.json == j) return &c;
        return nullptr;
    }

    struct PrintGuard {
        Impl& d;
        PrintGuard(Impl& impl, const void* p) : d(impl) { d.printing.push_back(p); }
        ~PrintGuard() { d.printing.pop_back(); }
    };
    bool TooDeep(const void* p) const {
        return static_cast<int>(printing.size()) >= kMaxPrintDepth ||
               std::find(printing.begin(), printing.end(), p) != printing.end();
    }

    Json PrintObject(const GameObject* go) {
        // An object prints only plain properties, so it cannot recurse: no depth limit needed.
        PrintGuard guard(*this, go);
        Json o = Json::object();
        o["name"] = go->name;
        o["active"] = go->activeInHierarchy();
        o["position"] = reflect::Codec<glm::vec3>::Write(go->transform()->position());
        std::vector<Component*> ui = UiElements(go);
        for (const char* name : kUiFields) {
            for (Component* c : ui) {
                const TypeInfo* t = TypeOfComponent(c);
                FoundField f = FindUiField(t, name);
                if (!f.field) continue;
                o[name] = f.field->get(AddressAs(f.owner, t, c));
                break;
            }
        }
        if (go == Player() || go == Camera()) {
            o["yaw"] = RigYaw();
            o["pitch"] = RigPitch();
        }
        captures.push_back({o, go, nullptr});
        return o;
    }

    Json PrintComponent(const Component* c) {
        const TypeInfo* t = TypeOfComponent(c);
        if (TooDeep(c)) {
            return Json{{"type", t ? t->name : std::string("?")}, {"object", c->gameObject()->name}};
        }
        PrintGuard guard(*this, c);
        Json o = Json::object();
        if (t) {
            std::vector<const TypeInfo*> chain;
            for (const TypeInfo* b = t; b; b = b->base()) chain.insert(chain.begin(), b);
            for (const TypeInfo* b : chain)
                for (const FieldInfo& f : b->fields) o[f.name] = f.get(AddressAs(b, t, c));
        }
        captures.push_back({o, nullptr, c});
        return o;
    }

    Json PrintStatics(const TypeInfo* t) {
        Json o = Json::object();
        for (const StaticField& s : t->statics) o[s.name] = s.get();
        return o;
    }

    Json ValueOf(const Node& n) {
        switch (n.kind) {
            case Node::Kind::Object: return PrintObject(n.object);
            case Node::Kind::Component: return PrintComponent(n.component);
            default: return n.value;
        }
    }

    // ---------------------------------------------------------------- storage

    std::string SavePath(const std::string& file) {
        if (host.saveFilePath) return host.saveFilePath(file);
        return (host.dataDir / file).string();
    }

    const KnownPref* Known(const std::string& key) const {
        for (const KnownPref& k : host.knownPrefs)
            if (k.key == key) return &k;
        return nullptr;
    }

    static PreferenceStore& Prefs() {
        PreferenceStore* p = PreferenceStore::Current();
        if (!p) Throw(DriverError::Missing, "no preference store");
        return *p;
    }

    static Json PrefValue(const PreferenceStore::Value& v) {
        switch (v.kind) {
            case PreferenceStore::Kind::Int: return v.i;
            case PreferenceStore::Kind::Float: return v.f;
            default: return v.s;
        }
    }

    // As the game reads it: a known key with its own type (its default when absent or stored under
    // another type), an unknown one as stored, or null.
    Json ReadPref(const std::string& key) {
        PreferenceStore& p = Prefs();
        auto stored = p.Get(key);
        if (const KnownPref* k = Known(key)) {
            auto want = k->kind == KnownPref::Kind::Int     ? PreferenceStore::Kind::Int
                        : k->kind == KnownPref::Kind::Float ? PreferenceStore::Kind::Float
                                                            : PreferenceStore::Kind::String;
            if (stored && stored->kind == want) return PrefValue(*stored);
            Json def = Json::parse(k->def.dump());
            if (k->kind == KnownPref::Kind::Float && def.is_number()) def = def.get<float>();
            return def;
        }
        return stored ? PrefValue(*stored) : Json(nullptr);
    }

    static bool FitsInt(const Json& v, int& out) {
        if (v.is_boolean()) {
            out = v.get<bool>() ? 1 : 0;
            return true;
        }
        if (!v.is_number()) return false;
        double d = v.get<double>();
        if (v.is_number_float() && d != std::floor(d)) return false;
        if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)
                                   : (d < INT_MIN || d > INT_MAX))
            return false;
        out = v.is_number_float() ? static_cast<int>(d) : static_cast<int>(v.get<std::int64_t>());
        return true;
    }

    void WritePref(const std::string& key, const Json& v) {
        PreferenceStore& p = Prefs();
        if (v.is_null()) {
            p.DeleteKey(key);
            return;
        }
        const KnownPref* k = Known(key);
        auto kind = k ? k->kind
                      : v.is_string()                         ? KnownPref::Kind::String
                      : v.is_number_float()                   ? KnownPref::Kind::Float
                      : (v.is_number() || v.is_boolean())     ? KnownPref::Kind::Int
                                                              : KnownPref::Kind::String;
        const char* want = kind == KnownPref::Kind::Int ? "an int" : kind == KnownPref::Kind::Float ? "a float" : "a string";
        auto bad = [&] {
            Throw(DriverError::Unknown, "pref:" + key + (k ? " holds " : " needs ") + want + ", got " + reflect::JsonTypeName(v));
        };
        int i = 0;
        switch (kind) {
            case KnownPref::Kind::Int:
                if (!FitsInt(v, i)) bad();
                p.SetInt(key, i);
                break;
            case KnownPref::Kind::Float:
                if (!v.is_number()) bad();
                p.SetFloat(key, v.get<float>());
                break;
            case KnownPref::Kind::String:
                if (!v.is_string()) bad();
                p.SetString(key, v.get<std::string>());
                break;
        }
    }

    // Keys may contain dots: the longest leading part that exists is the key, the rest a path.
    template <class Exists>
    static void SplitExisting(const std::string& text, Exists exists, std::string& key, std::vector<std::string>& path) {
        key = text;
        path.clear();
        if (exists(text)) return;
        for (auto dot = text.rfind('.'); dot != std::string::npos && dot > 0; dot = text.rfind('.', dot - 1)) {
            std::vector<std::string> p;
            if (exists(text.substr(0, dot)) && SplitPath(text.substr(dot + 1), p)) {
                key = text.substr(0, dot);
                path = std::move(p);
                return;
            }
        }
    }

    // ---------------------------------------------------------------- resolving targets

    Node Resolve(const std::string& text) {
        Selector s;
        std::string err;
        if (!ParseSelector(text, s, err)) Throw(DriverError::Syntax, err);
        return Resolve(s);
    }

    Node Resolve(const Selector& s) {
        Node n;
        n.desc = s.text;
        std::vector<std::string> path = s.path;
        switch (s.root) {
            case Selector::Root::Count: {
                n.kind = Node::Kind::Value;
                n.value = CountOf(s.name);
                n.base = n.value;
                n.readOnly = "a count";
                break;
            }
            case Selector::Root::Pref: {
                std::string key;
                Prefs();
                SplitExisting(s.name, [&](const std::string& k) { return Known(k) || Prefs().HasKey(k); }, key, path);
                n.value = ReadPref(key);
                n.base = n.value;
                n.assign = [this, key](const Json& v) { WritePref(key, v); };
                break;
            }
            case Selector::Root::Save: {
                std::string file;
                std::vector<std::string> filePath;
                SplitExisting(s.name, [&](const std::string& f) { return SaveStore::FileExists(SavePath(f)); }, file, filePath);
                std::string fp = SavePath(file);
                if (!s.hasKey) {
                    n.value = SaveStore::ReadAll(fp);
                    path = filePath;
                } else {
                    if (!filePath.empty()) Throw(DriverError::Syntax, "malformed selector '" + s.text + "': a path goes after the key");
                    std::string key;
                    SplitExisting(s.key, [&](const std::string& k) { return SaveStore::KeyExists(fp, k); }, key, path);
                    auto e = SaveStore::Load(fp, key);
                    n.value = e ? e->value : Json(nullptr);
                }
                n.readOnly = "save files are read-only";
                break;
            }
            case Selector::Root::Player:
            case Selector::Root::Camera: {
                bool player = s.root == Selector::Root::Player;
                GameObject* go = player ? Player() : Camera();
                if (!go) Throw(DriverError::Missing, std::string(player ? "player" : "camera") + " not available yet");
                n.kind = Node::Kind::Object;
                n.object = go;
                break;
            }
            case Selector::Root::Id: {
                GameObject* go = nullptr;
                Component* c = FindComponentById(s.id, &go);
                if (c) n.kind = Node::Kind::Component, n.component = c;
                else if (go) n.kind = Node::Kind::Object, n.object = go;
                else Throw(DriverError::Missing, "nothing live has id " + std::to_string(s.id));
                break;
            }
            case Selector::Root::Type: {
                const TypeInfo* t = Registry::Get().Find(s.name);
                if (!t) Throw(DriverError::Unknown, "unknown type '" + s.name + "'");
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
                    n.value = PrintStatics(t);
                    n.readOnly = "assign " + s.name + "'s statics one by one";
                    break;
                }
                std::vector<Component*> live = Matching(t, s.filters);
                std::size_t idx = s.index.value_or(0);
                if (idx >= live.size()) {
                    if (live.empty() && s.Plain() && path.empty() && !t->statics.empty()) {
                        n.value = PrintStatics(t);
                        n.readOnly = "assign " + s.name + "'s statics one by one";
                        break;
                    }
                    std::string what = s.text.substr(0, s.text.size() - (s.path.empty() ? 0 : 1 + Join(s.path, ".").size()));
                    if (live.empty()) Throw(DriverError::Missing, "no live " + what);
                    Throw(DriverError::Missing, "no " + what + " (" + std::to_string(live.size()) + " live)");
                }
                n.kind = Node::Kind::Component;
                n.component = live[idx];
                break;
            }
        }
        for (const std::string& seg : path) Step(n, seg);
        return n;
    }

    std::vector<Component*> Matching(const TypeInfo* t, const std::vector<Selector::Filter>& filters) {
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
                    if (e.kind != DriverError::Missing) throw;
                    all = false;
                    break;
                }
                Json v = ValueOf(n);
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

    void SetWith(const std::function<bool(const Json&, reflect::Context&)>& set, const Json& v) {
        Context ctx(*this);
        if (!set(v, ctx)) Throw(DriverError::Unknown, ctx.errors.empty() ? "value not accepted" : Join(ctx.errors));
    }

    // A value was read from an assignable: start a fresh sub-path below it.
    void Assignable(Node& n, Json value, std::function<void(const Json&)> assign, std::string readOnly = {}) {
        n.kind = Node::Kind::Value;
        n.object = nullptr;
        n.component = nullptr;
        n.value = std::move(value);
        n.base = n.value;
        n.sub.clear();
        n.assign = std::move(assign);
        n.readOnly = std::move(readOnly);
        Relive(n);
    }

    // A value that is a printed reference becomes the live thing again (keeping how to assign it).
    void Relive(Node& n) {
        if (const Capture* c = FindCapture(n.value)) {
            if (c->object) n.kind = Node::Kind::Object, n.object = const_cast<GameObject*>(c->object);
            else n.kind = Node::Kind::Component, n.component = const_cast<Component*>(c->component);
        }
    }

    void Step(Node& n, const std::string& seg) {
        std::string here = n.desc;
        n.desc += "." + seg;
        switch (n.kind) {
            case Node::Kind::Component: return StepComponent(n, seg, here);
            case Node::Kind::Object: StepObject(n, n.object, seg, here, true); return;
            case Node::Kind::Value: return StepValue(n, seg, here);
        }
    }

    void StepComponent(Node& n, const std::string& seg, const std::string& here) {
        Component* c = n.component;
        const TypeInfo* t = TypeOfComponent(c);
        FoundField f = FindField(t, seg);
        if (f.field) {
            const void* addr = AddressAs(f.owner, t, c);
            Json v = f.field->get(addr);
            if (f.field->set) {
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
                Assignable(n, b->enabled(), [this, b](const Json& j) {
                    if (!j.is_boolean()) Throw(DriverError::Unknown, "enabled takes true or false");
                    b->SetEnabled(j.get<bool>());
                });
                return;
            }
        if (seg == "gameObject") {
            n.kind = Node::Kind::Object;
            n.object = c->gameObject();
            n.assign = nullptr;
            return;
        }
        // Then what its object has: name, position, UI properties, sibling components.
        if (StepObject(n, c->gameObject(), seg, here, false)) return;
        Throw(DriverError::Unknown, (t ? t->name : std::string("component")) + " has no field '" + seg + "' (" + here + ")");
    }

    // Scene object properties; false (when not required) if there is none by that name.
    bool StepObject(Node& n, GameObject* go, const std::string& seg, const std::string& here, bool required) {
        Transform* tr = go->transform();
        auto vec = [&](glm::vec3 v) { return reflect::Codec<glm::vec3>::Write(v); };
        auto readVec = [this](const Json& j, glm::vec3& v) {
            Context ctx(*this);
            if (!reflect::Codec<glm::vec3>::Read(v, j, ctx)) Throw(DriverError::Unknown, Join(ctx.errors));
        };
        if (seg == "name") {
            Assignable(n, go->name, [go](const Json& j) {
                if (!j.is_string()) Throw(DriverError::Unknown, "name takes a string");
                go->name = j.get<std::string>();
            });
        } else if (seg == "active") {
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
            Assignable(n, vec(tr->localPosition), [tr, readVec](const Json& j) { readVec(j, tr->localPosition); });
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
            Assignable(n, vec(tr->localScale), [tr, readVec](const Json& j) { readVec(j, tr->localScale); });
        } else if ((seg == "yaw" || seg == "pitch") && (go == Player() || go == Camera())) {
            Assignable(n, seg == "yaw" ? RigYaw() : RigPitch(), nullptr, "use look YAW PITCH");
        } else if (StepUiField(n, go, seg)) {
        } else if (const TypeInfo* t = Registry::Get().Find(seg); t && t->castFromComponent) {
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

    bool StepUiField(Node& n, GameObject* go, const std::string& seg) {
        if (std::find_if(std::begin(kUiFields), std::end(kUiFields), [&](const char* f) { return seg == f; }) == std::end(kUiFields))
            return false;
        for (Component* c : UiElements(go)) {
            const TypeInfo* t = TypeOfComponent(c);
            FoundField f = FindUiField(t, seg);
            if (!f.field) continue;
            n.component = c;
            StepComponent(n, f.field->name, n.desc);
            return true;
        }
        return false;
    }

    void StepValue(Node& n, const std::string& seg, const std::string& here) {
        const Json& v = n.value;
        Json next;
        bool leaf = false;  // .length: a number about the value, not part of it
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
            n.assign = nullptr;
            n.readOnly = ".length is read-only";
            return;
        }
        n.sub.push_back(seg);
        Relive(n);
    }

    static void WriteAt(Json& whole, const std::vector<std::string>& sub, std::size_t i, const Json& v) {
        if (i == sub.size()) {
            whole = v;
            return;
        }
        if (whole.is_array()) WriteAt(whole[std::stoull(sub[i])], sub, i + 1, v);
        else WriteAt(whole[sub[i]], sub, i + 1, v);
    }

    void Assign(const Node& n, const Json& v) {
        if (!n.assign) Throw(DriverError::Unknown, "cannot assign " + n.desc + (n.readOnly.empty() ? "" : ": " + n.readOnly));
        if (n.sub.empty()) return n.assign(v);
        Json whole = n.base;
        WriteAt(whole, n.sub, 0, v);
        n.assign(whole);
    }

    // A command argument: JSON, else a target (a live thing passes as its printed form, which the
    // context turns back into the reference).
    Json Argument(const std::string& tok) {
        if (auto j = ParseJson(tok)) return *j;
        Selector s;
        std::string err;
        if (!ParseSelector(tok, s, err)) Throw(DriverError::Syntax, "'" + tok + "' is neither JSON nor a target (" + err + ")");
        if (s.root == Selector::Root::Type && !Registry::Get().Find(s.name))
            Throw(DriverError::Unknown, "'" + tok + "' is neither JSON nor a target (a string needs quotes: \"" + tok + "\")");
        return ValueOf(Resolve(s));
    }

    // ---------------------------------------------------------------- time

    long long FrameLimit() const { return host.frameTime > 0 ? std::llround(kDaySeconds / host.frameTime) : 0; }

    long long SecondsToFrames(const std::string& cmd, const std::string& tok) {
        auto j = ParseJson(tok);
        if (!j || !j->is_number()) Throw(DriverError::Syntax, cmd + ": not a number of seconds: '" + tok + "'");
        double s = j->get<double>();
        if (!std::isfinite(s)) Throw(DriverError::Syntax, cmd + ": not a number of seconds: '" + tok + "'");
        if (s < 0) Throw(DriverError::Syntax, cmd + ": negative time " + tok);
        if (s > kDaySeconds) Throw(DriverError::Syntax, cmd + ": " + tok + " s is more than a day of game time");
        if (!(host.frameTime > 0)) Throw(DriverError::Missing, "no frame time");
        double q = s / host.frameTime;
        // Exact multiples of the frame time (wait 1 at 60 fps) are that many frames, despite rounding.
        double r = std::round(q);
        return std::abs(q - r) < 1e-4 ? static_cast<long long>(r) : static_cast<long long>(std::ceil(q));
    }

    bool QuitNow() const { return !quitAtStart && Application::quitRequested; }

    // Runs n frames; false when the game quit on the way.
    bool RunFrames(long long count) {
        if (count > 0 && !host.stepFrame) Throw(DriverError::Missing, "no frame clock");
        for (long long i = 0; i < count; ++i) {
            host.stepFrame();
            if (QuitNow()) return false;
        }
        return true;
    }

    // ---------------------------------------------------------------- expectations

    struct Check {
        bool holds = false;
        std::string detail;  // the value seen, or why it could not be seen
    };

    static bool IsOp(const std::string& op) {
        static const char* ops[] = {"==", "!=", "<", "<=", ">", ">=", "~=", "contains"};
        return std::find_if(std::begin(ops), std::end(ops), [&](const char* o) { return op == o; }) != std::end(ops);
    }

    // Syntax and unknown names throw; a target that is not there does not hold.
    Check Evaluate(const Selector& target, const std::string& op, const std::string& valueTok) {
        Json actual, want;
        try {
            actual = ValueOf(Resolve(target));
            want = Argument(valueTok);
        } catch (const DriverError& e) {
            if (e.kind != DriverError::Missing) throw;
            return {false, e.msg};
        }
        Check c;
        c.detail = "got " + FormatJson(actual);
        if (op == "==") c.holds = JsonEquals(actual, want);
        else if (op == "!=") c.holds = !JsonEquals(actual, want);
        else if (op == "~=") {
            if (!want.is_number() && !(want.is_array() && std::all_of(want.begin(), want.end(), [](const Json& e) { return e.is_number(); })))
                Throw(DriverError::Syntax, "~= compares numbers or lists of numbers, got " + FormatJson(want));
            c.holds = JsonNear(actual, want, kNearTolerance);
        } else if (op == "contains") {
            if (actual.is_string()) {
                if (!want.is_string()) Throw(DriverError::Syntax, "contains on a string takes a string, got " + FormatJson(want));
                c.holds = actual.get<std::string>().find(want.get<std::string>()) != std::string::npos;
            } else if (actual.is_array()) {
                c.holds = std::any_of(actual.begin(), actual.end(), [&](const Json& e) { return JsonEquals(e, want); });
            } else if (actual.is_object() && want.is_string()) {
                c.holds = actual.contains(want.get<std::string>());
            } else {
                c.detail += " (contains needs a string or a list)";
            }
        } else {
            int cmp = 0;
            bool ordered = true;
            if (actual.is_number() && want.is_number()) {
                cmp = JsonEquals(actual, want) ? 0 : actual.get<double>() < want.get<double>() ? -1 : 1;
            } else if (actual.is_string() && want.is_string()) {
                cmp = actual.get<std::string>().compare(want.get<std::string>());
            } else {
                ordered = false;
                c.detail += " (" + reflect::JsonTypeName(actual) + " and " + reflect::JsonTypeName(want) + " have no order)";
            }
            if (ordered) {
                if (op == "<") c.holds = cmp < 0;
                else if (op == "<=") c.holds = cmp <= 0;
                else if (op == ">") c.holds = cmp > 0;
                else c.holds = cmp >= 0;
            }
        }
        return c;
    }

    Selector ParseTarget(const std::string& tok) {
        Selector s;
        std::string err;
        if (!ParseSelector(tok, s, err)) Throw(DriverError::Syntax, err);
        return s;
    }

    // ---------------------------------------------------------------- commands

    struct Reply {
        enum Kind { Ok, Fail, Error } kind = Ok;
        std::string text;
        bool stop = false;
    };
    static Reply Ok(std::string value = {}) { return {Reply::Ok, value.empty() ? "ok" : "ok " + value}; }
    static Reply Fail(std::string msg) { return {Reply::Fail, "fail " + msg}; }
    static Reply Err(std::string msg) { return {Reply::Error, "error " + msg}; }

    using Args = std::vector<std::string>;

    static void Arity(const Args& a, std::size_t n, const char* usage) {
        if (a.size() - 1 < n) Throw(DriverError::Syntax, std::string(a[0]) + ": missing argument (" + usage + ")");
        if (a.size() - 1 > n) Throw(DriverError::Syntax, a[0] + ": unexpected argument '" + a[n + 1] + "' (" + usage + ")");
    }

    static float Number(const std::string& cmd, const std::string& tok, const char* what) {
        auto j = ParseJson(tok);
        if (!j || !j->is_number() || !std::isfinite(j->get<double>()))
            Throw(DriverError::Syntax, cmd + ": " + what + " is not a number: '" + tok + "'");
        double d = j->get<double>();
        if (std::abs(d) > std::numeric_limits<float>::max()) Throw(DriverError::Syntax, cmd + ": " + what + " out of range: " + tok);
        return static_cast<float>(d);
    }

    Reply NotAvailable(const std::string& cmd) { return Err(cmd + " not available yet"); }

    Reply HostResult(const std::string& cmd, bool ok, const std::string& err) {
        if (ok) return Ok();
        return Err(cmd + ": " + (err.empty() ? "refused" : err));
    }

    GameObject* ObjectOf(const std::string& cmd, const std::string& tok) {
        Node n = Resolve(ParseTarget(tok));
        if (n.kind == Node::Kind::Object) return n.object;
        if (n.kind == Node::Kind::Component) return n.component->gameObject();
        Throw(DriverError::Unknown, cmd + ": " + tok + " is a value, not a scene object");
    }

    Reply CmdWait(const Args& a) {
        Arity(a, 1, "wait SECONDS");
        long long n = SecondsToFrames("wait", a[1]);
        bool alive = RunFrames(n);
        Reply r = Ok();
        r.stop = !alive;
        return r;
    }

    Reply CmdFrames(const Args& a) {
        Arity(a, 1, "frames N");
        auto j = ParseJson(a[1]);
        if (!j || !j->is_number()) Throw(DriverError::Syntax, "frames: not a number: '" + a[1] + "'");
        double d = j->get<double>();
        if (d < 0) Throw(DriverError::Syntax, "frames: negative count " + a[1]);
        if (d != std::floor(d)) Throw(DriverError::Syntax, "frames: not a whole number: " + a[1]);
        if (d > static_cast<double>(FrameLimit()))
            Throw(DriverError::Syntax, "frames: " + a[1] + " frames is more than a day of game time");
        Reply r = Ok();
        r.stop = !RunFrames(static_cast<long long>(d));
        return r;
    }

    Reply CmdUntil(const Args& a) {
        Arity(a, 4, "until TARGET OP VALUE SECONDS");
        Selector target = ParseTarget(a[1]);
        if (!IsOp(a[2])) Throw(DriverError::Syntax, "until: unknown operator '" + a[2] + "'");
        long long limit = SecondsToFrames("until", a[4]);
        for (long long frame = 0;; ++frame) {
            Check c = Evaluate(target, a[2], a[3]);
            if (c.holds) return Ok();
            if (frame >= limit)
                return Fail(a[1] + " " + a[2] + " " + a[3] + " did not hold within " + a[4] + " s: " + c.detail);
            captures.clear();
            if (!RunFrames(1)) {
                Reply r = Fail(a[1] + " " + a[2] + " " + a[3] + " did not hold: the game quit");
                return r;
            }
        }
    }

    Reply CmdExpect(const Args& a) {
        Arity(a, 3, "expect TARGET OP VALUE");
        Selector target = ParseTarget(a[1]);
        if (!IsOp(a[2])) Throw(DriverError::Syntax, "expect: unknown operator '" + a[2] + "'");
        Check c = Evaluate(target, a[2], a[3]);
        if (c.holds) return Ok();
        return Fail(a[1] + " " + a[2] + " " + a[3] + ": " + c.detail);
    }

    Reply CmdGet(const Args& a) {
        Arity(a, 1, "get TARGET");
        return Ok(FormatJson(ValueOf(Resolve(ParseTarget(a[1])))));
    }

    Reply CmdSet(const Args& a) {
        Arity(a, 2, "set TARGET VALUE");
        Node n = Resolve(ParseTarget(a[1]));
        Json v = Argument(a[2]);
        Assign(n, v);
        return Ok();
    }

    Reply CmdCall(const Args& a) {
        if (a.size() < 2) Throw(DriverError::Syntax, "call: missing argument (call TARGET.Operation [ARG ...])");
        Selector s = ParseTarget(a[1]);
        if (s.path.empty() || s.root == Selector::Root::Pref || s.root == Selector::Root::Save)
            Throw(DriverError::Syntax, "call: expected TARGET.Operation, got '" + a[1] + "'");
        std::string opName = s.path.back();
        s.path.pop_back();
        std::vector<Json> args;
        for (std::size_t i = 2; i < a.size(); ++i) args.push_back(Argument(a[i]));
        std::string what = a[1];

        // A type's static operation when there is no instance to call it on.
        if (s.root == Selector::Root::Type && s.Plain() && s.path.empty()) {
            const TypeInfo* t = Registry::Get().Find(s.name);
            if (!t) Throw(DriverError::Unknown, "unknown type '" + s.name + "'");
            if (!t->castFromComponent) return Invoke(what, t, nullptr, opName, args);
        }
        Node n = Resolve(s);
        if (n.kind == Node::Kind::Value) Throw(DriverError::Unknown, "call: " + n.desc + " is a value, not a component");
        if (n.kind == Node::Kind::Component) {
            const TypeInfo* t = TypeOfComponent(n.component);
            if (FindOp(t, opName, args.size()).op || !ObjectOp(opName, args.size()))
                return Invoke(what, t, n.component, opName, args);
            return CallObject(what, n.component->gameObject(), opName, args);
        }
        return CallObject(what, n.object, opName, args);
    }

    static bool ObjectOp(const std::string& op, std::size_t arity) { return op == "SetActive" && arity == 1; }

    // On a scene object: its own SetActive, else the first component that has the operation.
    Reply CallObject(const std::string& what, GameObject* go, const std::string& opName, const std::vector<Json>& args) {
        if (ObjectOp(opName, args.size())) {
            if (!args[0].is_boolean()) Throw(DriverError::Unknown, "call " + what + ": expected true or false");
            go->SetActive(args[0].get<bool>());
            return Ok();
        }
        for (Component* c : go->GetComponents<Component>()) {
            const TypeInfo* t = TypeOfComponent(c);
            if (FindOp(t, opName, args.size()).op) return Invoke(what, t, c, opName, args);
        }
        Throw(DriverError::Unknown, "call " + what + ": no component of '" + go->name + "' has " + opName + " with " +
                                        std::to_string(args.size()) + " argument(s)");
    }

    Reply Invoke(const std::string& what, const TypeInfo* t, Component* c, const std::string& opName,
                 const std::vector<Json>& args) {
        if (!t) Throw(DriverError::Unknown, "call " + what + ": the component has no reflection");
        FoundOp f = FindOp(t, opName, args.size());
        if (!f.op) {
            if (const OpInfo* other = t->FindOp(opName))
                Throw(DriverError::Unknown, "call " + what + ": " + t->name + "." + opName + " takes " +
                                                std::to_string(other->arity) + " argument(s), got " + std::to_string(args.size()));
            Throw(DriverError::Unknown, "call " + what + ": " + t->name + " has no operation '" + opName + "'");
        }
        void* self = c ? const_cast<void*>(AddressAs(f.owner, t, c)) : nullptr;
        Context ctx(*this);
        Json r = f.op->call(self, args, ctx);
        if (!ctx.errors.empty()) Throw(DriverError::Unknown, "call " + what + ": " + Join(ctx.errors));
        return r.is_null() ? Ok() : Ok(FormatJson(r));
    }

    // `count Type[...]` or `count save:FILE`.
    Reply CmdCount(const Args& a) {
        Arity(a, 1, "count TARGET");
        return Ok(std::to_string(CountOf(a[1])));
    }

    std::size_t CountOf(const std::string& text) {
        Selector s = ParseTarget(text);
        if (s.root == Selector::Root::Save && !s.hasKey) {
            Json all = SaveStore::ReadAll(SavePath(s.name));
            return all.is_object() ? all.size() : 0;
        }
        return TypeTarget("count", s).size();
    }

    std::vector<Component*> TypeTarget(const std::string& cmd, const Selector& s) {
        if (s.root != Selector::Root::Type || s.index || !s.path.empty())
            Throw(DriverError::Syntax, cmd + ": expected a type target (Type or Type[field=value]), got '" + s.text + "'");
        const TypeInfo* t = Registry::Get().Find(s.name);
        if (!t) Throw(DriverError::Unknown, "unknown type '" + s.name + "'");
        if (!t->castFromComponent) Throw(DriverError::Unknown, "'" + s.name + "' is not a component type");
        return Matching(t, s.filters);
    }

    Reply CmdFind(const Args& a) {
        Arity(a, 1, "find TARGET");
        Json list = Json::array();
        for (Component* c : TypeTarget("find", ParseTarget(a[1]))) {
            const TypeInfo* t = TypeOfComponent(c);
            GameObject* go = c->gameObject();
            list.push_back(Json{{"id", c->InstanceId()},
                                {"type", t ? t->name : std::string("?")},
                                {"name", go->name},
                                {"active", go->activeInHierarchy()},
                                {"position", reflect::Codec<glm::vec3>::Write(go->transform()->position())}});
        }
        return Ok(FormatJson(list));
    }

    Reply CmdKey(const Args& a) {
        Arity(a, 2, "key press|release|tap NAME");
        int action = a[1] == "press" ? 0 : a[1] == "release" ? 1 : a[1] == "tap" ? 2 : -1;
        if (action < 0) Throw(DriverError::Syntax, "key: expected press, release or tap, got '" + a[1] + "'");
        std::string name = a[2];
        if (auto j = ParseJson(name); j && j->is_string()) name = j->get<std::string>();
        if (name.empty()) Throw(DriverError::Syntax, "key: empty key name");
        if (host.key) {
            std::string err;
            return HostResult("key", host.key(name, action, err), err);
        }
        if (action == 0) VirtualInput::SetButtonDown(name);
        else if (action == 1) VirtualInput::SetButtonUp(name);
        else VirtualInput::TapButton(name);
        return Ok();
    }

    Reply CmdStick(const Args& a) {
        Arity(a, 2, "stick H V");
        float h = Number("stick", a[1], "H"), v = Number("stick", a[2], "V");
        if (std::abs(h) > 1.0f || std::abs(v) > 1.0f) Throw(DriverError::Syntax, "stick: axes go from -1 to 1");
        if (host.stick) {
            std::string err;
            return HostResult("stick", host.stick(h, v, err), err);
        }
        VirtualInput::SetAxis("Horizontal", h);
        VirtualInput::SetAxis("Vertical", v);
        return Ok();
    }

    Reply CmdDrag(const Args& a) {
        Arity(a, 2, "drag DX DY");
        float dx = Number("drag", a[1], "DX"), dy = Number("drag", a[2], "DY");
        if (!host.drag) return NotAvailable("drag");
        std::string err;
        return HostResult("drag", host.drag(dx, dy, err), err);
    }

    Reply CmdAim(const Args& a) {
        Arity(a, 1, "aim TARGET");
        GameObject* go = ObjectOf("aim", a[1]);
        if (!host.aim) return NotAvailable("aim");
        std::string err;
        return HostResult("aim", host.aim(go, err), err);
    }

    Reply CmdLook(const Args& a) {
        Arity(a, 2, "look YAW PITCH");
        float yaw = Number("look", a[1], "YAW"), pitch = Number("look", a[2], "PITCH");
        if (!host.look) return NotAvailable("look");
        std::string err;
        return HostResult("look", host.look(yaw, pitch, err), err);
    }

    Reply CmdTeleport(const Args& a) {
        Arity(a, 3, "teleport X Y Z");
        glm::vec3 p{Number("teleport", a[1], "X"), Number("teleport", a[2], "Y"), Number("teleport", a[3], "Z")};
        if (!host.teleport) return NotAvailable("teleport");
        std::string err;
        return HostResult("teleport", host.teleport(p, err), err);
    }

    Reply CmdTouch(const Args& a) {
        Arity(a, 2, "touch X Y");
        glm::vec2 p{Number("touch", a[1], "X"), Number("touch", a[2], "Y")};
        if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) Throw(DriverError::Syntax, "touch: X and Y are viewport points from 0 to 1");
        if (!host.touch) return NotAvailable("touch");
        std::string err;
        return HostResult("touch", host.touch(p, err), err);
    }

    Reply CmdTap(const Args& a) {
        Arity(a, 1, "tap TARGET");
        GameObject* go = ObjectOf("tap", a[1]);
        if (!host.tap) return NotAvailable("tap");
        std::string err;
        return HostResult("tap", host.tap(go, err), err);
    }

    Reply CmdClick(const Args& a) {
        Arity(a, 1, "click TARGET");
        Node n = Resolve(ParseTarget(a[1]));
        if (n.kind == Node::Kind::Value) Throw(DriverError::Unknown, "click: " + a[1] + " is a value, not a UI object");
        GameObject* go = n.kind == Node::Kind::Object ? n.object : n.component->gameObject();
        const std::string where = "click " + a[1] + ": ";
        // The UI button: the component named, else the object's.
        ui::Button* button = n.kind == Node::Kind::Component ? dynamic_cast<ui::Button*>(n.component) : nullptr;
        if (!button) button = go->GetComponent<ui::Button>();
        if (button) {
            if (!go->activeInHierarchy()) return Err(where + "'" + go->name + "' is not active");
            if (!button->IsInteractable()) return Err(where + "the button on '" + go->name + "' is not interactable");
            button->Click();
            return Ok();
        }
        // Else any reflected component with a Click operation (a game's own clickable).
        Component* clickable = nullptr;
        const TypeInfo* ct = nullptr;
        auto pick = [&](Component* c) {
            const TypeInfo* t = TypeOfComponent(c);
            if (!FindOp(t, "Click", 0).op) return false;
            clickable = c;
            ct = t;
            return true;
        };
        if (!(n.kind == Node::Kind::Component && pick(n.component)))
            for (Component* c : go->GetComponents<Component>())
                if (pick(c)) break;
        if (!clickable) return Err(where + "'" + go->name + "' has no button");
        if (!go->activeInHierarchy()) return Err(where + "'" + go->name + "' is not active");
        if (auto* b = dynamic_cast<Behaviour*>(clickable); b && !b->enabled())
            return Err(where + "the button on '" + go->name + "' is disabled");
        if (!Interactable(clickable, ct)) return Err(where + "the button on '" + go->name + "' is not interactable");
        Context ctx(*this);
        FoundOp f = FindOp(ct, "Click", 0);
        f.op->call(const_cast<void*>(AddressAs(f.owner, ct, clickable)), {}, ctx);
        if (!ctx.errors.empty()) return Err(where + Join(ctx.errors));
        return Ok();
    }

    // The button's own view of whether it takes clicks (its IsInteractable, else its interactable field).
    bool Interactable(Component* c, const TypeInfo* t) {
        if (FoundOp f = FindOp(t, "IsInteractable", 0); f.op) {
            Context ctx(*this);
            Json r = f.op->call(const_cast<void*>(AddressAs(f.owner, t, c)), {}, ctx);
            return r.is_boolean() && r.get<bool>();
        }
        if (FoundField f = FindField(t, "interactable"); f.field) {
            Json r = f.field->get(AddressAs(f.owner, t, c));
            return !r.is_boolean() || r.get<bool>();
        }
        return true;
    }

    Reply CmdNetwork(const Args& a) {
        Arity(a, 1, "network on|off");
        if (a[1] != "on" && a[1] != "off") Throw(DriverError::Syntax, "network: expected on or off, got '" + a[1] + "'");
        bool on = a[1] == "on";
        if (host.setNetwork) host.setNetwork(on);
        else Application::internetReachable = on;
        return Ok();
    }

    Reply CmdPause(const Args& a, bool paused) {
        Arity(a, 0, paused ? "pause" : "resume");
        if (host.setPaused) {
            host.setPaused(paused);
        } else {
            Application::isPaused = paused;
            W().BroadcastApplicationPause(paused);
        }
        return Ok();
    }

    Reply CmdQuit(const Args& a) {
        Arity(a, 0, "quit");
        if (host.quit) {
            host.quit();
        } else {
            if (host.world) host.world->BroadcastApplicationQuit();
            Application::Quit();
        }
        Reply r = Ok();
        r.stop = true;
        return r;
    }

    Reply CmdScreenshot(const Args& a) {
        Arity(a, 1, "screenshot FILE");
        std::string file = a[1];
        if (auto j = ParseJson(file); j && j->is_string()) file = j->get<std::string>();
        if (file.empty()) Throw(DriverError::Syntax, "screenshot: empty file name");
        if (!host.screenshot) return Err("screenshot: no frame to capture when headless");
        std::string err;
        return HostResult("screenshot", host.screenshot(file, err), err);
    }

    // The script hands the window to the person (a scene set up by script, then played by hand).
    Reply CmdPlay(const Args& a) {
        Arity(a, 0, "play");
        if (!host.play) return Err("play: needs a window (run without --headless)");
        std::string err;
        Reply r = HostResult("play", host.play(err), err);
        r.stop = true;
        return r;
    }

    Reply CmdDump(const Args& a) {
        Arity(a, 0, "dump");
        Json d = Json::object();
        Json prefs = Json::object();
        if (PreferenceStore* p = PreferenceStore::Current())
            for (auto& [k, v] : p->All()) prefs[k] = PrefValue(v);
        d["prefs"] = std::move(prefs);
        Json saves = Json::object();
        for (const std::string& f : host.saveFileNames) saves[f] = SaveStore::ReadAll(SavePath(f));
        d["saves"] = std::move(saves);
        std::vector<const TypeInfo*> types = Registry::Get().All();
        for (const TypeInfo* t : types)
            if (!t->statics.empty()) d[t->name] = PrintStatics(t);
        Json inst = Json::object();
        if (host.world) {
            for (auto& go : host.world->objects()) {
                if (!go->IsAlive() || go->destroyPending()) continue;
                for (Component* c : go->GetComponents<Component>())
                    if (const TypeInfo* t = TypeOfComponent(c)) inst[t->name].push_back(PrintComponent(c));
            }
        }
        // Types in name order, as everywhere else in the dump.
        Json sorted = Json::object();
        for (const TypeInfo* t : types)
            if (inst.contains(t->name)) sorted[t->name] = std::move(inst[t->name]);
        d["instances"] = std::move(sorted);
        return Ok(FormatJson(d));
    }

    Reply Dispatch(const Args& a) {
        const std::string& c = a[0];
        if (c == "wait") return CmdWait(a);
        if (c == "frames") return CmdFrames(a);
        if (c == "until") return CmdUntil(a);
        if (c == "get") return CmdGet(a);
        if (c == "set") return CmdSet(a);
        if (c == "call") return CmdCall(a);
        if (c == "count") return CmdCount(a);
        if (c == "find") return CmdFind(a);
        if (c == "expect") return CmdExpect(a);
        if (c == "key") return CmdKey(a);
        if (c == "stick") return CmdStick(a);
        if (c == "drag") return CmdDrag(a);
        if (c == "aim") return CmdAim(a);
        if (c == "look") return CmdLook(a);
        if (c == "teleport") return CmdTeleport(a);
        if (c == "touch") return CmdTouch(a);
        if (c == "tap") return CmdTap(a);
        if (c == "click") return CmdClick(a);
        if (c == "network") return CmdNetwork(a);
        if (c == "pause") return CmdPause(a, true);
        if (c == "resume") return CmdPause(a, false);
        if (c == "quit") return CmdQuit(a);
        if (c == "screenshot") return CmdScreenshot(a);
        if (c == "play") return CmdPlay(a);
        if (c == "dump") return CmdDump(a);
        return Err("unknown command '" + c + "'");
    }

    Reply ExecuteLine(std::string line, bool unterminated) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsBinaryLine(line)) return Err("binary input");
        auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') return {Reply::Ok, {}};
        Args args;
        std::string err;
        std::size_t errPos = 0;
        if (!SplitLine(line, args, err, &errPos)) {
            if (unterminated) return Err("script ends mid-line: " + err);
            // A word that starts like a selector is reported as one: "malformed selector 'Foo[': missing ']'".
            std::string word = line.substr(errPos, line.find_first_of(" \t", errPos) - errPos);
            Selector s;
            std::string selErr;
            if (errPos > first && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_') &&
                !ParseSelector(word, s, selErr))
                return Err(selErr);
            return Err(err);
        }
        bool quitBefore = Application::quitRequested;
        Reply r;
        try {
            r = Dispatch(args);
        } catch (const DriverError& e) {
            r = Err(e.msg);
        } catch (const std::exception& e) {
            r = Err(args[0] + ": " + e.what());
        }
        // The game quit (its own quit button, say): nothing is left to drive.
        if (!quitBefore && Application::quitRequested && !quitAtStart) r.stop = true;
        return r;
    }
};

Driver::Driver(DriverHost host) : impl_(std::make_unique<Impl>(std::move(host))) {
    auto& reg = Registry::Get();
    impl_->oldPrintObject = reg.printObject;
    impl_->oldPrintComponent = reg.printComponent;
    Impl* d = impl_.get();
    reg.printObject = [d](const GameObject* go) { return d->PrintObject(go); };
    reg.printComponent = [d](const Component* c) { return d->PrintComponent(c); };
    impl_->quitAtStart = Application::quitRequested;
    if (impl_->host.world) VirtualInput::Attach(*impl_->host.world);
}

Driver::~Driver() {
    auto& reg = Registry::Get();
    reg.printObject = impl_->oldPrintObject;
    reg.printComponent = impl_->oldPrintComponent;
}

int Driver::status() const { return impl_->status; }

std::string Driver::Execute(const std::string& line, bool& stop, bool unterminated) {
    impl_->captures.clear();
    Impl::Reply r = impl_->ExecuteLine(line, unterminated);
    impl_->captures.clear();
    stop = r.stop || r.kind != Impl::Reply::Ok;
    if (r.kind != Impl::Reply::Ok) impl_->status = 1;
    return r.text;
}

int Driver::Run(std::istream& in, std::ostream& out) {
    std::string line;
    while (std::getline(in, line)) {
        bool unterminated = in.eof();
        bool stop = false;
        std::string reply = Execute(line, stop, unterminated);
        if (!reply.empty()) out << reply << '\n' << std::flush;
        if (stop) break;
    }
    if (in.bad()) {
        out << "error cannot read the script\n" << std::flush;
        impl_->status = 1;
    }
    return impl_->status;
}

}  // namespace engine::automation
