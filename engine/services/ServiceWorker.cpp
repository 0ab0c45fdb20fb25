/*
 * Runs timed jobs one by one on a thread of its own, but only while Advance holds the frame
 * thread. mutex_ guards the queue, the clock and the flags; wake_ calls the worker and idle_ tells
 * Advance that a job is done.
 */
#include "engine/services/ServiceWorker.h"

#include <exception>

#include <spdlog/spdlog.h>

namespace engine::services {

ServiceWorker::~ServiceWorker() { Stop(); }

void ServiceWorker::Stop() {
    // The dropped jobs are destroyed on return, after the lock is released, so whatever they
    // captured may call back into this class. Stop must not run on the worker, which cannot join
    // itself.
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ServiceWorker::Schedule(double due, std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        // The sequence number keeps jobs with the same due time in the order they were scheduled,
        // and keeps their keys apart.
        jobs_.emplace(std::make_pair(due, seq_++), std::move(job));
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Loop(); });
        }
    }
    wake_.notify_one();  // a job scheduled by a job during Advance runs in the same pass
}

void ServiceWorker::Advance(double now) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (now > now_) now_ = now;
    if (!DueLocked()) return;
    advancing_ = true;
    wake_.notify_one();
    // Both tests are needed: a running job has already left the queue, and it may add another that
    // is due.
    idle_.wait(lock, [this] { return stop_ || (!DueLocked() && !running_); });
    advancing_ = false;
}

bool ServiceWorker::OnWorkerThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.get_id() == std::this_thread::get_id();
}

double ServiceWorker::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

std::size_t ServiceWorker::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size() + (running_ ? 1 : 0);
}

void ServiceWorker::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Without advancing_, a job already due when scheduled would run beside the frame's own
        // work.
        wake_.wait(lock, [this] { return stop_ || (advancing_ && DueLocked()); });
        if (stop_) break;
        auto first = jobs_.begin();
        std::function<void()> job = std::move(first->second);
        jobs_.erase(first);
        running_ = true;
        // Unlocked while the job runs, since it may call Schedule or now, which take the same
        // mutex.
        lock.unlock();
        try {
            if (job) job();
        } catch (const std::exception& e) {
            spdlog::error("services: a callback on the service thread threw: {}; it is dropped", e.what());
        } catch (...) {
            spdlog::error("services: a callback on the service thread threw; it is dropped");
        }
        job = nullptr;  // what the job captured goes here, off the frame thread's lock
        lock.lock();
        running_ = false;
        idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace engine::services
