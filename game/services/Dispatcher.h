#pragma once
#include <any>
#include <atomic>
#include <functional>
#include <utility>

#include "engine/core/Component.h"
#include "engine/services/Backlog.h"

// The main-thread dispatcher: any thread posts an action, the frame loop runs it on the next
// frame. The two backlogs have their own locks; no lock is held while the actions run.
class Dispatcher : public engine::Behaviour {
public:
    using Action = std::function<void()>;
    using ArgAction = std::function<void(const std::any&)>;

    static inline engine::Ref<Dispatcher> _instance;
    static inline std::atomic<bool> _queued{false};
    static inline engine::services::Backlog<std::pair<ArgAction, std::any>> _backlog;
    static inline engine::services::Backlog<Action> _noParamActionBacklog;

    // Safe from any thread.
    static void RunOnMainThread(Action action);
    template <class T>
    static void RunOnMainThread(std::function<void(T)> action, T argument) {
        _backlog.Post({[action = std::move(action)](const std::any& a) { action(std::any_cast<const T&>(a)); },
                       std::any(std::move(argument))});
        _queued.store(true, std::memory_order_release);
    }
    // Runs the action on the services' worker thread; it must not touch scene objects.
    static void RunAsync(Action action);
    template <class T>
    static void RunAsync(std::function<void(T)> action, T argument) {
        RunAsync([action = std::move(action), argument = std::move(argument)] { action(argument); });
    }
    // Makes the "Dispatcher" object that runs the backlogs, once; it survives scene changes.
    static void Initialize();

    void Awake() override;
    void Update() override;
    // Runs what has been posted so far (the frame's update does this).
    static void RunPosted();
};
