#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/ContentError.h"
#include "engine/scene/Prefab.h"

namespace engine::scene {

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Builds live objects from scene documents and templates (the format is in content/README.md).
//
// A whole file is built inside one World construction: every object and component first, then
// every field (so references may point forward), and only then Awake/OnEnable, parent first and in
// file order. Ids are local to the file or to one template instance. Bad content never stops the
// build: the faulty part is left out or left at its default, and every problem lands in errors.
class SceneLoader {
public:
    explicit SceneLoader(World& world, AssetDatabase& db = AssetDatabase::Get());

    // {"name": ..., "objects": [...]}: the objects become roots of the world's active scene.
    std::vector<GameObject*> BuildScene(const reflect::Json& doc, const std::string& file);
    // One instance of a template under parent; with a pose, the root is placed there (world space)
    // before it wakes, else it keeps its authored pose, local to parent.
    GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent,
                            const std::optional<Pose>& pose = std::nullopt);

    // The top level of a scene document is usable (checked before anything is unloaded for it).
    static bool CheckSceneDocument(const reflect::Json& doc, const std::string& file, std::vector<ContentError>& errors);

    // When false, nothing is woken: content is checked in a scratch world that is then thrown away.
    bool runLifecycle = true;
    std::vector<ContentError> errors;

private:
    struct Scope {
        std::unordered_map<std::string, GameObject*> ids;
    };
    struct Pending {
        const Scope* scope;
        Component* component;
        const reflect::TypeInfo* type;
        const reflect::Json* fields;
        std::string file;
        std::string where;
        bool componentEntry;  // a {"type": ...} entry rather than an override's "fields"
    };
    class LoadContext;

    Scope& NewScope();
    GameObject* BuildObject(const reflect::Json& j, Transform* parent, const std::string& file,
                            const std::string& where, Scope& scope, const std::string& defaultName);
    GameObject* BuildInstance(const reflect::Json& j, Transform* parent, const std::string& file,
                              const std::string& where, Scope& scope);
    void BuildContents(const reflect::Json& j, GameObject* go, const std::string& file, const std::string& where,
                       Scope& scope);
    void BuildComponent(const reflect::Json& j, GameObject* go, const std::string& file, const std::string& where,
                        Scope& scope);
    void BuildOverride(const reflect::Json& j, GameObject* root, const std::string& templatePath,
                       const std::string& file, const std::string& where, Scope& scope);
    void ApplyObjectProperties(GameObject* go, const reflect::Json& j, const std::string& file, const std::string& where);
    void RegisterId(Scope& scope, const reflect::Json& j, GameObject* go, const std::string& file,
                    const std::string& where);
    void ResolvePending();
    void Finish(const std::vector<GameObject*>& roots);
    void Error(const std::string& file, const std::string& where, std::string message);

    World& world_;
    AssetDatabase& db_;
    std::deque<Scope> scopes_;
    std::vector<Pending> pending_;
    std::vector<std::string> templateStack_;  // templates being built, outermost first: finds cycles
    std::vector<std::shared_ptr<Prefab>> keepAlive_;  // pending fields point into their documents
};

// Object found by a path of child names below root ("Shelf/Slot_2"; "" is root itself).
GameObject* FindByPath(GameObject* root, const std::string& path);

}  // namespace engine::scene
