/*
 * Builds live objects from scene and template JSON in two phases. The first creates objects and
 * attaches components depth first, records ids in a Scope and queues component fields in pending_.
 * ResolvePending then sets those fields, when the ids are all known, and Finish closes the
 * construction that BeginConstruct opened. BuildScene and Instantiate both follow this order. Each
 * placed template gets its own Scope, so ids may repeat between instances. Queued entries point
 * into the JSON documents and scopes, which must stay alive until the queue is cleared.
 */
#include "engine/scene/SceneLoader.h"

#include <algorithm>
#include <sstream>

#include "engine/scene/ContentFields.h"

namespace engine::scene {

using reflect::Json;
using reflect::JsonTypeName;
using reflect::Registry;
using reflect::TypeInfo;

namespace {

// The keys accepted in each kind of entry; a key that is read below but not listed here still
// takes effect, yet is reported as unknown. A new property in ApplyObjectProperties belongs in all
// three lists, since objects, instances and overrides all go through it.
const std::vector<std::string> kObjectKeys{"id", "name", "active", "tag", "layer", "position",
                                           "rotation", "scale", "components", "children", "comment"};
const std::vector<std::string> kInstanceKeys{"template", "id", "name", "active", "tag", "layer", "position",
                                             "rotation", "scale", "overrides", "components", "children", "comment"};
const std::vector<std::string> kOverrideKeys{"path",     "component", "fields", "name",  "active",
                                             "tag",      "layer",     "position", "rotation", "scale", "comment"};

// Index("objects[3]", "children", 1) gives "objects[3].children[1]".
std::string Index(const std::string& where, const char* list, std::size_t i) {
    return where + "." + list + "[" + std::to_string(i) + "]";
}

std::string Member(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

}  // namespace

// Goes down by child names: "Body/Tail" looks for Body among the root's children, then for Tail
// among Body's. An empty path gives the root itself, and empty parts, as in "a//b", are skipped.
// Among siblings of the same name the first one not waiting to be destroyed is taken. Null when a
// part is not found.
GameObject* FindByPath(GameObject* root, const std::string& path) {
    GameObject* at = root;
    std::stringstream parts(path);
    std::string name;
    while (at && std::getline(parts, name, '/')) {
        if (name.empty()) continue;
        GameObject* next = nullptr;
        for (Transform* ch : at->transform()->children())
            if (ch->gameObject()->name == name && !ch->gameObject()->destroyPending()) {
                next = ch->gameObject();
                break;
            }
        at = next;
    }
    return at;
}

// Resolves {"ref": id} within one file or template instance.
class SceneLoader::LoadContext : public ContentContext {
public:
    LoadContext(AssetDatabase& db, std::vector<ContentError>& sink, const Scope& scope)
        : ContentContext(db, sink), scope_(scope) {}

    GameObject* ResolveObject(const Json& j) override {
        if (!j.is_object() || !j.contains("ref")) {
            detail = "expected {\"ref\": id}";
            return nullptr;
        }
        const Json& r = j["ref"];
        // A whole number is accepted and turned into its digits, so {"ref": 7} looks up the id
        // "7". Any other kind of value becomes an empty string and fails just below.
        std::string id = r.is_string() ? r.get<std::string>() : r.is_number_integer() ? r.dump() : std::string();
        if (id.empty()) {
            detail = "\"ref\" must be an object id";
            return nullptr;
        }
        // Only the scope of the file that wrote the reference is searched, so ids inside a placed
        // template are not found from outside.
        auto it = scope_.ids.find(id);
        if (it == scope_.ids.end()) {
            detail = "no object with id \"" + id + "\"";
            return nullptr;
        }
        GameObject* g = it->second;
        // The optional path starts at the object with the id. It lets a file reach objects inside
        // a template it places, whose own ids live in another scope.
        if (auto p = j.find("path"); p != j.end()) {
            if (!p->is_string()) {
                detail = "\"path\" must be a path of child names";
                return nullptr;
            }
            g = FindByPath(g, p->get<std::string>());
            if (!g) {
                detail = "no object \"" + p->get<std::string>() + "\" under \"" + id + "\"";
                return nullptr;
            }
        }
        return g;
    }

