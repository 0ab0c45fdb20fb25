#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

// A static multicast event: handlers run synchronously in the order they were added. A raise
// iterates a snapshot, so handlers may add or remove subscriptions while it runs; a handler whose
// owning object has been destroyed is skipped. Removing removes one matching subscription (the last).
template <class... A>
class Event {
public:
    using Fn = std::function<void(A...)>;

    template <class T>
    void Add(T* owner, void (T::*method)(A...)) {
        subs_.push_back(Sub{owner, Key(method), LifeOf(owner), [owner, method](A... a) { (owner->*method)(a...); }});
    }
    template <class T>
    void Remove(T* owner, void (T::*method)(A...)) {
        RemoveMatching(owner, Key(method));
    }
    // Free handlers, identified by an owner pointer and an optional tag.
    void Add(const void* owner, Fn fn, const std::string& tag = {}) {
        subs_.push_back(Sub{owner, tag, {}, std::move(fn)});
    }
    void Remove(const void* owner, const std::string& tag = {}) { RemoveMatching(owner, tag); }

    bool empty() const { return subs_.empty(); }
    explicit operator bool() const { return !subs_.empty(); }
    std::size_t count() const { return subs_.size(); }
    void Clear() { subs_.clear(); }

    void Raise(A... args) const {
        if (subs_.empty()) return;
        auto snapshot = subs_;
        for (auto& s : snapshot) {
            if (s.life && !s.life->alive) continue;
            s.fn(args...);
        }
    }
    void operator()(A... args) const { Raise(args...); }

private:
    struct Sub {
        const void* owner;
        std::string key;
        std::shared_ptr<LifeToken> life;
        Fn fn;
    };
    template <class M>
    static std::string Key(M method) {
        std::string k(sizeof(M), '\0');
        std::memcpy(k.data(), &method, sizeof(M));
        return k;
    }
    template <class T>
    static std::shared_ptr<LifeToken> LifeOf(T* owner) {
        if constexpr (std::is_base_of_v<Object, T>)
            return static_cast<const Object*>(owner)->Life();
        else
            return {};
    }
    void RemoveMatching(const void* owner, const std::string& key) {
        for (auto it = subs_.rbegin(); it != subs_.rend(); ++it)
            if (it->owner == owner && it->key == key) {
                subs_.erase(std::next(it).base());
                return;
            }
    }
    std::vector<Sub> subs_;
};

// A single-slot callback: assigning replaces any earlier target.
template <class... A>
class Callback {
public:
    using Fn = std::function<void(A...)>;
    template <class T>
    void Assign(T* owner, void (T::*method)(A...)) {
        life_.reset();
        if constexpr (std::is_base_of_v<Object, T>) life_ = static_cast<const Object*>(owner)->Life();
        fn_ = [owner, method](A... a) { (owner->*method)(a...); };
    }
    void Assign(Fn fn) {
        life_.reset();
        fn_ = std::move(fn);
    }
    void Clear() {
        fn_ = nullptr;
        life_.reset();
    }
    bool IsSet() const { return fn_ && (!life_ || life_->alive); }
    explicit operator bool() const { return IsSet(); }
    void Invoke(A... args) const {
        if (IsSet()) fn_(args...);
    }
    void operator()(A... args) const { Invoke(args...); }

private:
    Fn fn_;
    std::shared_ptr<LifeToken> life_;
};

}  // namespace engine
