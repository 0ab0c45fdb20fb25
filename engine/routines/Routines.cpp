/*
 * Runs coroutines and delayed calls once per AfterUpdate phase. A routine runs at once up to its
 * first wait; its awaiter stores that wait in the promise of the innermost frame, the entry's
 * leaf, where Due polls it on later passes and Resume continues it. Delayed calls count scaled
 * time and run after the routines. Stopping or cancelling just marks an entry, and Compact erases
 * the marked ones at the end of Run, so callbacks may start, stop or cancel work while the lists
 * are being walked.
 */
#include "engine/routines/Routines.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/core/Time.h"
#include "engine/reflect/Reflect.h"

namespace engine {

namespace {

// Frame times are floats summed in double; this absorbs the rounding so 60 frames of 1/60 s are 1 s.
constexpr double kTimeEpsilon = 1e-6;
// A very long frame may owe a repeating call several times; beyond this the backlog is dropped.
constexpr int kMaxCatchUp = 64;

std::string OwnerName(const Behaviour* b) {
    if (!b) return "(world)";
    const GameObject* go = b->gameObject();
    return go ? "\"" + go->name + "\"" : "(detached)";
}

// Rethrowing is the way to reach the object behind an exception_ptr; err must not be null.
std::string Describe(std::exception_ptr err) {
    try {
        std::rethrow_exception(err);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

// ---- awaiters ----

namespace detail {

// The awaiter lives in the suspended frame, so the wait is moved to the promise, where the
// scheduler can reach it through the entry's leaf.
void WaitAwaiter::await_suspend(Routine::Handle h) {
    wait.frame = Time::frameCount;
    RoutineEntry* e = h.promise().entry;
    wait.pass = e && e->system ? e->system->passId() : 0;
    h.promise().wait = std::move(wait);
}

// Runs inside the routine's body, so a condition that throws here can be caught by the routine
// itself; one that throws later, in Due, stops the routine. A missing condition counts as met for
// both WaitUntil and WaitWhile.
bool ConditionAwaiter::await_ready() {
    if (wait.kind == RoutineWait::Kind::Other)
        return !entry || !entry->system || !entry->system->IsRunning(wait.other);
    if (!wait.condition) return true;
    bool holds = wait.condition();
    return wait.kind == RoutineWait::Kind::Until ? holds : !holds;
}

void ConditionAwaiter::await_suspend(Routine::Handle h) {
    wait.frame = Time::frameCount;
    wait.pass = entry && entry->system ? entry->system->passId() : 0;
    h.promise().wait = std::move(wait);
}

NestedAwaiter::~NestedAwaiter() {
    if (child) child.destroy();
}

// The child has not run yet, since routines suspend at their start. It needs the entry before it
// runs, because its own waits read the pass and the running state through it, and it becomes the
// leaf so later passes resume it and not the parent.
std::coroutine_handle<> NestedAwaiter::await_suspend(Routine::Handle parent) {
    auto& p = child.promise();
    p.parent = parent;
    p.entry = parent.promise().entry;
    if (p.entry) p.entry->leaf = child;
    return child;  // run the sub-routine now, up to its first wait
}

// Raises the child's exception at the parent's co_await. The child's frame still exists here; the
// awaiter's destructor frees it afterwards.
void NestedAwaiter::await_resume() {
    if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

// The frame stays suspended at its end, so its error can still be read and its owner destroys it.
// With no parent, control returns to Resume, which then finds the root done.
std::coroutine_handle<> FinalAwaiter::await_suspend(Routine::Handle h) noexcept {
    auto& p = h.promise();
    if (p.parent) {
        if (p.entry) p.entry->leaf = p.parent;
        return p.parent;  // the awaiting routine goes on in the same pass
    }
    return std::noop_coroutine();
}

}  // namespace detail

// ---- routines ----

Routines::Routines(World&) {}

Routines::~Routines() {
    // By index: a frame's locals may start or stop routines while they are destroyed.
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        routines_[i]->stopped = true;
        Finish(routines_[i].get());
    }
}

// The first stretch of the body runs before this returns, so the handle may already name an ended
// routine. When a check fails, the Routine parameter frees the frame without running it.
RoutineHandle Routines::StartCoroutine(Behaviour* owner, Routine routine) {
    if (!routine.valid()) return {};
    if (owner) {
        if (!owner->IsAlive() || !owner->gameObject()) {
            spdlog::warn("routines: the behaviour to run a routine on is destroyed; the routine is not started");
            return {};
        }
        if (!owner->gameObject()->activeInHierarchy()) {
            spdlog::warn("routines: the object {} is inactive; the routine is not started", OwnerName(owner));
            return {};
        }
    }
    auto entry = std::make_unique<detail::RoutineEntry>();
    detail::RoutineEntry* e = entry.get();
    e->id = ++nextId_;
    e->system = this;
    e->owner.Reset(owner);
    // ownerKey is kept for comparing addresses and outlives the owner: a set key with an empty
    // owner means the behaviour is gone, while a null key means the routine had none.
    e->ownerKey = owner;
    e->root = e->leaf = routine.Release();
    // Must be set before Resume, as the awaiters reach the scheduler through it.
    e->root.promise().entry = e;
    routines_.push_back(std::move(entry));
    byId_[e->id] = e;
    Resume(e);
    return {e->id};
}

void Routines::StopCoroutine(RoutineHandle h) {
    auto it = byId_.find(h.id);
    if (it != byId_.end()) Stop(it->second);
}

void Routines::StopAllCoroutines(Behaviour* owner) {
    // A null owner matches nothing, so routines started without a behaviour have to be stopped by
    // handle.
    for (std::size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i]->ownerKey == owner && owner) Stop(routines_[i].get());
}

bool Routines::IsRunning(RoutineHandle h) const {
    auto it = byId_.find(h.id);
    return it != byId_.end() && !it->second->finished && !it->second->stopped;
}

void Routines::Resume(detail::RoutineEntry* e) {
    if (e->finished || e->stopped || !e->leaf) return;
    // Tells Stop that the frame is executing and can't be destroyed yet.
    e->running = true;
    e->leaf.promise().wait = {};
    e->leaf.resume();
    e->running = false;
    // The root is tested and not the leaf, because one resume can finish a sub-routine, go on in
    // its parent and end there.
    if (e->root.done()) {
        if (auto err = e->root.promise().error)
            spdlog::error("routines: a routine on {} threw: {}; it is stopped", OwnerName(e->owner.get()), Describe(err));
        Finish(e);
    } else if (e->stopped) {
        Finish(e);
    }
}

// A routine that stops itself keeps running up to its next wait or its end; Resume then finishes
// it. Any other is destroyed here at once.
void Routines::Stop(detail::RoutineEntry* e) {
    if (e->finished) return;
    e->stopped = true;
    if (!e->running) Finish(e);
}

void Routines::Finish(detail::RoutineEntry* e) {
    if (e->finished) return;
    e->finished = true;
    // Destroying the outermost frame frees the sub-routines it awaits too. Locals' destructors may
    // call back into this system, so the entry is settled first.
    auto root = std::exchange(e->root, {});
    // Cleared before the destroy, so a destructor that calls back finds an entry with no frame
    // left to resume or free twice.
    e->leaf = {};
    if (root) root.destroy();
}

bool Routines::Due(detail::RoutineEntry* e) {
    using Kind = detail::RoutineWait::Kind;
    detail::RoutineWait& w = e->leaf.promise().wait;
    switch (w.kind) {
        case Kind::None:
            return true;
        case Kind::NextFrame:
            // A wait begun in frame 10 is due in frame 11, even if it began before that frame's
            // pass.
            return Time::frameCount > w.frame;
        case Kind::ScaledSeconds:
        case Kind::RealSeconds:
            // The frame in which the wait began is not counted, and a second poll in one frame
            // adds nothing. At 0.2 s per frame, a 0.5 s wait begun in frame 10 reaches 0.6 and
            // ends in frame 13; the extra 0.1 is not carried over.
            if (Time::frameCount <= w.frame) return false;
            w.elapsed += w.kind == Kind::ScaledSeconds ? Time::deltaTime : Time::unscaledDeltaTime;
            w.frame = Time::frameCount;
            return w.elapsed + kTimeEpsilon >= w.seconds;
        case Kind::Until:
        case Kind::While: {
            // Counted in passes and not frames: a condition awaited during Update can be met in
            // the same frame's pass, while one awaited inside a pass is polled from the next pass
            // on.
            if (pass_ <= w.pass) return false;
            bool holds = w.condition();
            return w.kind == Kind::Until ? holds : !holds;
        }
        case Kind::Other:
            // Entries are polled in starting order, so a waiter sees the end of an earlier routine
            // in the same pass and that of a later one in the next.
            return pass_ > w.pass && !IsRunning(w.other);
    }
    return true;
}

void Routines::RunRoutines() {
    // Routines started during the pass wait for the next one.
    std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The entry is held by unique_ptr, so this pointer survives routines_ growing during
        // Resume.
        detail::RoutineEntry* e = routines_[i].get();
        if (e->finished || e->stopped) continue;
        if (e->ownerKey) {
            Behaviour* b = e->owner.get();
            if (!b || !b->gameObject()->activeInHierarchy()) {
                Stop(e);
                continue;
            }
            // Skipped before Due, so its timed waits don't advance either.
            if (b->destroyPending()) continue;  // gone at the end of this frame
        }
        bool due = false;
        try {
            // Just the wait condition can throw here; exceptions from the body are caught by the
            // promise and logged in Resume.
            due = Due(e);
        } catch (...) {
            spdlog::error("routines: the wait condition of a routine on {} threw: {}; the routine is stopped",
                          OwnerName(e->owner.get()), Describe(std::current_exception()));
            Stop(e);
            continue;
        }
        if (due) Resume(e);
    }
}

// Matches by address, so work is dropped before a new component could be created at the same
// address and be taken for the owner.
void Routines::OnComponentDestroyed(Component* c) {
    for (std::size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i]->ownerKey == c) Stop(routines_[i].get());
    for (auto& inv : invokes_)
        if (inv->ownerKey == c) inv->cancelled = true;
}

// Stops routines but leaves delayed calls alone; RunInvokes doesn't check for activity either, so
// those go on while the object is inactive.
void Routines::OnObjectDeactivated(GameObject* go) {
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        detail::RoutineEntry* e = routines_[i].get();
        if (!e->ownerKey || e->finished) continue;
        Behaviour* b = e->owner.get();
        if (!b || b->gameObject() == go) Stop(e);
    }
}