    // Finds the object first, so a failure there keeps the detail ResolveObject wrote. A
    // "component" key then replaces the field's type as the one to look for, and the first
    // component that is of that type or derives from it is returned.
    Component* ResolveComponent(const Json& j, const TypeInfo* type) override {
        GameObject* g = ResolveObject(j);
        if (!g) return nullptr;
        const TypeInfo* want = type;
        if (auto c = j.find("component"); c != j.end()) {
            if (!c->is_string()) {
                detail = "\"component\" must be a type name";
                return nullptr;
            }
            want = Registry::Get().Find(c->get<std::string>());
            if (!want) {
                detail = "unknown component type \"" + c->get<std::string>() + "\"";
                return nullptr;
            }
        }
        for (Component* c : g->GetComponents<Component>()) {
            const TypeInfo* t = Registry::Get().TypeOf(*c);
            // With no wanted type the first component is taken, registered or not.
            if (!want || (t && t->IsA(want))) return c;
        }
        const Json& r = j["ref"];
        detail = "\"" + (r.is_string() ? r.get<std::string>() : r.dump()) + "\" has no " +
                 (want ? want->name : std::string("components"));
        return nullptr;
    }

private:
    const Scope& scope_;
};

SceneLoader::SceneLoader(World& world, AssetDatabase& db) : world_(world), db_(db) {}

void SceneLoader::Error(const std::string& file, const std::string& where, std::string message) {
    AddError(errors, {file, where, std::move(message)});
}

// Callers hold the returned reference, and pending_ its address, while nested templates add more
// scopes. scopes_ must therefore be a container that does not move its elements when it grows.
SceneLoader::Scope& SceneLoader::NewScope() { return scopes_.emplace_back(); }

// Returns false only for shapes that cannot be built from: a document that is not an object, or
// "objects" that is not a list. Unknown keys and a wrong "name" are reported, but the scene is
// still built.
bool SceneLoader::CheckSceneDocument(const Json& doc, const std::string& file, std::vector<ContentError>& errors) {
    if (!doc.is_object()) {
        AddError(errors, {file, "", "expected an object {\"name\": ..., \"objects\": [...]}, got " + JsonTypeName(doc)});
        return false;
    }
    bool ok = true;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "name" && it.key() != "objects" && it.key() != "comment")
            AddError(errors, {file, it.key(), "unknown key \"" + it.key() + "\""});
    if (auto n = doc.find("name"); n != doc.end() && !n->is_string())
        AddError(errors, {file, "name", "expected a string, got " + JsonTypeName(*n)});
    if (auto o = doc.find("objects"); o != doc.end() && !o->is_array()) {
        AddError(errors, {file, "objects", "expected a list, got " + JsonTypeName(*o)});
        ok = false;
    }
    return ok;
}

std::vector<GameObject*> SceneLoader::BuildScene(const Json& doc, const std::string& file) {
    std::vector<GameObject*> roots;
    // Opened before the document is checked, because Finish is reached for a bad document too and
    // the two calls must pair up.
    world_.BeginConstruct();
    if (CheckSceneDocument(doc, file, errors) && doc.contains("objects")) {
        // One scope serves the whole scene, so an object may refer to any other object the scene
        // itself lists, earlier or later.
        Scope& scope = NewScope();
        const Json& objects = doc["objects"];
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (GameObject* g = BuildObject(objects[i], nullptr, file, "objects[" + std::to_string(i) + "]", scope,
                                            "GameObject"))
                roots.push_back(g);
    }
    // Fields are set before Finish ends construction, so objects are complete by the time they can
    // wake.
    ResolvePending();
    Finish(roots);
    return roots;
}

GameObject* SceneLoader::Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent,
                                     const std::optional<Pose>& pose) {
    world_.BeginConstruct();
    GameObject* root = nullptr;
    if (!prefab) {
        Error("(template)", "", "no template to instantiate");
    } else if (!prefab->Root().is_object()) {
        Error(prefab->file, "root", "expected an object, got " + JsonTypeName(prefab->Root()));
    } else {
        // Queued fields point into the prefab's JSON, so the loader keeps the prefab alive itself
        // and does not rely on the caller's pointer.
        keepAlive_.push_back(prefab);
        // The path stays on the stack while the tree is built, so BuildInstance can tell when the
        // template places itself at some depth.
        templateStack_.push_back(prefab->path());
        root = BuildObject(prefab->Root(), parent, prefab->file, "root", NewScope(), prefab->Name());
        templateStack_.pop_back();
    }
    ResolvePending();
    // Applied after the root's own properties, so the pose replaces the template's position and
    // rotation, and before Finish, so waking code already sees it. The scale stays as authored.
    if (root && pose) {
        root->transform()->SetPosition(pose->position);
        root->transform()->SetRotation(pose->rotation);
    }
    Finish(root ? std::vector<GameObject*>{root} : std::vector<GameObject*>{});
    return root;
}

