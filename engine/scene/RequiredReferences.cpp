/*
 * Finds required references left empty by building content into throwaway worlds and reading the
 * fields back. CheckRequiredReferences builds each readable scene, then each template that no
 * scene or template places, and hands the roots to UnconnectedReferences, which walks the trees
 * with CheckObject. The set of placed templates must be complete before any template is judged,
 * hence the two passes over the template list. Problems the loader meets while building stay in
 * its own list and are not passed on from here.
 */
#include "engine/scene/RequiredReferences.h"

#include <set>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/SceneLoader.h"

namespace engine::scene {

namespace {

// Walks up the parents and puts each name in front, so Tail under Body under Cat gives
// "Cat/Body/Tail".
std::string PathOf(const GameObject* go) {
    std::string path = go->name;
    for (const Transform* t = go->transform()->parent(); t; t = t->parent()) path = t->gameObject()->name + "/" + path;
    return path;
}

void CheckObject(const GameObject* go, const std::string& file, std::vector<ContentError>& errors) {
    const reflect::Registry& registry = reflect::Registry::Get();
    for (const auto& owned : go->components()) {
        const Component* c = owned.get();
        const reflect::TypeInfo* type = registry.TypeOf(*c);
        if (!type) continue;
        // Fields are read at the address of the type that declares them.
        for (const reflect::TypeInfo* d = type; d; d = d->base()) {
            // A type without this cast offers no address to read from, so its own fields and
            // checks are skipped and the walk goes on to its base.
            const void* self = d->castFromComponent ? d->castFromComponent(c) : nullptr;
            if (!self) continue;
            for (const reflect::FieldInfo& f : d->fields) {
                if (!f.required) continue;
                const reflect::Json v = f.get(self);
                const std::string where = "object \"" + PathOf(go) + "\", " + type->name + "." + f.name;
                if (v.is_null()) {
                    AddError(errors, {file, where, "required reference is not connected"});
                } else if (v.is_array()) {
                    // A list can fail in two ways: by having no entries, or by a null entry, which
                    // is reported with its position. A list of one object and one null gives a
                    // single error at "[1]".
                    if (v.empty()) AddError(errors, {file, where, "required list is empty"});
                    for (std::size_t i = 0; i < v.size(); ++i)
                        if (v[i].is_null())
                            AddError(errors, {file, where + "[" + std::to_string(i) + "]", "required reference is not connected"});
                }
            }
            // Checks belong to the type that declares them and run whatever the field results
            // were; an empty string means no problem.
            for (const reflect::ContentCheck& check : d->checks)
                if (std::string problem = check(self); !problem.empty())
                    AddError(errors, {file, "object \"" + PathOf(go) + "\", " + type->name, problem});
        }
    }
    // Objects that came from a placed template are walked too, and reported against the file being
    // checked, because that is where they can be connected.
    for (std::size_t i = 0; i < go->transform()->childCount(); ++i)
        CheckObject(go->transform()->GetChild(i)->gameObject(), file, errors);
}

// Template paths placed as objects in a document: the objects of a scene, a template's root, and
// their children, at any depth. Field values that name a template (things made at run time) are
// not placements.
void CollectPlaced(const reflect::Json& object, std::set<std::string>& placed) {
    if (!object.is_object()) return;
    // The path is normalized so that it can be matched against the names from db.List.
    if (auto t = object.find("template"); t != object.end() && t->is_string())
        if (auto path = AssetDatabase::Normalize(t->get<std::string>())) placed.insert(*path);
    if (auto ch = object.find("children"); ch != object.end() && ch->is_array())
        for (const reflect::Json& child : *ch) CollectPlaced(child, placed);
}

void CollectPlacedIn(const reflect::Json& doc, std::set<std::string>& placed) {
    // Serves both kinds of document: a scene keeps its objects under "objects", a template its
    // single one under "root".
    if (!doc.is_object()) return;
    if (auto objects = doc.find("objects"); objects != doc.end() && objects->is_array())
        for (const reflect::Json& o : *objects) CollectPlaced(o, placed);
    if (auto root = doc.find("root"); root != doc.end()) CollectPlaced(*root, placed);
}

}  // namespace

std::vector<ContentError> UnconnectedReferences(const std::vector<GameObject*>& roots, const std::string& file) {
    std::vector<ContentError> errors;
    for (const GameObject* root : roots)
        if (root) CheckObject(root, file, errors);
    return errors;
}

void CheckRequiredReferences(AssetDatabase& db, std::vector<ContentError>& errors) {
    std::set<std::string> placed;
    std::vector<ContentError> unreadable;  // already reported by the content check itself
    for (const std::string& name : db.List("scenes")) {
        const std::string file = AssetDatabase::DisplayName("scenes", name);
        auto doc = AssetDatabase::ReadJsonFile(db.FileOf("scenes", name), file, unreadable);
        if (!doc) continue;
        CollectPlacedIn(*doc, placed);
        // Each scene gets its own world, gone at the end of the round. The errors hold only
        // strings, so they outlive the objects they describe.
        World scratch;
        SceneLoader loader(scratch, db);
        // Must be set before building, since the build itself ends by looking at it in Finish.
        loader.runLifecycle = false;
        AddErrors(errors, UnconnectedReferences(loader.BuildScene(*doc, file), file));
    }
    const std::vector<std::string> templates = db.List("templates");
    for (const std::string& path : templates)
        if (auto prefab = db.LoadTemplate(path, &unreadable)) CollectPlacedIn(prefab->json, placed);
    for (const std::string& path : templates) {
        if (placed.count(path)) continue;
        auto prefab = db.LoadTemplate(path, &unreadable);
        if (!prefab) continue;
        World scratch;
        SceneLoader loader(scratch, db);
        loader.runLifecycle = false;
        // Instantiate may return null, which UnconnectedReferences skips.
        AddErrors(errors, UnconnectedReferences({loader.Instantiate(prefab, nullptr)}, prefab->file));
    }
}

}  // namespace engine::scene