// ---- delayed calls ----

InvokeHandle Routines::Schedule(Behaviour* owner, std::string operation, std::function<void()> fn, float delay,
                                float rate, bool repeating) {
    if (owner && !owner->IsAlive()) return {};
    // Written as a negation so NaN is refused too. A rate of zero would always be due and use up
    // the catch-up limit on each pass.
    if (repeating && !(rate > 0.0f)) {
        spdlog::error("routines: repeating call {} on {} has a repeat rate that is not above zero; it is called once",
                      operation.empty() ? "(function)" : operation, OwnerName(owner));
        repeating = false;
    }
    auto e = std::make_unique<detail::InvokeEntry>();
    e->id = ++nextId_;
    e->owner.Reset(owner);
    e->ownerKey = owner;
    e->operation = std::move(operation);
    e->fn = std::move(fn);
    e->delay = delay;
    e->rate = rate;
    e->repeating = repeating;
    // Keeps the current frame's deltaTime from being counted. A delay of 0 scheduled during Update
    // still fires in the same frame's AfterUpdate.
    e->frame = Time::frameCount;
    InvokeHandle h{e->id};
    invokes_.push_back(std::move(e));
    return h;
}

InvokeHandle Routines::Invoke(Behaviour* owner, const std::string& operation, float delaySeconds) {
    if (!owner) {
        spdlog::error("routines: delayed call {} has no behaviour to call it on; it is not scheduled", operation);
        return {};
    }
    // A null function marks a call by name. The name is looked up when the call is due, so a wrong
    // one is reported then and not here.
    return Schedule(owner, operation, nullptr, delaySeconds, 0.0f, false);
}

