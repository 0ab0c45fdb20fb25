#pragma once
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "engine/routines/Wait.h"

namespace engine {

// Names one started routine; stays valid (and reads as not running) after the routine ends.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

namespace detail {

struct RoutineEntry;

// What a suspended routine waits for. The scheduler polls it once per routine pass.
struct RoutineWait {
    enum class Kind { None, NextFrame, ScaledSeconds, RealSeconds, Until, While, Other };
    Kind kind = Kind::None;
    double seconds = 0.0;
    double elapsed = 0.0;    // time counted so far, from the frames after the one it began in
    long frame = 0;          // frame in which the wait began
    std::uint64_t pass = 0;  // routine pass in or after which the wait began
    std::function<bool()> condition;
    RoutineHandle other;
};

}  // namespace detail

// The return type of a timed routine (a C++20 coroutine):
//
//     Routine Blink(Light* l) {
//         while (true) { l->on = !l->on; co_await WaitForSeconds{0.5f}; }
//     }
//     StartCoroutine(this, Blink(light));
//
// Nothing runs until the routine is started. A routine owns its frame: one that is never started
// frees it when the Routine is dropped. Pass what the body needs as parameters: the captures of a
// lambda that returns a Routine die with the lambda, long before the body resumes.
//
// Awaitable: WaitForSeconds (by value, reference or pointer, so shared cached tokens work; a null
// pointer waits one frame), WaitForSecondsRealtime, NextFrame, WaitUntil, WaitWhile, another
// Routine (runs inline as a sub-routine; its exception reaches the awaiting routine) and a
// RoutineHandle (waits until that independently started routine has ended).
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    bool valid() const { return static_cast<bool>(h_); }
    // Hands the frame over to the caller, who then destroys it.
    Handle Release() { return std::exchange(h_, {}); }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

namespace detail {

// Suspends with a wait the scheduler polls.
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// A condition (or another routine having ended) that may already hold: then no suspension at all.
struct ConditionAwaiter {
    RoutineWait wait;
    RoutineEntry* entry = nullptr;
    bool await_ready();
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// Runs a sub-routine inline; owns its frame for as long as the awaiting routine waits on it.
struct NestedAwaiter {
    Routine::Handle child;
    explicit NestedAwaiter(Routine::Handle c) : child(c) {}
    NestedAwaiter(NestedAwaiter&& o) noexcept : child(std::exchange(o.child, {})) {}
    NestedAwaiter(const NestedAwaiter&) = delete;
    NestedAwaiter& operator=(const NestedAwaiter&) = delete;
    NestedAwaiter& operator=(NestedAwaiter&&) = delete;
    ~NestedAwaiter();
    bool await_ready() const noexcept { return !child; }
    std::coroutine_handle<> await_suspend(Routine::Handle parent);
    void await_resume();
};

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

}  // namespace detail

struct Routine::promise_type {
    detail::RoutineWait wait;
    std::exception_ptr error;
    Handle parent;                          // set while this routine runs as a sub-routine
    detail::RoutineEntry* entry = nullptr;  // the scheduler's record of the outermost routine

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    detail::FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    detail::WaitAwaiter await_transform(const WaitForSeconds& w) { return Timed(detail::RoutineWait::Kind::ScaledSeconds, w.seconds); }
    detail::WaitAwaiter await_transform(const WaitForSeconds* w) {
        if (!w) return await_transform(NextFrame{});
        return await_transform(*w);
    }
    detail::WaitAwaiter await_transform(const WaitForSecondsRealtime& w) { return Timed(detail::RoutineWait::Kind::RealSeconds, w.seconds); }
    detail::WaitAwaiter await_transform(const WaitForSecondsRealtime* w) {
        if (!w) return await_transform(NextFrame{});
        return await_transform(*w);
    }
    detail::WaitAwaiter await_transform(NextFrame) {
        detail::WaitAwaiter a;
        a.wait.kind = detail::RoutineWait::Kind::NextFrame;
        return a;
    }
    detail::ConditionAwaiter await_transform(const WaitUntil& w) { return Condition(detail::RoutineWait::Kind::Until, w.condition); }
    detail::ConditionAwaiter await_transform(const WaitWhile& w) { return Condition(detail::RoutineWait::Kind::While, w.condition); }
    detail::ConditionAwaiter await_transform(RoutineHandle other) {
        detail::ConditionAwaiter a;
        a.wait.kind = detail::RoutineWait::Kind::Other;
        a.wait.other = other;
        a.entry = entry;
        return a;
    }
    detail::NestedAwaiter await_transform(Routine&& r) { return detail::NestedAwaiter(r.Release()); }

private:
    static detail::WaitAwaiter Timed(detail::RoutineWait::Kind k, float s) {
        detail::WaitAwaiter a;
        a.wait.kind = k;
        a.wait.seconds = s;
        return a;
    }
    detail::ConditionAwaiter Condition(detail::RoutineWait::Kind k, const std::function<bool()>& c) {
        detail::ConditionAwaiter a;
        a.wait.kind = k;
        a.wait.condition = c;
        a.entry = entry;
        return a;
    }
};

}  // namespace engine
