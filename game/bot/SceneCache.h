#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

// The bot asks the same questions of the scene many times a look (which shelves, which crates, the
// day manager), and every type lookup of the world walks its thousands of objects, most of them
// switched-off interface. The answers are kept until the scene's structure moves on (an object
// created, destroyed, switched on or off or re-parented, a component added, switched or removed):
// until then a lookup could not answer differently.
//
// Single objects: the scene's one instance of a type, or the one object carrying a tag.
class SceneLookup {
public:
    explicit SceneLookup(const engine::World& world) : world_(world) {}

    // As World::FindObjectOfType<T>, for a type the scene holds at most one of: that one is kept,
    // switched on or off, for as long as it lives.
    template <class T>
    T* One(bool includeInactive = false) {
        Slot& s = SlotOf(TypeIndex<T>());
        const std::uint64_t now = engine::GameObject::structureVersion();
        engine::Component* c = s.ref.get();
        if (!(s.looked && s.version == now) && !(c && !c->destroyPending() && !c->gameObject()->destroyPending())) {
            c = world_.FindObjectOfType<T>(true);
            s.ref.Reset(c);
        }
        s.version = now;
        s.looked = true;
        if (!c || (!includeInactive && !c->gameObject()->activeInHierarchy())) return nullptr;
        return static_cast<T*>(c);
    }

    // As World::FindWithTag, for a tag one object carries.
    engine::GameObject* Tagged(const std::string& tag) {
        TagSlot* s = nullptr;
        for (TagSlot& t : tags_)
            if (t.tag == tag) s = &t;
        if (!s) s = &tags_.emplace_back(TagSlot{tag, {}, 0, false});
        const std::uint64_t now = engine::GameObject::structureVersion();
        if (s->looked && s->version == now && (!s->ref || s->ref->tag == tag)) return s->ref.get();
        s->version = now;
        s->looked = true;
        if (engine::GameObject* go = s->ref.get(); Live(go) && go->tag == tag) return go;
        engine::GameObject* found = world_.FindWithTag(tag);
        s->ref.Reset(found);
        return found;
    }

protected:
    static bool Live(const engine::GameObject* go) { return go && !go->destroyPending() && go->activeInHierarchy(); }
    const engine::World& world_;

private:
    struct Slot {
        engine::Ref<engine::Component> ref;
        std::uint64_t version = 0;
        bool looked = false;
    };
    struct TagSlot {
        std::string tag;
        engine::Ref<engine::GameObject> ref;
        std::uint64_t version = 0;
        bool looked = false;
    };
    static std::size_t NextTypeIndex() {
        static std::size_t next = 0;
        return next++;
    }
    template <class T>
    static std::size_t TypeIndex() {
        static const std::size_t index = NextTypeIndex();
        return index;
    }
    Slot& SlotOf(std::size_t index) {
        if (slots_.size() <= index) slots_.resize(index + 1);
        return slots_[index];
    }
    std::vector<Slot> slots_;
    std::vector<TagSlot> tags_;
};

// Every live, active instance of each of Ts, in the world's order (as World::FindObjectsOfType).
//
// Components are attached while an object is built, never later (templates, clones and scenes
// build whole objects at once), so every instance there is comes with an object created since
// the last look: those are read from the end of the world's list, which keeps creation order.
// Each type then keeps every instance it has seen, switched on or not, and a lookup picks the live
// and active ones from those few instead of walking the scene. Every half minute the whole scene is
// read again all the same, should anything have come another way.
template <class... Ts>
class SceneCache : public SceneLookup {
public:
    explicit SceneCache(const engine::World& world) : SceneLookup(world) {}

    template <class T>
    const std::vector<T*>& All() {
        constexpr std::size_t I = IndexOf<T>();
        const std::uint64_t now = engine::GameObject::structureVersion();
        Kind<T>& k = std::get<I>(kinds_);
        if (k.looked && k.version == now) return k.live;
        TakeNewObjects();
        k.live.clear();
        std::size_t kept = 0;
        for (engine::Ref<T>& ref : k.seen) {
            T* t = ref.get();
            if (!t) continue;
            if (!t->destroyPending() && Live(t->gameObject())) k.live.push_back(t);
            k.seen[kept++] = std::move(ref);
        }
        k.seen.resize(kept);
        k.version = now;
        k.looked = true;
        return k.live;
    }

