/*
 * Carries work between threads: posted actions wait in two backlogs until the update of the
 * claimed instance drains them, and RunAsync hands work the other way, to the services' worker.
 * The backlogs and the flag are static, so actions can be posted before Initialize has made the
 * object.
 */
#include "game/services/Dispatcher.h"

#include <spdlog/spdlog.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/services/Services.h"

void Dispatcher::RunOnMainThread(Action action) {
    _noParamActionBacklog.Post(std::move(action));
    // Raised after the post: the other way round, a drain could clear the flag, find the backlog
    // still empty and leave this action waiting for another post.
    _queued.store(true, std::memory_order_release);
}

void Dispatcher::RunAsync(Action action) {
    engine::World* world = engine::World::Current();
    if (!world) {
        spdlog::warn("dispatcher: no world to run background work in; running it here instead");
        action();
        return;
    }
    auto& worker = engine::services::ServicesSystem::Of(*world).worker();
    worker.Schedule(worker.now(), std::move(action));
}

void Dispatcher::Initialize() {
    if (_instance) return;
    engine::World* world = engine::World::Current();
    if (!world) return;
    engine::GameObject* go = world->CreateObject("Dispatcher");
    go->AddComponent<Dispatcher>();  // claims _instance as it wakes
    world->DontDestroyOnLoad(go);
    go->SetActive(true);
}

void Dispatcher::Awake() {
    if (!_instance) _instance.Reset(this);
}

void Dispatcher::Update() {
    // Only the first dispatcher runs the backlogs, so nothing runs twice in a frame.
    if (_instance.get() != this) return;
    RunPosted();
}

void Dispatcher::RunPosted() {
    // Cleared before the backlogs are taken, so a post that arrives during the drain raises it
    // again and is not missed.
    if (!_queued.exchange(false, std::memory_order_acq_rel)) return;
    auto plain = _noParamActionBacklog.TakeAll();
    auto withArgument = _backlog.TakeAll();
    // Plain actions run before those with an argument, whatever order they were posted in.
    for (auto& action : plain)
        if (action) action();
    for (auto& [action, argument] : withArgument)
        if (action) action(argument);
}

PETSHOP_REFLECT(Dispatcher) { t.StaticOp("Initialize", &Dispatcher::Initialize); }