GameObject* SceneLoader::BuildObject(const Json& j, Transform* parent, const std::string& file,
                                     const std::string& where, Scope& scope, const std::string& defaultName) {
    if (!j.is_object()) {
        Error(file, where, "expected an object, got " + JsonTypeName(j));
        return nullptr;
    }
    // Checked before the keys, because an instance has its own list of allowed keys.
    if (j.contains("template")) return BuildInstance(j, parent, file, where, scope);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(kObjectKeys.begin(), kObjectKeys.end(), it.key()) == kObjectKeys.end())
            Error(file, Member(where, it.key()), "unknown key \"" + it.key() + "\"");
    std::string name = defaultName;
    // A name of the wrong type leaves the default in place here; ApplyObjectProperties reports it.
    if (auto n = j.find("name"); n != j.end() && n->is_string()) name = n->get<std::string>();
    GameObject* go = world_.CreateObject(name, parent);
    ApplyObjectProperties(go, j, file, where);
    RegisterId(scope, j, go, file, where);
    // Children come back through BuildObject with this same scope, so a whole tree shares one set
    // of ids until a template is placed in it.
    BuildContents(j, go, file, where, scope);
    return go;
}

// Used for plain objects and for instances alike. On an instance the lists add to what the
// template has built and replace nothing. A faulty entry is reported and skipped, and its
// neighbours are still built.
void SceneLoader::BuildContents(const Json& j, GameObject* go, const std::string& file, const std::string& where,
                                Scope& scope) {
    if (auto comps = j.find("components"); comps != j.end()) {
        if (!comps->is_array()) {
            Error(file, Member(where, "components"), "expected a list, got " + JsonTypeName(*comps));
        } else {
            for (std::size_t k = 0; k < comps->size(); ++k)
                BuildComponent((*comps)[k], go, file, Index(where, "components", k), scope);
        }
    }
    if (auto kids = j.find("children"); kids != j.end()) {
        if (!kids->is_array()) {
            Error(file, Member(where, "children"), "expected a list, got " + JsonTypeName(*kids));
        } else {
            for (std::size_t k = 0; k < kids->size(); ++k)
                BuildObject((*kids)[k], go->transform(), file, Index(where, "children", k), scope, "GameObject");
        }
    }
}

