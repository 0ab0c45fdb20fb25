#pragma once
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

namespace engine {

// A list of calls configured in scene data: each names a target object, optionally the component
// type on it, a public operation and its arguments. "GameObject" as the component means the object
// itself (SetActive).
class CallbackList {
public:
    struct Entry {
        Ref<GameObject> target;
        std::string component;  // empty: the first component that has the operation
        std::string operation;
        std::vector<reflect::Json> args;
    };

    void Add(Entry e) { entries_.push_back(std::move(e)); }
    void Clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }

    // Runs every call in order; a call whose target is gone is skipped and logged.
    void Invoke() const;

private:
    std::vector<Entry> entries_;
};

namespace reflect {
template <>
struct Codec<CallbackList> {
    static Json Write(const CallbackList& v);
    static bool Read(CallbackList& out, const Json& j, Context& ctx);
};
}  // namespace reflect

}  // namespace engine
