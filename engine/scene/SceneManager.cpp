/*
 * Swaps scenes in a world, either at once, at the end of the frame or after a background parse,
 * and makes instances of templates and clones of live objects. A load reads and checks its
 * document first; only then do the routes meet in BuildScene, which unloads the old scenes and
 * hands the document to a SceneLoader. Run works off waiting loads at EndOfFrame, queued_ before
 * pending_, so an async load activating in the same frame replaces a queued one. Operations that
 * leave pending_ are kept in finished_, so the pointers given to callers stay valid.
 */
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/Time.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/Clone.h"
#include "engine/scene/RequiredReferences.h"
#include "engine/scene/SceneLoader.h"

namespace engine::scene {

using reflect::Json;

// The worker writes into this object through a raw pointer, so it must have ended before the
// members go. Destroying a std::thread that is still joinable would also terminate the program.
AsyncOperation::~AsyncOperation() {
    if (worker_.joinable()) worker_.join();
}

SceneManager::SceneManager(World& world) : world_(world), frameAtLastEnd_(Time::frameCount) {}

SceneManager::~SceneManager() = default;  // operations join their workers

std::string SceneManager::ActiveSceneName() const { return world_.SceneName(world_.activeScene()); }

// Run stores the counter at the end of each frame. After frame 7 both values are 7 and a load is
// carried out at once; when the counter becomes 8, loads are queued until Run stores 8.
bool SceneManager::InsideFrame() const {
    // Step counts the frame at its start and runs EndOfFrame systems last.
    return Time::frameCount != frameAtLastEnd_;
}

// Handles are gathered before the first unload, so the object list is not walked while scenes are
// being removed, and the set names each scene once. A queued scene that is still empty and not
// active is not gathered, so it survives until its own build.
void SceneManager::UnloadLoadedScenes() {
    std::set<int> scenes;
    for (auto& go : world_.objects())
        if (go->IsAlive() && !go->destroyPending() && go->scene != World::kPersistentScene) scenes.insert(go->scene);
    // The active scene may hold no live objects, and the loop above would then miss it.
    if (world_.activeScene() != World::kPersistentScene) scenes.insert(world_.activeScene());
    for (int h : scenes) world_.UnloadScene(h);
}

int SceneManager::BuildScene(int handle, const std::string& name, const Json& doc, const std::string& file,
                             std::vector<ContentError>& errors) {
    UnloadLoadedScenes();
    if (handle < 0) handle = world_.CreateScene(name);
    // The loader puts its roots into the active scene, so the new handle must be active before the
    // build starts.
    world_.SetActiveScene(handle);
    SceneLoader loader(world_);
    loader.BuildScene(doc, file);
    AddErrors(errors, loader.errors);
    // Logs this build's problems alone, since errors may already hold earlier entries.
    LogErrors(loader.errors);
    return handle;
}

int SceneManager::LoadScene(const std::string& name) {
    lastErrors_.clear();
    auto path = AssetDatabase::Normalize(name);
    if (!path) {
        AddError(lastErrors_, {"content/scenes", "", "\"" + name + "\" is not a scene name"});
        LogErrors(lastErrors_, "the scene is not loaded");
        return -1;
    }
    const std::string file = AssetDatabase::DisplayName("scenes", *path);
    auto doc = AssetDatabase::ReadJsonFile(AssetDatabase::Get().FileOf("scenes", *path), file, lastErrors_);
    if (!doc || !SceneLoader::CheckSceneDocument(*doc, file, lastErrors_)) {
        LogErrors(lastErrors_, "the scene is not loaded");
        return -1;
    }
    if (!InsideFrame()) return BuildScene(-1, *path, *doc, file, lastErrors_);
    // Behaviours may be mid-update (a reload button): the swap waits for the end of the frame, old
    // scene out first, as a load between frames would do it.
    int handle = world_.CreateScene(*path);
    // Run later builds into this same handle, so the value returned now stays the right one after
    // the swap.
    queued_.push_back({handle, *path, file, std::move(*doc)});
    return handle;
}

// On failure only failed is set and isDone stays false, so code that waits for the operation has
// to test both.
AsyncOperation* SceneManager::LoadSceneAsync(const std::string& name) {
    auto op = std::make_unique<AsyncOperation>();
    AsyncOperation* raw = op.get();
    raw->sceneName = name;
    auto path = AssetDatabase::Normalize(name);
    if (!path) {
        raw->failed = true;
        AddError(raw->errors, {"content/scenes", "", "\"" + name + "\" is not a scene name"});
        LogErrors(raw->errors, "the scene is not loaded");
        finished_.push_back(std::move(op));
        return raw;
    }
    raw->sceneName = *path;
    raw->file_ = AssetDatabase::DisplayName("scenes", *path);
    // Resolved on the calling thread, so the worker needs no access to the shared database object.
    std::filesystem::path full = AssetDatabase::Get().FileOf("scenes", *path);
    // The worker touches only the operation's own slots until it raises parsed_.
    raw->worker_ = std::thread([raw, full] {
        std::vector<ContentError> errors;
        std::optional<Json> doc;
        std::ifstream in(full, std::ios::binary);
        // With an error code, exists reports trouble without throwing; an exception that left the
        // thread's function would end the program.
        std::error_code ec;
        if (!std::filesystem::exists(full, ec)) {
            AddError(errors, {raw->file_, "", "file not found"});
        } else if (!in) {
            AddError(errors, {raw->file_, "", "cannot read the file"});
        } else {
            std::stringstream ss;
            ss << in.rdbuf();
            raw->workerProgress_.store(0.5f);
            doc = AssetDatabase::ParseJson(ss.str(), raw->file_, errors);
            // An empty doc is how Run recognises a load that failed.
            if (doc && !SceneLoader::CheckSceneDocument(*doc, raw->file_, errors)) doc.reset();
        }
        raw->doc_ = std::move(doc);
        raw->parseErrors_ = std::move(errors);
        if (raw->doc_) raw->workerProgress_.store(0.9f);
        // Pairs with the acquire load in Run: once that reads true, the doc_ and parseErrors_
        // written above are visible to the frame thread.
        raw->parsed_.store(true, std::memory_order_release);
    });
    pending_.push_back(std::move(op));
    return raw;
}

void SceneManager::Run(Phase phase) {
    if (phase != Phase::EndOfFrame) return;
    frameAtLastEnd_ = Time::frameCount;
    // Taken out of the member first, so a LoadScene call made while these scenes are built cannot
    // change the vector being walked.
    auto queued = std::move(queued_);
    queued_.clear();
    for (QueuedLoad& q : queued) BuildScene(q.handle, q.name, q.doc, q.file, lastErrors_);

    for (auto& op : pending_) {
        // After the join parsed_ is set, so thread timing no longer decides in which frame the
        // loop below gets to this load.
        if (deterministic && op->worker_.joinable()) op->worker_.join();
        op->progress = std::min(op->workerProgress_.load(), 0.9f);
    }
    // One activation per frame, in the order the loads were asked for.
    while (!pending_.empty()) {
        AsyncOperation* op = pending_.front().get();
        // An unfinished load at the front also holds back finished ones behind it, which keeps the
        // order of the requests.
        if (!op->parsed_.load(std::memory_order_acquire)) break;
        if (op->worker_.joinable()) op->worker_.join();
        if (!op->doc_) {
            op->failed = true;
            op->errors = op->parseErrors_;
            LogErrors(op->errors, "the scene is not loaded");
            finished_.push_back(std::move(pending_.front()));
            pending_.pop_front();
            // A failed load does not use up the frame's activation; the next one is looked at in
            // the same pass.
            continue;
        }
        op->progress = 0.9f;
        // A load held back here stays at the front and blocks those behind it until it is allowed.
        if (!op->allowSceneActivation) break;
        op->errors = op->parseErrors_;
        op->scene = BuildScene(-1, op->sceneName, *op->doc_, op->file_, op->errors);
        op->doc_.reset();
        op->progress = 1.0f;
        op->isDone = true;
        finished_.push_back(std::move(pending_.front()));
        pending_.pop_front();
        break;
    }
}

GameObject* SceneManager::Instantiate(const std::shared_ptr<Prefab>& prefab, glm::vec3 position, glm::quat rotation,
                                      Transform* parent) {
    SceneLoader loader(world_);
    GameObject* g = loader.Instantiate(prefab, parent, Pose{position, rotation});
    lastErrors_ = loader.errors;
    LogErrors(lastErrors_);
    return g;
}

GameObject* SceneManager::Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent) {
    SceneLoader loader(world_);
    GameObject* g = loader.Instantiate(prefab, parent);
    lastErrors_ = loader.errors;
    LogErrors(lastErrors_);
    return g;
}

