#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace engine::services {

// The thread the SDK stand-ins answer on. A job is due at a time of the frame clock (unscaled
// seconds); Advance publishes the clock, lets the worker run every job due by then and returns
// when it is done. Jobs run only inside Advance, while the frame thread waits for them: callbacks
// really arrive on another thread, yet a run with the fixed clock sees every answer in the same
// frame each time, and no job runs beside the frame's own work. What a job posts to a frame-thread
// queue is there before the next frame. Jobs must not wait for the frame thread.
class ServiceWorker {
public:
    ServiceWorker() = default;
    ~ServiceWorker();
    // Ends the thread; jobs not yet run are dropped and later ones refused. Idempotent.
    void Stop();
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    // Any thread; `due` in seconds of the frame clock. The thread starts with the first job.
    void Schedule(double due, std::function<void()> job);
    // Frame thread.
    void Advance(double now);
    // The clock as last published.
    double now() const;
    std::size_t pending() const;
    bool OnWorkerThread() const;

private:
    void Loop();
    bool DueLocked() const { return !jobs_.empty() && jobs_.begin()->first.first <= now_; }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> jobs_;
    double now_ = 0.0;
    std::uint64_t seq_ = 0;
    bool running_ = false;
    bool advancing_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace engine::services
