#pragma once
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/ContentError.h"
#include "engine/scene/Prefab.h"

namespace engine::scene {

// A scene load in the background. The file is read and parsed on a worker thread; progress reaches
// 0.9 once that is done and stays there while allowSceneActivation is false. Once allowed, at the
// end of a frame the old scene is unloaded, the new one built and activated: progress 1, isDone.
class AsyncOperation {
public:
    AsyncOperation() = default;
    ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    float progress = 0.0f;
    bool allowSceneActivation = true;
    bool isDone = false;

    std::string sceneName;
    int scene = -1;       // the new scene's handle once activated
    bool failed = false;  // the file could not be read: the load never activates
    std::vector<ContentError> errors;

private:
    friend class SceneManager;
    std::thread worker_;
    std::atomic<bool> parsed_{false};     // the worker is finished with doc_ and parseErrors_
    std::atomic<float> workerProgress_{0.0f};
    std::string file_;
    std::optional<reflect::Json> doc_;
    std::vector<ContentError> parseErrors_;
};

// Scenes (content/scenes/<name>.json), templates and clones for one world: world.GetSystem<SceneManager>().
class SceneManager : public WorldSystem {
public:
    explicit SceneManager(World& world);
    ~SceneManager() override;

    // Unloads the loaded scenes (objects kept with DontDestroyOnLoad stay), builds the named scene
    // into a new world scene and makes it active. -1 when the file cannot be read; the current scene
    // then stays. Faults inside the file are logged and their parts left out. Called during a
    // frame, the handle is returned at once and the swap happens at the end of that frame.
    int LoadScene(const std::string& name);
    // Owned by the manager; stays valid for its lifetime.
    AsyncOperation* LoadSceneAsync(const std::string& name);
    std::string ActiveSceneName() const;

    // A template instance at a world pose, or at its authored pose local to parent.
    GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, glm::vec3 position, glm::quat rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent = nullptr);
    GameObject* Instantiate(const std::string& templatePath, glm::vec3 position, glm::quat rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(const std::string& templatePath, Transform* parent = nullptr);
    // A deep copy of a live object (see CloneObject).
    GameObject* Clone(GameObject* original, Transform* parent = nullptr);
    GameObject* Clone(GameObject* original, glm::vec3 position, glm::quat rotation, Transform* parent = nullptr);

    // Every template below content/templates/<folder>/, sorted by path.
    std::vector<std::shared_ptr<Prefab>> LoadAllTemplates(const std::string& folder);

    // Every scene, template and asset under the content root, built in scratch worlds (nothing
    // wakes, the live world is untouched): all problems found.
    static std::vector<ContentError> ValidateAll();

    // Problems of the last load, instantiation or template listing (also logged).
    const std::vector<ContentError>& LastErrors() const { return lastErrors_; }

    // Headless runs set this: each frame waits for the worker, so a background load activates on
    // the same frame every run.
    bool deterministic = false;

    void Run(Phase phase) override;

private:
    // Into handle, or a new scene when it is -1.
    int BuildScene(int handle, const std::string& name, const reflect::Json& doc, const std::string& file,
                   std::vector<ContentError>& errors);
    void UnloadLoadedScenes();
    bool InsideFrame() const;

    World& world_;
    std::deque<std::unique_ptr<AsyncOperation>> pending_;
    std::vector<std::unique_ptr<AsyncOperation>> finished_;
    struct QueuedLoad {
        int handle;
        std::string name;
        std::string file;
        reflect::Json doc;
    };
    std::vector<QueuedLoad> queued_;
    long frameAtLastEnd_;
    std::vector<ContentError> lastErrors_;
};

// Same as SceneManager::ValidateAll.
std::vector<ContentError> ValidateAll();

}  // namespace engine::scene
