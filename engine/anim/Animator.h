#pragma once
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"

namespace engine {

// An animation controller's parameters: named ints and bools that game code sets and motion
// components on the same object read to pick what to play. Unknown names read 0 / false.
class Animator : public Behaviour {
public:
    std::map<std::string, int> integers;
    std::map<std::string, bool> bools;

    void SetInteger(const std::string& name, int value) { integers[name] = value; }
    int GetInteger(const std::string& name) const {
        auto it = integers.find(name);
        return it == integers.end() ? 0 : it->second;
    }
    void SetBool(const std::string& name, bool value) { bools[name] = value; }
    bool GetBool(const std::string& name) const {
        auto it = bools.find(name);
        return it != bools.end() && it->second;
    }
};

}  // namespace engine

// Parameter tables print as JSON objects and read back from them.
template <class V>
struct engine::reflect::Codec<std::map<std::string, V>> {
    static Json Write(const std::map<std::string, V>& m) {
        Json j = Json::object();
        for (const auto& [k, v] : m) j[k] = Codec<V>::Write(v);
        return j;
    }
    static bool Read(std::map<std::string, V>& out, const Json& j, Context& ctx) {
        if (!j.is_object()) {
            ctx.Error("expected an object, got " + JsonTypeName(j));
            return false;
        }
        std::map<std::string, V> tmp;
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!Codec<V>::Read(tmp[it.key()], it.value(), ctx)) return false;
        out = std::move(tmp);
        return true;
    }
};
