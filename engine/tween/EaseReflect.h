#pragma once
// Lets a component keep an Ease or LoopType field in scene data, by the enumerator's name.
#include <utility>
#include <vector>

#include "engine/reflect/Reflect.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

template <>
struct engine::reflect::EnumTraits<engine::tween::Ease> {
    static const std::vector<std::pair<int, const char*>>& Names() {
        static const std::vector<std::pair<int, const char*>> names = [] {
            std::vector<std::pair<int, const char*>> v;
            for (int i = 0; i < engine::tween::kEaseCount; ++i)
                v.emplace_back(i, engine::tween::EaseName(static_cast<engine::tween::Ease>(i)));
            return v;
        }();
        return names;
    }
};

PETSHOP_ENUM(engine::tween::LoopType, {0, "Restart"}, {1, "Yoyo"}, {2, "Incremental"});
