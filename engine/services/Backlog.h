#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace engine::services {

// A list any thread may append to under its own lock; the frame thread takes the whole content at
// once and works through it with the lock released, so a long action never holds up a poster.
template <class T>
class Backlog {
public:
    void Post(T item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
    }
    std::vector<T> TakeAll() {
        std::vector<T> taken;
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(items_);
        return taken;
    }
    bool Empty() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> items_;
};

// The run-on-next-frame facility of the service stand-ins: posted from any thread, run in posting
// order on the frame thread. An action posted while the taken ones run waits for the next pass.
class ActionQueue {
public:
    void Post(std::function<void()> action) {
        backlog_.Post(std::move(action));
        queued_.store(true, std::memory_order_release);
    }
    // Frame thread. Returns how many actions ran.
    std::size_t RunAll() {
        if (!queued_.exchange(false, std::memory_order_acq_rel)) return 0;
        auto taken = backlog_.TakeAll();
        for (auto& action : taken)
            if (action) action();
        return taken.size();
    }
    bool queued() const { return queued_.load(std::memory_order_acquire); }

private:
    Backlog<std::function<void()>> backlog_;
    std::atomic<bool> queued_{false};
};

}  // namespace engine::services
