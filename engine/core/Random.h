#pragma once
#include <cstdint>
#include <random>

namespace engine {

// Seeded random source. Integer ranges exclude the upper bound; float ranges include both bounds.
class Random {
public:
    explicit Random(std::uint32_t seed = 1) : gen_(seed) {}
    void Seed(std::uint32_t seed) { gen_.seed(seed); }

    int Range(int minInclusive, int maxExclusive) {
        if (maxExclusive <= minInclusive) return minInclusive;
        auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
        return static_cast<int>(minInclusive + static_cast<std::int64_t>(Next64() % span));
    }
    float Range(float minInclusive, float maxInclusive) {
        if (maxInclusive < minInclusive) std::swap(minInclusive, maxInclusive);
        return minInclusive + (maxInclusive - minInclusive) * Value();
    }
    // 0..1, both included.
    float Value() { return static_cast<float>(gen_() & 0xFFFFFF) / static_cast<float>(0xFFFFFF); }

    // The process-wide source the game draws from (seeded by --seed).
    static Random& Global() {
        static Random r(1);
        return r;
    }

private:
    std::uint64_t Next64() { return (static_cast<std::uint64_t>(gen_()) << 32) | gen_(); }
    std::mt19937 gen_;
};

}  // namespace engine