namespace {
// When no template comes back, a closing error is added to whatever LoadTemplate reported, telling
// a missing file from an unreadable one. A path that cannot be normalised is shown as it was
// given.
std::shared_ptr<Prefab> TemplateOrLog(const std::string& path, std::vector<ContentError>& errors) {
    std::shared_ptr<Prefab> p = AssetDatabase::Get().LoadTemplate(path, &errors);
    if (!p) {
        auto norm = AssetDatabase::Normalize(path);
        AddError(errors, {AssetDatabase::DisplayName("templates", norm ? *norm : path), "",
                          AssetDatabase::Get().TemplateExists(norm ? *norm : path) ? "template cannot be read"
                                                                                   : "no such template"});
        LogErrors(errors, "nothing is made from it");
    }
    return p;
}
}  // namespace

GameObject* SceneManager::Instantiate(const std::string& templatePath, glm::vec3 position, glm::quat rotation,
                                      Transform* parent) {
    lastErrors_.clear();
    auto p = TemplateOrLog(templatePath, lastErrors_);
    return p ? Instantiate(p, position, rotation, parent) : nullptr;
}

GameObject* SceneManager::Instantiate(const std::string& templatePath, Transform* parent) {
    lastErrors_.clear();
    auto p = TemplateOrLog(templatePath, lastErrors_);
    return p ? Instantiate(p, parent) : nullptr;
}

