#include "engine/render/ShadowCache.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace engine::render {

namespace {

std::uint64_t Scramble(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// One caster's mesh and pose as a number. Sets are summed from these, so the order the casters
// come in (nearest the camera first) does not matter.
std::uint64_t HashOf(const ShadowCache::Caster& c) {
    std::uint64_t words[8];
    static_assert(sizeof words == sizeof c.model);
    std::memcpy(words, &c.model, sizeof words);
    std::uint64_t h = Scramble(c.mesh ^ Scramble(c.version));
    for (std::uint64_t w : words) h = Scramble(h ^ w);
    return h;
}

std::uint64_t SetKey(std::uint64_t sum, std::size_t count, std::uint64_t view) {
    return Scramble(sum ^ Scramble(static_cast<std::uint64_t>(count) ^ Scramble(view)));
}

// Tracks of renderers gone this long are dropped.
constexpr std::uint64_t kForgetFrames = 600;

}  // namespace

void ShadowCache::Invalidate() { valid_ = false; }

ShadowCache::Plan ShadowCache::Update(const std::vector<Caster>& casters, std::uint64_t view, std::vector<char>& kept) {
    ++frame_;
    // The first frame keeps everything: most of a scene stands still, and what moves leaves the
    // kept map on the next frame.
    const bool start = tracks_.empty();
    scratch_.assign(casters.size(), nullptr);
    bool anyDue = false;
    std::uint64_t firstDue = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < casters.size(); ++i) {
        const Caster& c = casters[i];
        Track& t = tracks_[c.owner];
        scratch_[i] = &t;
        if (t.seen == frame_) continue;  // another part of the same renderer
        if (t.seen == 0) {
            t.settle = settleFrames;
            t.still = start ? settleFrames : 0;
        } else if (t.pose != c.model || t.mesh != c.mesh || t.version != c.version) {
            t.still = 0;
            if (t.kept) {
                t.kept = false;
                t.settle = std::min(std::max(t.settle, 1) * 2, std::max(longestSettleFrames, settleFrames));
            }
        } else if (t.still < std::numeric_limits<int>::max()) {
            ++t.still;
        }
        t.pose = c.model;
        t.mesh = c.mesh;
        t.version = c.version;
        t.seen = frame_;
        if (!t.kept && t.still >= t.settle) {
            anyDue = true;
            firstDue = std::min(firstDue, frame_ - static_cast<std::uint64_t>(t.still - t.settle));
        }
    }

    auto keptKey = [&] {
        std::uint64_t sum = 0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < casters.size(); ++i)
            if (scratch_[i]->kept) {
                sum += HashOf(casters[i]);
                ++n;
            }
        return SetKey(sum, n, view);
    };
    Plan plan;
    std::uint64_t key = keptKey();
    plan.redrawKept = !valid_ || key != keptKey_;
    // Joiners wait for a redraw that happens anyway, or a while, so they join in batches.
    if (anyDue && (start || plan.redrawKept || frame_ - firstDue >= static_cast<std::uint64_t>(batchFrames))) {
        for (Track* t : scratch_)
            if (!t->kept && t->still >= t->settle) t->kept = true;
        key = keptKey();
        plan.redrawKept = !valid_ || key != keptKey_;
    }
    keptKey_ = key;

    kept.assign(casters.size(), 0);
    std::uint64_t sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < casters.size(); ++i) {
        if (scratch_[i]->kept) {
            kept[i] = 1;
        } else {
            sum += HashOf(casters[i]);
            ++n;
        }
    }
    const std::uint64_t moving = SetKey(sum, n, view);
    plan.anyMoving = n > 0;
    plan.redrawMoving = !valid_ || moving != movingKey_;
    movingKey_ = moving;
    valid_ = true;

    if (frame_ - swept_ >= kForgetFrames) {
        swept_ = frame_;
        for (auto it = tracks_.begin(); it != tracks_.end();)
            it = frame_ - it->second.seen > kForgetFrames ? tracks_.erase(it) : std::next(it);
    }
    return plan;
}

}  // namespace engine::render