    // How many times the whole scene has been read.
    std::size_t fullReads() const { return fullReads_; }

    // Seconds of unscaled time between two reads of the whole scene.
    static constexpr float kFullReadEvery = 30.0f;

private:
    template <class T>
    struct Kind {
        std::vector<engine::Ref<T>> seen;  // creation order
        std::vector<T*> live;
        std::uint64_t version = 0;
        bool looked = false;
    };
    static constexpr std::size_t kKinds = sizeof...(Ts);
    static_assert(kKinds <= 32, "one bit a type");
    using Mask = std::uint32_t;

    template <class T, std::size_t I = 0>
    static constexpr std::size_t IndexOf() {
        static_assert(I < kKinds, "not a type this cache keeps");
        if constexpr (std::is_same_v<T, std::tuple_element_t<I, std::tuple<Ts...>>>) return I;
        else return IndexOf<T, I + 1>();
    }
    template <std::size_t... I>
    static Mask MaskOf(engine::Component* c, std::index_sequence<I...>) {
        return ((engine::FastCast<Ts>(c) ? Mask{1} << I : Mask{0}) | ... | Mask{0});
    }
    template <std::size_t... I>
    void Collect(engine::Component* c, Mask m, std::index_sequence<I...>) {
        ((m & (Mask{1} << I) ? void(std::get<I>(kinds_).seen.emplace_back(engine::FastCast<Ts>(c))) : void()), ...);
    }
    // Which of Ts a component's dynamic type is: worked out once per type (most components are
    // none of them), then found by the type's address in an open-addressed table.
    Mask KindsOf(engine::Component* c) {
        const std::type_info* ti = &typeid(*c);
        if (table_.empty()) table_.resize(256);
        const std::size_t n = table_.size();
        for (std::size_t i = Hash(ti, n);; i = (i + 1) % n) {
            if (table_[i].first == ti) return table_[i].second;
            if (table_[i].first) continue;
            const Mask m = MaskOf(c, std::index_sequence_for<Ts...>{});
            table_[i] = {ti, m};
            if (++tableCount_ * 2 > n) Grow();
            return m;
        }
    }
    static std::size_t Hash(const std::type_info* ti, std::size_t n) { return (reinterpret_cast<std::uintptr_t>(ti) >> 4) % n; }
    void Grow() {
        std::vector<std::pair<const std::type_info*, Mask>> old(table_.size() * 2);
        old.swap(table_);
        const std::size_t n = table_.size();
        for (const auto& e : old)
            if (e.first) {
                std::size_t i = Hash(e.first, n);
                while (table_[i].first) i = (i + 1) % n;
                table_[i] = e;
            }
    }
    void Take(const engine::GameObject& go) {
        for (const auto& c : go.components())
            if (!c->destroyPending())
                if (const Mask m = KindsOf(c.get())) Collect(c.get(), m, std::index_sequence_for<Ts...>{});
    }
    void TakeNewObjects() {
        const auto& objects = world_.objects();
        if (!read_ || engine::Time::unscaledTime - readAt_ >= kFullReadEvery || engine::Time::unscaledTime < readAt_) {
            std::apply([](auto&... k) { ((k.seen.clear(), k.looked = false), ...); }, kinds_);
            for (const auto& go : objects)
                if (!go->destroyPending()) Take(*go);
            read_ = true;
            readAt_ = engine::Time::unscaledTime;
            ++fullReads_;
        } else {
            // New objects are appended, and ids rise with creation.
            std::size_t first = objects.size();
            while (first > 0 && objects[first - 1]->InstanceId() > newest_) --first;
            for (std::size_t i = first; i < objects.size(); ++i)
                if (!objects[i]->destroyPending()) Take(*objects[i]);
        }
        if (!objects.empty()) newest_ = std::max(newest_, objects.back()->InstanceId());
    }

    std::tuple<Kind<Ts>...> kinds_;
    std::vector<std::pair<const std::type_info*, Mask>> table_;
    std::size_t tableCount_ = 0;
    std::uint64_t newest_ = 0;  // the id of the newest object read
    bool read_ = false;
    float readAt_ = 0.0f;
    std::size_t fullReads_ = 0;
};