GameObject* SceneLoader::BuildInstance(const Json& j, Transform* parent, const std::string& file,
                                       const std::string& where, Scope& scope) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(kInstanceKeys.begin(), kInstanceKeys.end(), it.key()) == kInstanceKeys.end())
            Error(file, Member(where, it.key()), "unknown key \"" + it.key() + "\"");
    const Json& t = j["template"];
    if (!t.is_string()) {
        Error(file, Member(where, "template"), "expected a template path, got " + JsonTypeName(t));
        return nullptr;
    }
    auto path = AssetDatabase::Normalize(t.get<std::string>());
    if (!path) {
        Error(file, Member(where, "template"), "\"" + t.get<std::string>() + "\" is not a template path");
        return nullptr;
    }
    // The error shows the loop from its first member: with S, A and B on the stack and B placing
    // A, it reads "A -> B -> A", leaving out S.
    if (auto cyc = std::find(templateStack_.begin(), templateStack_.end(), *path); cyc != templateStack_.end()) {
        std::string chain;
        for (auto it = cyc; it != templateStack_.end(); ++it) chain += *it + " -> ";
        Error(file, where, "template cycle: " + chain + *path);
        return nullptr;
    }
    // Problems inside the template go to errors under its own file; the message below adds the
    // place that asked for it.
    std::shared_ptr<Prefab> prefab = db_.LoadTemplate(*path, &errors);
    if (!prefab) {
        if (db_.TemplateExists(*path))
            Error(file, Member(where, "template"), "template \"" + *path + "\" cannot be read");
        else
            Error(file, Member(where, "template"),
                  "no template \"" + *path + "\" (" + AssetDatabase::DisplayName("templates", *path) + ")");
        return nullptr;
    }
    keepAlive_.push_back(prefab);
    templateStack_.push_back(*path);
    // Built with the template's own file name and a new scope, so errors inside it point at the
    // template and its ids cannot clash with those of the placing file.
    GameObject* root = BuildObject(prefab->Root(), parent, prefab->file, "root", NewScope(), prefab->Name());
    templateStack_.pop_back();
    if (!root) return nullptr;
    // The instance's own settings win over the template's.
    ApplyObjectProperties(root, j, file, where);
    // This id goes into the placing file's scope. An id on the template's root stays in the
    // template's scope, and both lead to the same object.
    RegisterId(scope, j, root, file, where);
    if (auto ov = j.find("overrides"); ov != j.end()) {
        if (!ov->is_array()) {
            Error(file, Member(where, "overrides"), "expected a list, got " + JsonTypeName(*ov));
        } else {
            // An override's fields are queued after those of the template, and ResolvePending
            // works in queue order, so the override is set last and wins.
            for (std::size_t k = 0; k < ov->size(); ++k)
                BuildOverride((*ov)[k], root, *path, file, Index(where, "overrides", k), scope);
        }
    }
    // Runs after the overrides, so they match only what the template built and not the components
    // and children added by this entry.
    BuildContents(j, root, file, where, scope);
    return root;
}

void SceneLoader::BuildOverride(const Json& j, GameObject* root, const std::string& templatePath,
                                const std::string& file, const std::string& where, Scope& scope) {
    if (!j.is_object()) {
        Error(file, where, "expected an object, got " + JsonTypeName(j));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(kOverrideKeys.begin(), kOverrideKeys.end(), it.key()) == kOverrideKeys.end())
            Error(file, Member(where, it.key()), "unknown key \"" + it.key() + "\"");
    std::string path;
    if (auto p = j.find("path"); p != j.end()) {
        if (!p->is_string()) {
            Error(file, Member(where, "path"), "expected a path of child names, got " + JsonTypeName(*p));
            return;
        }
        path = p->get<std::string>();
    }
    // Without a "path" the string is empty and the target is the instance's root.
    GameObject* target = FindByPath(root, path);
    if (!target) {
        Error(file, Member(where, "path"), "no object \"" + path + "\" in template \"" + templatePath + "\"");
        return;
    }
    // The same object keys as in the template itself; a new name counts for the overrides after it.
    ApplyObjectProperties(target, j, file, where);
    auto fields = j.find("fields");
    auto comp = j.find("component");
    if (comp == j.end()) {
        // Overriding only object properties such as position is complete without a component, so
        // just stray "fields" are an error.
        if (fields != j.end()) Error(file, Member(where, "fields"), "\"fields\" need a \"component\"");
        return;
    }
    // A list of types takes the same fields on each: a box and its collider share their size.
    std::vector<std::pair<const Json*, std::string>> types;
    if (comp->is_array()) {
        for (std::size_t k = 0; k < comp->size(); ++k)
            types.emplace_back(&(*comp)[k], Index(where, "component", k));
    } else {
        // Each type name travels with its place, so a fault in a list is reported at
        // "component[1]" and one in a single name at "component".
        types.emplace_back(&*comp, Member(where, "component"));
    }
    if (types.empty()) Error(file, Member(where, "component"), "expected a component type name, got an empty list");
    for (auto& [name, at] : types) {
        if (!name->is_string()) {
            Error(file, at, "expected a component type name, got " + JsonTypeName(*name));
            continue;
        }
        const TypeInfo* type = Registry::Get().Find(name->get<std::string>());
        if (!type) {
            Error(file, at, "unknown component type \"" + name->get<std::string>() + "\"");
            continue;
        }
        Component* found = nullptr;
        // The first component of the named type or of a type derived from it is taken; further
        // ones on the same object are not touched.
        for (Component* c : target->GetComponents<Component>())
            if (const TypeInfo* t = Registry::Get().TypeOf(*c); t && t->IsA(type)) {
                found = c;
                break;
            }
        if (!found) {
            Error(file, at,
                  "no " + type->name + " on \"" + (path.empty() ? target->name : path) + "\" in template \"" +
                      templatePath + "\"");
            continue;
        }
        // Queued under the component's actual type, so an override that names a base type can also
        // set fields of the derived one. The scope is that of the placing file, so a "ref" in
        // these fields is looked up among that file's ids.
        if (fields != j.end())
            pending_.push_back(
                {&scope, found, Registry::Get().TypeOf(*found), &*fields, file, Member(where, "fields"), false});
    }
}

