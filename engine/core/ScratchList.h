#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

// A list for one level of a walk that may call back into itself (a node's children, a handler that
// sends again): taken from a pool kept per level and given back on leaving, so a walk repeated every
// frame allocates nothing once the pool has grown. Empty when taken; one pool per element type.
template <class T>
class ScratchList {
public:
    ScratchList() {
        auto& pool = Pool();
        if (pool.size() <= Depth()) pool.resize(Depth() + 1);
        items = std::move(pool[Depth()]);
        items.clear();
        ++Depth();
    }
    ~ScratchList() {
        --Depth();
        Pool()[Depth()] = std::move(items);
    }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;

    std::vector<T> items;

private:
    static std::vector<std::vector<T>>& Pool() {
        static thread_local std::vector<std::vector<T>> pool;
        return pool;
    }
    static std::size_t& Depth() {
        static thread_local std::size_t depth = 0;
        return depth;
    }
};

}  // namespace engine
