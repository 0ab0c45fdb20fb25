#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Transform.h"

namespace engine {

// The transforms from an object up to its root with their pose versions, as last taken. A world
// pose is worked out from these local poses alone, so while none of them changed, whatever was
// derived from it still holds and need not be worked out again.
class PoseChain {
public:
    bool Matches(const Transform* t) const {
        if (links_.empty()) return false;
        std::size_t i = 0;
        for (; t; t = t->parent(), ++i) {
            if (i == links_.size()) return false;
            const Link& l = links_[i];
            if (l.t != t || l.version != t->poseVersion()) return false;
        }
        return i == links_.size();
    }
    void Take(const Transform* t) {
        links_.clear();
        for (; t; t = t->parent()) links_.push_back({t, t->poseVersion()});
    }
    // Not taken: the next Matches fails.
    void Clear() { links_.clear(); }

private:
    // A pose's version changes with every write and is never reused, so the same transform at the
    // same version has the same pose.
    struct Link {
        const Transform* t;
        std::uint64_t version;
    };
    std::vector<Link> links_;
};

}  // namespace engine