InvokeHandle Routines::InvokeRepeating(Behaviour* owner, const std::string& operation, float delaySeconds,
                                       float repeatRate) {
    if (!owner) {
        spdlog::error("routines: repeating call {} has no behaviour to call it on; it is not scheduled", operation);
        return {};
    }
    return Schedule(owner, operation, nullptr, delaySeconds, repeatRate, true);
}

InvokeHandle Routines::Invoke(Behaviour* owner, std::function<void()> fn, float delaySeconds) {
    if (!fn) return {};
    return Schedule(owner, {}, std::move(fn), delaySeconds, 0.0f, false);
}

InvokeHandle Routines::InvokeRepeating(Behaviour* owner, std::function<void()> fn, float delaySeconds,
                                       float repeatRate) {
    if (!fn) return {};
    return Schedule(owner, {}, std::move(fn), delaySeconds, repeatRate, true);
}

// Unlike StopAllCoroutines, a null owner matches here: it cancels the calls scheduled without a
// behaviour.
void Routines::CancelInvoke(Behaviour* owner) {
    for (auto& e : invokes_)
        if (e->ownerKey == owner) e->cancelled = true;
}

void Routines::CancelInvoke(Behaviour* owner, const std::string& operation) {
    // Calls made from a function have no name, so they are cancelled by handle or by owner.
    for (auto& e : invokes_)
        if (e->ownerKey == owner && !e->fn && e->operation == operation) e->cancelled = true;
}