void SceneLoader::BuildComponent(const Json& j, GameObject* go, const std::string& file, const std::string& where,
                                 Scope& scope) {
    if (!j.is_object()) {
        Error(file, where, "expected a component {\"type\": ...}, got " + JsonTypeName(j));
        return;
    }
    auto t = j.find("type");
    if (t == j.end() || !t->is_string()) {
        Error(file, where, "a component needs its \"type\" name");
        return;
    }
    const std::string name = t->get<std::string>();
    const TypeInfo* type = Registry::Get().Find(name);
    if (!type) {
        Error(file, where, "unknown component type \"" + name + "\"");
        return;
    }
    // Without a create function, castFromComponent tells the two cases apart: a component type
    // that content may not make, or a type that is no component at all.
    if (!type->create) {
        Error(file, where,
              type->castFromComponent ? "\"" + name + "\" cannot be created from content"
                                      : "\"" + name + "\" is not a component type");
        return;
    }
    // Attached now although its fields wait, so that references from other objects can find it
    // whatever the order in the file.
    Component* c = go->Attach(type->create());
    pending_.push_back({&scope, c, type, &j, file, where, true});
}

// Each key stands alone: a missing one leaves the current value, and a faulty one is reported and
// leaves it too. That is why the same code can fill a new object and lay an instance's or
// override's settings over those of a template.
void SceneLoader::ApplyObjectProperties(GameObject* go, const Json& j, const std::string& file,
                                        const std::string& where) {
    auto expect = [&](const char* key, const char* want, const Json& v) {
        Error(file, Member(where, key), std::string("expected ") + want + ", got " + JsonTypeName(v));
    };
    if (auto v = j.find("name"); v != j.end()) {
        if (v->is_string()) go->name = v->get<std::string>();
        else expect("name", "a string", *v);
    }
    if (auto v = j.find("tag"); v != j.end()) {
        if (v->is_string()) go->tag = v->get<std::string>();
        else expect("tag", "a string", *v);
    }
    if (auto v = j.find("layer"); v != j.end()) {
        // The range is tested on the wide integer before the value is narrowed to int. 31 is
        // accepted, 32 and -1 are reported with the value.
        if (v->is_number_integer() && v->get<long long>() >= 0 && v->get<long long>() < 32) go->layer = v->get<int>();
        else if (v->is_number_integer()) Error(file, Member(where, "layer"), "a layer is 0 to 31, got " + v->dump());
        else expect("layer", "an integer", *v);
    }
    auto vec3 = [&](const char* key, glm::vec3& out) {
        auto v = j.find(key);
        if (v == j.end()) return false;
        reflect::Context ctx;
        if (reflect::Codec<glm::vec3>::Read(out, *v, ctx)) return true;
        Error(file, Member(where, key), ctx.errors.empty() ? "expected [x, y, z]" : ctx.errors.back());
        return false;
    };
    Transform* tr = go->transform();
    glm::vec3 v3{0.0f};
    // v3 is shared by the three keys, but it is applied only when the read for that key succeeded,
    // so a leftover value never reaches the transform.
    if (vec3("position", v3)) tr->SetLocalPosition(v3);
    if (vec3("rotation", v3)) tr->SetLocalRotation(Transform::Euler(v3));
    if (vec3("scale", v3)) tr->SetLocalScale(v3);
    if (auto v = j.find("active"); v != j.end()) {
        if (v->is_boolean()) go->SetActive(v->get<bool>());
        else expect("active", "a boolean", *v);
    }
}

