#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace engine {

namespace cast_detail {

struct BusyTag {};
inline const std::type_info* Busy() { return &typeid(BusyTag); }
inline constexpr std::ptrdiff_t kNoCast = PTRDIFF_MIN;

// What a cast to To gives for each dynamic type seen, as the pointer adjustment (kNoCast: none).
// Open addressing; a slot is claimed once and never changes, so readers need no lock.
template <class To>
struct Table {
    static constexpr std::size_t kSlots = 128;
    static inline std::atomic<const std::type_info*> keys[kSlots]{};
    static inline std::atomic<std::ptrdiff_t> offsets[kSlots]{};
};

}  // namespace cast_detail

// dynamic_cast with its answer remembered per dynamic type: the frame asks for components by type
// thousands of times, and libstdc++'s dynamic_cast compares type names with strcmp on every miss.
// The adjustment from an object to its To part depends only on the object's dynamic type.
template <class To, class From>
inline To* FastCast(From* p) {
    static_assert(std::is_polymorphic_v<From> && std::is_class_v<To>);
    using ToBare = std::remove_cv_t<To>;
    using FromBare = std::remove_cv_t<From>;
    if (!p) return nullptr;
    if constexpr (std::is_base_of_v<ToBare, FromBare>) {
        return p;
    } else {
        using T = cast_detail::Table<ToBare>;
        FromBare* q = const_cast<FromBare*>(p);
        const std::type_info* ti = &typeid(*q);
        const std::size_t h = (reinterpret_cast<std::uintptr_t>(ti) >> 4) % T::kSlots;
        for (std::size_t i = 0; i < T::kSlots; ++i) {
            const std::size_t s = (h + i) % T::kSlots;
            const std::type_info* k = T::keys[s].load(std::memory_order_acquire);
            if (k == ti) {
                const std::ptrdiff_t off = T::offsets[s].load(std::memory_order_relaxed);
                if (off == cast_detail::kNoCast) return nullptr;
                return reinterpret_cast<ToBare*>(reinterpret_cast<char*>(q) + off);
            }
            if (k) continue;  // another type, or one being filed by another thread
            ToBare* r = dynamic_cast<ToBare*>(q);
            const std::ptrdiff_t off = r ? reinterpret_cast<char*>(r) - reinterpret_cast<char*>(q) : cast_detail::kNoCast;
            const std::type_info* expected = nullptr;
            if (T::keys[s].compare_exchange_strong(expected, cast_detail::Busy(), std::memory_order_acq_rel)) {
                T::offsets[s].store(off, std::memory_order_relaxed);
                T::keys[s].store(ti, std::memory_order_release);
            }
            return r;
        }
        return dynamic_cast<ToBare*>(q);  // the table is full
    }
}

}  // namespace engine
