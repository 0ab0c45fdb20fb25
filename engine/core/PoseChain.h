#pragma once
#include <cstddef>
#include <cstring>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Transform.h"

namespace engine {

// The local poses from an object up to its root, as last taken. A world pose is worked out from
// these alone, so while they all read the same, whatever was derived from it still holds and need
// not be worked out again (cheaper than composing the chain).
class PoseChain {
public:
    bool Matches(const Transform* t) const {
        if (links_.empty()) return false;
        std::size_t i = 0;
        for (; t; t = t->parent(), ++i) {
            if (i == links_.size()) return false;
            const Link& l = links_[i];
            if (l.t != t || !SameBits(l.position, t->localPosition) || !SameBits(l.rotation, t->localRotation) ||
                !SameBits(l.scale, t->localScale))
                return false;
        }
        return i == links_.size();
    }
    void Take(const Transform* t) {
        links_.clear();
        for (; t; t = t->parent()) links_.push_back({t, t->localPosition, t->localRotation, t->localScale});
    }
    // Not taken: the next Matches fails.
    void Clear() { links_.clear(); }

private:
    // Compared as stored: the same bits give the same pose, and this is several times cheaper
    // than comparing number by number (it walks every collider's chain every physics step).
    template <class T>
    static bool SameBits(const T& a, const T& b) {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }
    struct Link {
        const Transform* t;
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 scale;
    };
    std::vector<Link> links_;
};

}  // namespace engine
