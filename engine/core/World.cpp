/*
 * Keeps a world's objects and takes them from creation through Awake, OnEnable, Start and the
 * frame steps to destruction. Attached behaviours are listed in behaviours_; enabling one queues
 * it in pendingStart_, and once RunStarts has started it, CompactBehaviours puts it in the
 * per-step lists that RunStep walks. Destroy only marks and queues, while FlushDestroys and
 * DestroyImmediate do the teardown, which first nulls list entries and leaves their removal to a
 * compaction. Callbacks may re-enter the world, so flags change before the callback runs and many
 * loops work on copies, Refs or indices.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "engine/core/Time.h"

namespace engine {

namespace {

// Step lists are walked by index; one rebuilt under a walk (a world stepped from inside a step)
// waits until the outermost walk is over.
int g_walkingSteps = 0;
std::vector<World*> g_relistLater;

}  // namespace

World::World() {
    scenes_[kPersistentScene] = "DontDestroyOnLoad";
    activeScene_ = CreateScene("Untitled");
    if (!current_) current_ = this;
}

World::~World() {
    // Tear down without lifecycle calls into half-destroyed state: disable and destroy roots in order.
    std::vector<Ref<GameObject>> roots;
    // Roots are gathered as Refs before any is destroyed: DestroyNow erases from objects_, which
    // would break this loop, and an OnDestroy handler may take another root down before its turn.
    for (auto& go : objects_)
        if (go->IsAlive() && !go->transform()->parent()) roots.emplace_back(go.get());
    for (auto& r : roots)
        if (r) DestroyNow(r.get());
    // Systems are released after the objects, because DestroyNow reports destroyed components and
    // objects to them.
    objects_.clear();
    systemOrder_.clear();
    std::erase(g_relistLater, this);
    if (current_ == this) current_ = nullptr;
}

GameObject* World::CreateObject(const std::string& name, Transform* parent) {
    auto go = std::make_unique<GameObject>(this, name);
    GameObject* raw = go.get();
    raw->scene = parent ? parent->gameObject()->scene : activeScene_;
    objects_.push_back(std::move(go));
    if (parent) {
        raw->transform()->parent_ = parent;
        parent->children_.push_back(raw->transform());
    }
    return raw;
}

void World::EndConstruct(GameObject* root) {
    // Constructions nest: after two BeginConstruct calls the first EndConstruct takes the depth
    // from 2 to 1 and wakes nothing, the second takes it to 0 and activates the tree under its
    // root. The check keeps an unmatched call from taking the depth below 0.
    if (constructDepth_ > 0) --constructDepth_;
    if (constructDepth_ == 0 && root && root->activeInHierarchy()) SyncActivation(root);
}

void World::OnAttached(Component* c) {
    // Step lists take it once it has started (RunStarts): thousands of pooled and closed objects
    // never do, and walking past them every step was most of the loop.
    if (auto* b = FastCast<Behaviour>(c)) behaviours_.push_back(b);
    if (constructing()) return;
    if (c->gameObject()->activeInHierarchy()) {
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
        if (auto* b = FastCast<Behaviour>(c); b && c->IsAlive()) EnableBehaviour(b);
    }
}

void World::SyncActivation(GameObject* go) {
    if (constructing() || !go->IsAlive() || go->destroyPending_ || !go->activeInHierarchy()) return;
    // Awake and OnEnable of this object's components, then the children's (parent first).
    for (std::size_t i = 0; i < go->components_.size(); ++i) {
        // Awake and OnEnable may attach components, so the vector is indexed and its size read
        // again each turn. One attached that way was already handled by OnAttached; when the loop
        // reaches it, awoken_ and enabledCalled_ keep its callbacks from running twice.
        Component* c = go->components_[i].get();
        if (!c->IsAlive() || c->destroyPending_) continue;
        if (!go->activeInHierarchy()) return;  // a component switched its own object off
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
        if (auto* b = FastCast<Behaviour>(c)) EnableBehaviour(b);
    }
    // Children are held as Refs, since a callback may destroy or reparent one; the parent check
    // skips those that moved elsewhere.
    std::vector<Ref<GameObject>> kids;
    for (Transform* t : go->transform()->children()) kids.emplace_back(t->gameObject());
    for (auto& k : kids)
        if (k && k->transform()->parent() == go->transform()) SyncActivation(k.get());
}

void World::Deactivate(GameObject* go) {
    for (std::size_t i = 0; i < go->components_.size(); ++i)
        if (auto* b = FastCast<Behaviour>(go->components_[i].get()); b && b->enabledCalled_) {
            b->enabledCalled_ = false;
            b->OnDisable();
        }
    for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->OnObjectDeactivated(go);
    std::vector<Ref<GameObject>> kids;
    for (Transform* t : go->transform()->children()) kids.emplace_back(t->gameObject());
    // A child that is itself switched off was already inactive before this, so its branch is left
    // out.
    for (auto& k : kids)
        if (k && k->activeSelf()) Deactivate(k.get());
}

void World::EnableBehaviour(Behaviour* b) {
    if (constructing() || b->enabledCalled_ || !b->enabled_ || !b->awoken_) return;
    if (!b->gameObject()->activeInHierarchy() || b->destroyPending_) return;
    b->enabledCalled_ = true;
    if (!b->enableOrder_) b->enableOrder_ = ++lifecycleSeq_;
    b->OnEnable();
    // A behaviour switched off and on again before its Start is queued twice; RunStarts skips the
    // second entry through started_.
    if (!b->started_) pendingStart_.emplace_back(b);
}

void World::DisableBehaviour(Behaviour* b) {
    if (!b->enabledCalled_) return;
    b->enabledCalled_ = false;
    b->OnDisable();
}

void World::RunStarts() {
    bool started = false;
    // A Start may enable further behaviours, which land in pendingStart_ again; the loop repeats
    // until none are left, so they start in this same call.
    while (!pendingStart_.empty()) {
        auto batch = std::move(pendingStart_);
        pendingStart_.clear();
        for (auto& r : batch) {
            Behaviour* b = r.get();
            // An entry that is inactive now is dropped, not kept: EnableBehaviour queues it again
            // at the next enable, as started_ is still false.
            if (!b || b->started_ || b->destroyPending_ || !b->isActiveAndEnabled()) continue;
            b->started_ = true;
            b->startOrder_ = ++lifecycleSeq_;
            started = true;
            b->Start();
        }
    }
    if (!started) return;
    // The lists are taken again from the creation order, so the order they run in stays that.
    if (std::find(g_relistLater.begin(), g_relistLater.end(), this) == g_relistLater.end()) g_relistLater.push_back(this);
    CompactBehaviours();
}

void World::Step(float unscaledDt) {
    World* prev = current_;
    current_ = this;
    Time::unscaledDeltaTime = unscaledDt;
    Time::unscaledTime += unscaledDt;
    Time::realtimeSinceStartup += unscaledDt;
    // The cap applies to scaled time alone. With maximumDeltaTime at 1/3 and a time scale of 1, a
    // frame of 2 seconds adds 2 to unscaledTime but about 0.33 to time.
    float dt = std::min(unscaledDt, maximumDeltaTime) * Time::timeScale;
    Time::frameCount++;

    RunStarts();

    fixedAccumulator += dt;
    int steps = 0;
    // Whole fixed steps are taken out and the rest is carried over: with a fixed step of 0.02 and
    // 0.05 accumulated, two steps run and about 0.01 waits for the next frame. A fixed step of 0
    // runs none, since subtracting it would never drain the accumulator.
    while (fixedAccumulator >= Time::fixedDeltaTime && Time::fixedDeltaTime > 0.0f) {
        fixedAccumulator -= Time::fixedDeltaTime;
        // At most sixteen steps run; the seventeenth pass throws away what is left, including the
        // step just subtracted.
        if (++steps > 16) {  // a very long frame: drop the backlog rather than spiral
            fixedAccumulator = 0.0f;
            break;
        }
        Time::inFixedStep = true;
        Time::deltaTime = Time::fixedDeltaTime;
        Time::fixedTime += Time::fixedDeltaTime;
        RunStarts();
        RunStep(Behaviour::kFixedStep, &Behaviour::FixedUpdate);
        RunSystems(Phase::FixedStep);
        Time::inFixedStep = false;
    }

    Time::deltaTime = dt;
    Time::time += dt;
    RunStarts();
    RunStep(Behaviour::kUpdateStep, &Behaviour::Update);
    RunSystems(Phase::AfterUpdate);
    RunSystems(Phase::Animate);
    RunStep(Behaviour::kLateStep, &Behaviour::LateUpdate);
    FlushDestroys();
    RunSystems(Phase::EndOfFrame);
    current_ = prev ? prev : this;
}

void World::RunStep(int step, void (Behaviour::*fn)()) {
    std::vector<Behaviour*>& list = steppers_[step];
    const std::size_t n = list.size();
    ++g_walkingSteps;
    struct Walk {
        ~Walk() {
            if (--g_walkingSteps > 0) return;
            // CompactBehaviours rebuilds a world's lists only if it finds the world in
            // g_relistLater, and takes it out itself, so each world is put back just before its
            // call.
            auto later = std::move(g_relistLater);
            g_relistLater.clear();
            for (World* w : later) {
                g_relistLater.push_back(w);
                w->CompactBehaviours();
            }
        }
    } walk;
    for (std::size_t i = 0; i < n && i < list.size(); ++i) {
        // Being listed means started, not running: a behaviour may have been disabled, deactivated
        // or marked for destruction since, so each is tested again.
        Behaviour* b = list[i];
        // Listed behaviours are alive (destroying one clears its entry), so its life token is not asked.
        if (!b || b->noStep_[step] || !b->started_ || b->destroyPending_ || !b->enabled_ ||
            !b->gameObject()->activeInHierarchy())
            continue;
        (b->*fn)();
        // Read again: the step may have destroyed it at once.
        if (list[i] == b && b->noStep_[step]) behavioursDirty_ = true;
    }
}

void World::RunSystems(Phase p) {
    if (!systemProbe_) {
        // A system may create another through GetSystem while it runs; indexing keeps the loop
        // valid when systemOrder_ grows, and the new one is reached in the same phase.
        for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->Run(p);
        return;
    }
    // One clock read a system: each one's end is the next one's start.
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < systemOrder_.size(); ++i) {
        systemOrder_[i]->Run(p);
        const auto end = std::chrono::steady_clock::now();
        systemProbe_(*systemOrder_[i], p, std::chrono::duration<double>(end - start).count());
        start = end;
    }
}

void World::Destroy(GameObject* go) {
    if (!go || !go->IsAlive() || go->destroyPending_) return;
    destroyQueue_.emplace_back(go);
    GameObject::ComponentsChanged();
    // Mark the subtree so finds and updates skip it until the frame ends.
    std::vector<GameObject*> stack{go};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->destroyPending_ = true;
        for (auto& c : g->components_) c->destroyPending_ = true;
        for (Transform* t : g->transform()->children()) stack.push_back(t->gameObject());
    }
}

void World::Destroy(Component* c) {
    if (!c || !c->IsAlive() || c->destroyPending_) return;
    c->destroyPending_ = true;
    destroyComponentQueue_.emplace_back(c);
    GameObject::ComponentsChanged();
}

void World::DestroyImmediate(GameObject* go) {
    if (go && go->IsAlive()) DestroyNow(go);
    CompactBehaviours();
}

void World::FlushDestroys() {
    // OnDisable and OnDestroy may queue further destroys; these go into the emptied queues and are
    // taken in another pass.
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        auto comps = std::move(destroyComponentQueue_);
        destroyComponentQueue_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) DestroyComponentNow(c);
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        bool destroyed = false;
        // While this is set, DestroyNow only notes dead objects and leaves them allocated, so a
        // batch costs one pass over the lists. A DestroyImmediate made from a callback has its
        // sweep held back in the same way.
        batchingSweeps_ = true;
        for (auto& r : objs)
            if (GameObject* g = r.get()) {
                DestroyNow(g);
                destroyed = true;
            }
        batchingSweeps_ = false;
        if (destroyed) SweepDestroyed();
    }
    CompactBehaviours();
}

void World::DestroyComponentNow(Component* c) {
    GameObject* go = c->gameObject();
    GameObject::ComponentsChanged();
    if (auto* b = FastCast<Behaviour>(c); b && b->enabledCalled_) {
        b->enabledCalled_ = false;
        b->OnDisable();
    }
    if (c->awoken_) c->OnDestroy();
    for (auto& s : systemOrder_) s->OnComponentDestroyed(c);
    c->MarkDeadFromOwner();
    for (auto& b : behaviours_)
        if (b == c) b = nullptr;
    for (auto& list : steppers_)
        for (auto& b : list)
            if (b == c) b = nullptr;
    behavioursDirty_ = true;
    auto& v = go->components_;
    v.erase(std::remove_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; }), v.end());
}

void World::DestroyNow(GameObject* go) {
    GameObject::ComponentsChanged();
    // Collect the subtree parent first; disable and destroy in that order, then free children first.
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{go};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        order.push_back(g);
        auto& ch = g->transform()->children();
        // Pushed in reverse so that the first child is popped first: a root with children A and B,
        // where A has a child C, gives root, A, C, B.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
    }
    for (GameObject* g : order) {
        g->destroyPending_ = true;
        for (auto& c : g->components_) {
            c->destroyPending_ = true;
            if (auto* b = FastCast<Behaviour>(c.get()); b && b->enabledCalled_) {
                b->enabledCalled_ = false;
                b->OnDisable();
            }
        }
    }
    for (GameObject* g : order)
        for (std::size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            if (c->awoken_) c->OnDestroy();
        }
    // One sweep of the behaviour list for the whole subtree (and in a flush for all of it): sweeping
    // it per component made tearing down a shop of a few thousand objects take minutes.
    for (GameObject* g : order) {
        for (auto& s : systemOrder_) {
            for (auto& c : g->components_) s->OnComponentDestroyed(c.get());
            s->OnObjectDestroyed(g);
        }
        for (auto& c : g->components_) {
            c->MarkDeadFromOwner();
            unswept_.push_back(c.get());
        }
        g->Kill();
        unsweptObjects_.push_back(g);
    }
    behavioursDirty_ = true;
    go->transform()->Detach();
    // Outside a flush the memory is released here, so go must not be used after this returns.
    if (!batchingSweeps_) SweepDestroyed();
}

namespace {

// Whether p is among a sorted few: most pointers fall outside their span and are passed at once.
template <class T>
bool AmongSorted(const std::vector<const T*>& few, const T* p) {
    // std::less orders unrelated pointers consistently, which a plain < does not promise, and it
    // has to match the order the lists were sorted with. For entries at 100, 200 and 300, a
    // pointer at 50 or 400 fails on the ends, while 250 goes on to the binary search and is not
    // found.
    const std::less<const T*> before;
    return !few.empty() && !before(p, few.front()) && !before(few.back(), p) &&
           std::binary_search(few.begin(), few.end(), p, before);
}

}  // namespace

void World::SweepDestroyed() {
    // Only a destroy kills, so the dead are exactly the ones noted; nothing listed is read.
    std::sort(unswept_.begin(), unswept_.end(), std::less<const Component*>());
    std::sort(unsweptObjects_.begin(), unsweptObjects_.end(), std::less<const GameObject*>());
    if (!unswept_.empty()) {
        for (auto& b : behaviours_)
            if (b && AmongSorted(unswept_, static_cast<const Component*>(b))) b = nullptr;
        for (auto& list : steppers_)
            for (auto& b : list)
                if (b && AmongSorted(unswept_, static_cast<const Component*>(b))) b = nullptr;
    }
    if (!unsweptObjects_.empty())
        objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                      [this](auto& p) { return AmongSorted(unsweptObjects_, static_cast<const GameObject*>(p.get())); }),
                       objects_.end());
    // The notes must not outlive the sweep: a new object may be given a freed address, and the
    // next sweep would take it for dead.
    unswept_.clear();
    unsweptObjects_.clear();
}

void World::CompactBehaviours() {
    auto relist = std::find(g_relistLater.begin(), g_relistLater.end(), this);
    // The count covers walks in all worlds, so a rebuild waits even while another world is being
    // stepped. The request then stays in g_relistLater until ~Walk handles it.
    const bool restart = relist != g_relistLater.end() && g_walkingSteps == 0;
    if (!behavioursDirty_ && !restart) return;
    behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
    if (restart) {
        g_relistLater.erase(relist);
        for (auto& list : steppers_) list.clear();
        // Going through behaviours_ restores creation order: if A was created before B but started
        // after it, A still comes first.
        for (Behaviour* b : behaviours_)
            if (b->started_)
                for (int step = 0; step < Behaviour::kSteps; ++step)
                    if (!b->noStep_[step]) steppers_[step].push_back(b);
    } else {
        for (int step = 0; step < Behaviour::kSteps; ++step)
            std::erase_if(steppers_[step], [step](const Behaviour* b) { return !b || b->noStep_[step]; });
    }
    behavioursDirty_ = false;
}

int World::CreateScene(const std::string& name) {
    // Handles count up from 1 and are not reused after an unload. Creating a scene does not make
    // it active.
    int h = nextScene_++;
    scenes_[h] = name;
    return h;
}

std::string World::SceneName(int handle) const {
    auto it = scenes_.find(handle);
    return it == scenes_.end() ? std::string() : it->second;
}

void World::UnloadScene(int handle) {
    if (handle == kPersistentScene) return;
    std::vector<Ref<GameObject>> roots;
    // The root decides: a child goes with its root, whatever its own scene field says.
    for (auto& go : objects_)
        if (go->IsAlive() && go->scene == handle && !go->transform()->parent()) roots.emplace_back(go.get());
    for (auto& r : roots)
        if (r) DestroyNow(r.get());
    CompactBehaviours();
    scenes_.erase(handle);
}

void World::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    // The whole hierarchy moves, parents and siblings of go included, because UnloadScene selects
    // by the scene of the root.
    Transform* root = go->transform()->root();
    std::vector<GameObject*> stack{root->gameObject()};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->scene = kPersistentScene;
        for (Transform* t : g->transform()->children()) stack.push_back(t->gameObject());
    }
}

GameObject* World::FindWithTag(const std::string& tag) const {
    // The search follows creation order, so the oldest of several matches wins; objects marked for
    // destruction no longer count.
    for (auto& go : objects_)
        if (go->IsAlive() && !go->destroyPending_ && go->tag == tag && go->activeInHierarchy()) return go.get();
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (auto& go : objects_)
        if (go->IsAlive() && !go->destroyPending_ && go->tag == tag && go->activeInHierarchy()) out.push_back(go.get());
    return out;
}

GameObject* World::Find(const std::string& name) const {
    for (auto& go : objects_)
        if (go->IsAlive() && !go->destroyPending_ && go->name == name && go->activeInHierarchy()) return go.get();
    return nullptr;
}

void World::BroadcastApplicationPause(bool paused) {
    std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        // enabled_ is not asked: a switched-off behaviour still gets the call if it has had Awake
        // and its object is active.
        if (b && b->awoken_ && !b->destroyPending_ && b->gameObject()->activeInHierarchy()) b->OnApplicationPause(paused);
    }
}

void World::BroadcastApplicationQuit() {
    std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->awoken_ && !b->destroyPending_ && b->gameObject()->activeInHierarchy()) b->OnApplicationQuit();
    }
}

}  // namespace engine
