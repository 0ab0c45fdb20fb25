/*
 * Numbers objects from 1 and clears their shared life token on destruction.
 */
#include "engine/core/Object.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::uint64_t> g_nextId{1};
}

Object::Object() : life_(std::make_shared<LifeToken>()), id_(g_nextId++) {}

Object::~Object() { life_->alive = false; }

}  // namespace engine