GameObject* SceneManager::Clone(GameObject* original, Transform* parent) { return CloneObject(original, parent); }

GameObject* SceneManager::Clone(GameObject* original, glm::vec3 position, glm::quat rotation, Transform* parent) {
    return CloneObject(original, parent, Pose{position, rotation});
}

// An empty folder or "/" leaves dir empty and so lists from the top of the templates. One that
// fails to load is skipped and the others are still returned.
std::vector<std::shared_ptr<Prefab>> SceneManager::LoadAllTemplates(const std::string& folder) {
    lastErrors_.clear();
    std::vector<std::shared_ptr<Prefab>> out;
    AssetDatabase& db = AssetDatabase::Get();
    std::string dir;
    if (!folder.empty() && folder != "/") {
        auto norm = AssetDatabase::Normalize(folder);
        if (!norm) {
            AddError(lastErrors_, {"content/templates", "", "\"" + folder + "\" is not a template folder"});
            LogErrors(lastErrors_, "no templates are listed");
            return out;
        }
        dir = *norm;
    }
    for (const std::string& path : db.List("templates", dir))
        if (auto p = db.LoadTemplate(path, &lastErrors_)) out.push_back(std::move(p));
    LogErrors(lastErrors_);
    return out;
}

std::vector<ContentError> SceneManager::ValidateAll() {
    std::vector<ContentError> errors;
    AssetDatabase& db = AssetDatabase::Get();
    for (const std::string& name : db.List("scenes")) {
        const std::string file = AssetDatabase::DisplayName("scenes", name);
        auto doc = AssetDatabase::ReadJsonFile(db.FileOf("scenes", name), file, errors);
        if (!doc) continue;
        // A new world for each document keeps its objects away from the next one's. It is declared
        // before the loader, which refers to it and so must be destroyed first.
        World scratch;
        SceneLoader loader(scratch, db);
        loader.runLifecycle = false;
        loader.BuildScene(*doc, file);
        AddErrors(errors, loader.errors);
    }
    for (const std::string& path : db.List("templates")) {
        auto prefab = db.LoadTemplate(path, &errors);
        if (!prefab) continue;
        World scratch;
        SceneLoader loader(scratch, db);
        loader.runLifecycle = false;
        loader.Instantiate(prefab, nullptr);
        AddErrors(errors, loader.errors);
    }
    // Loaded only for the problems this reports; the result is dropped.
    for (const std::string& path : db.List("assets")) db.LoadAsset(path, &errors);
    CheckRequiredReferences(db, errors);
    return errors;
}

std::vector<ContentError> ValidateAll() { return SceneManager::ValidateAll(); }

}  // namespace engine::scene