void Routines::CancelInvoke(InvokeHandle h) {
    for (auto& e : invokes_)
        if (e->id == h.id) e->cancelled = true;
}

bool Routines::IsInvoking(Behaviour* owner) const {
    return std::any_of(invokes_.begin(), invokes_.end(),
                       [&](auto& e) { return !e->cancelled && e->ownerKey == owner; });
}

bool Routines::IsInvoking(Behaviour* owner, const std::string& operation) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](auto& e) {
        return !e->cancelled && e->ownerKey == owner && !e->fn && e->operation == operation;
    });
}

void Routines::Call(detail::InvokeEntry* e) {
    try {
        if (e->fn) {
            e->fn();
            return;
        }
        // Calls by name always have an owner, and RunInvokes has checked that it is alive, so b
        // can be dereferenced.
        Behaviour* b = e->owner.get();
        const reflect::TypeInfo* t = reflect::Registry::Get().TypeOf(*b);
        const reflect::OpInfo* op = t ? t->FindOp(e->operation, 0) : nullptr;
        if (!op) {
            // Nothing to call now or later: say so once and drop it.
            spdlog::error("routines: delayed call {}.{} on {} names no public operation; it is dropped",
                          t ? t->name : "(unreflected)", e->operation, OwnerName(b));
            e->cancelled = true;
            return;
        }
        // The operation expects the address of the type that declared it.
        const void* self = b;
        // Walks from the actual type towards its bases until it finds the one whose list holds
        // this very OpInfo. With multiple inheritance that base can lie at another address than b.
        // Without a cast function, b is passed as it is.
        for (const reflect::TypeInfo* d = t; d && self == b; d = d->base())
            for (auto& o : d->ops)
                if (&o == op && d->castFromComponent) self = d->castFromComponent(b);
        reflect::Context ctx;
        op->call(const_cast<void*>(self), {}, ctx);
        for (auto& err : ctx.errors)
            spdlog::warn("routines: delayed call {}.{} reported: {}; later calls go ahead", t->name, e->operation, err);
    } catch (...) {
        // The exception ends this one call; a repeating entry is not cancelled and fires again
        // after its next interval.
        spdlog::error("routines: delayed call {} on {} threw: {}; the call is abandoned",
                      e->operation.empty() ? "(function)" : e->operation, OwnerName(e->owner.get()),
                      Describe(std::current_exception()));
    }
}

void Routines::RunInvokes() {
    // Calls scheduled from inside a call wait for the next pass; the fixed count leaves them out.
    std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        detail::InvokeEntry* e = invokes_[i].get();
        if (e->cancelled) continue;
        if (e->ownerKey) {
            Behaviour* b = e->owner.get();
            if (!b) {
                e->cancelled = true;
                continue;
            }
            if (b->destroyPending()) continue;
        }
        if (Time::frameCount > e->frame) {
            e->elapsed += Time::deltaTime;
            e->frame = Time::frameCount;
        }
        for (int k = 0; !e->cancelled; ++k) {
            // The first call waits for delay, later ones for rate, and the remainder is kept. With
            // delay 1, rate 0.5 and 2.1 s elapsed, three calls run and 0.1 s stays for the next.
            double due = e->fired ? e->rate : e->delay;
            if (e->elapsed + kTimeEpsilon < due) break;
            // Reached after 64 calls in one pass: with delay and rate both 0.01, a 1 s frame makes
            // 64 calls and drops the remaining 0.36 s.
            if (k == kMaxCatchUp) {
                e->elapsed = 0.0;  // drop the backlog
                break;
            }
            e->elapsed -= due;
            e->fired = true;
            if (!e->repeating) e->cancelled = true;  // done: not "invoking" while it runs
            Call(e);
            // The call may have destroyed its owner, which must end the catch-up loop before Call
            // dereferences it again.
            if (e->ownerKey && !e->owner) e->cancelled = true;
        }
    }
}

