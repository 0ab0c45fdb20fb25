#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

namespace engine::render {

// Splits the sun's shadow casters into those that keep still, drawn once into a kept map, and
// those that move (walking customers, what the player carries), drawn into a second map whenever
// one of them moves; the lit pass takes the darker of the two. Redrawing only the movers keeps a
// busy shop's frame cheap on a software rasteriser, whose main thread pays for every triangle.
//
// A caster joins the kept map after standing still for a while; one that moved before waits
// longer each time, so a customer who stops at a shelf now and then does not keep throwing the
// kept map out. A kept caster that moves, changes or goes away has the kept map redrawn that same
// frame: what the map holds is compared with what is there, so it cannot show a stale shadow.
// Plain data, no GL: the renderer draws what the plan says.
class ShadowCache {
public:
    struct Caster {
        const void* owner;  // the renderer it comes from: a model's parts share one pose
        std::uint64_t mesh, version;
        glm::mat4 model;
    };
    struct Plan {
        bool redrawKept = false;    // draw casters[i] with kept[i] into the kept map
        bool redrawMoving = false;  // draw the rest into the moving map
        bool anyMoving = false;     // the moving map holds something (else the lit pass skips it)
    };

    // `view` stands for everything both maps depend on besides the casters (the sun's matrix).
    // kept[i] comes back true where casters[i] belongs to the kept map.
    Plan Update(const std::vector<Caster>& casters, std::uint64_t view, std::vector<char>& kept);
    // Forget what the maps hold (new GL objects): the next update redraws both.
    void Invalidate();

    // Frames a caster stands still before it joins the kept map, doubled each time it moves again
    // after joining, up to the longest; joiners within batchFrames of each other join together.
    int settleFrames = 90;
    int longestSettleFrames = 60 * 60;
    int batchFrames = 60;

private:
    struct Track {
        glm::mat4 pose{0.0f};
        std::uint64_t mesh = 0, version = 0;
        std::uint64_t seen = 0;  // the frame it was last looked at
        int still = 0;           // frames without moving or changing
        int settle = 0;             // frames it must stand still to join
        bool kept = false;
    };
    std::unordered_map<const void*, Track> tracks_;
    std::vector<Track*> scratch_;  // each caster's track, this frame
    std::uint64_t frame_ = 0, swept_ = 0;
    std::uint64_t keptKey_ = 0, movingKey_ = 0;
    bool valid_ = false;
};

}  // namespace engine::render