void SceneLoader::RegisterId(Scope& scope, const Json& j, GameObject* go, const std::string& file,
                             const std::string& where) {
    auto v = j.find("id");
    if (v == j.end()) return;
    if (!v->is_string() || v->get<std::string>().empty()) {
        Error(file, Member(where, "id"), "expected an id string, got " + JsonTypeName(*v));
        return;
    }
    // emplace does not overwrite, so with a duplicate id the first object keeps it and references
    // lead there.
    if (!scope.ids.emplace(v->get<std::string>(), go).second)
        Error(file, Member(where, "id"), "duplicate id \"" + v->get<std::string>() + "\"");
}

void SceneLoader::ResolvePending() {
    // Every object of the file exists now, so references may point anywhere in it.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        // Entries run in the order they were queued. When several set the same field the last one
        // wins: the template's own value, then an override in the file that places it, then one
        // from a file further out.
        const Pending& p = pending_[i];
        std::vector<std::string> reserved;
        // A component entry is queued as the whole JSON object, so its "type" key must be kept
        // from being taken for a field. An override queues only its "fields" object, which has no
        // such key to exempt.
        if (p.componentEntry) {
            reserved.push_back("type");
            // Non-behaviour components have no switch; "enabled": true on them is harmless.
            if (auto e = p.fields->find("enabled"); e != p.fields->end() && !FindField(*p.type, "enabled", nullptr)) {
                reserved.push_back("enabled");
                if (!e->is_boolean())
                    Error(p.file, p.where + ".enabled", "expected a boolean, got " + JsonTypeName(*e));
                else if (!e->get<bool>())
                    Error(p.file, p.where + ".enabled", p.type->name + " cannot be switched off");
            }
        }
        Component* c = p.component;
        const Scope& scope = *p.scope;
        // The cast hands back a const pointer, and const_cast restores the write access that c
        // already has. A declaring type without the cast gives null, which SetFields reports for
        // that field.
        SetFields(
            *p.type, *p.fields,
            [c](const TypeInfo& t) { return t.castFromComponent ? const_cast<void*>(t.castFromComponent(c)) : nullptr; },
            [&] { return std::make_unique<LoadContext>(db_, errors, scope); }, p.file, p.where, reserved, errors);
    }
    // Drops the pointers into JSON and scopes, so a later build with this loader starts with an
    // empty queue.
    pending_.clear();
}

void SceneLoader::Finish(const std::vector<GameObject*>& roots) {
    // A scratch build stays under construction until its world is thrown away: nothing wakes.
    if (!runLifecycle) return;
    // Ends the construction opened at the start of the build, with the first root, or with null
    // when nothing was built.
    world_.EndConstruct(roots.empty() ? nullptr : roots.front());
    // EndConstruct takes one root, so each further root gets a begin and end pair of its own:
    // three roots make three EndConstruct calls, one matching the build's BeginConstruct and two
    // matching those here.
    for (std::size_t i = 1; i < roots.size(); ++i) {
        world_.BeginConstruct();
        world_.EndConstruct(roots[i]);
    }
}

}  // namespace engine::scene