void Routines::Run(Phase p) {
    if (p != Phase::AfterUpdate) return;
    // Raised first, so condition waits begun since the last pass can be polled in this one.
    ++pass_;
    RunRoutines();
    // Comes after the routines, so a call that a routine schedules with delay 0 still runs in this
    // pass.
    RunInvokes();
    Compact();
}

// Must not run while either list is being walked: it frees entries whose frames or functions may
// still be executing and shifts the indices. byId_ is cleared first, while the ids can still be
// read.
void Routines::Compact() {
    for (auto& e : routines_)
        if (e->finished) byId_.erase(e->id);
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& e) { return e->finished; }),
                    routines_.end());
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& e) { return e->cancelled; }),
                   invokes_.end());
}

// ---- behaviour-side helpers ----

namespace {
Routines* SystemOf(Behaviour* self, const char* what) {
    World* w = self ? self->world() : nullptr;
    if (!w) {
        spdlog::error("routines: {} on a behaviour that belongs to no world; nothing is started or stopped", what);
        return nullptr;
    }
    return &w->GetSystem<Routines>();
}
}  // namespace

// Without a world, the routine is dropped unrun and the handle reads as false.
RoutineHandle StartCoroutine(Behaviour* self, Routine routine) {
    Routines* s = SystemOf(self, "StartCoroutine");
    return s ? s->StartCoroutine(self, std::move(routine)) : RoutineHandle{};
}
void StopCoroutine(Behaviour* self, RoutineHandle h) {
    if (Routines* s = SystemOf(self, "StopCoroutine")) s->StopCoroutine(h);
}
void StopAllCoroutines(Behaviour* self) {
    if (Routines* s = SystemOf(self, "StopAllCoroutines")) s->StopAllCoroutines(self);
}
InvokeHandle Invoke(Behaviour* self, const std::string& operation, float delaySeconds) {
    Routines* s = SystemOf(self, "Invoke");
    return s ? s->Invoke(self, operation, delaySeconds) : InvokeHandle{};
}
InvokeHandle InvokeRepeating(Behaviour* self, const std::string& operation, float delaySeconds, float repeatRate) {
    Routines* s = SystemOf(self, "InvokeRepeating");
    return s ? s->InvokeRepeating(self, operation, delaySeconds, repeatRate) : InvokeHandle{};
}
InvokeHandle Invoke(Behaviour* self, std::function<void()> fn, float delaySeconds) {
    Routines* s = SystemOf(self, "Invoke");
    return s ? s->Invoke(self, std::move(fn), delaySeconds) : InvokeHandle{};
}
void CancelInvoke(Behaviour* self) {
    if (Routines* s = SystemOf(self, "CancelInvoke")) s->CancelInvoke(self);
}
void CancelInvoke(Behaviour* self, const std::string& operation) {
    if (Routines* s = SystemOf(self, "CancelInvoke")) s->CancelInvoke(self, operation);
}
bool IsInvoking(Behaviour* self) {
    // A query stays quiet: with no world or no Routines system, nothing can be scheduled, so the
    // answer is false and no error is logged.
    World* w = self ? self->world() : nullptr;
    Routines* s = w ? w->FindSystem<Routines>() : nullptr;
    return s && s->IsInvoking(self);
}
bool IsInvoking(Behaviour* self, const std::string& operation) {
    World* w = self ? self->world() : nullptr;
    Routines* s = w ? w->FindSystem<Routines>() : nullptr;
    return s && s->IsInvoking(self, operation);
}

}  // namespace engine
