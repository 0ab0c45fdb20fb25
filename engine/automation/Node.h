#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/automation/Format.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine::automation {

// Why a target could not be read. Syntax and Unknown are mistakes in the script; Missing is the game
// not (yet) having it, which `until` waits out and `expect` reports as a failure.
struct DriverError {
    enum Kind { Syntax, Unknown, Missing } kind;
    std::string msg;
};

[[noreturn]] inline void Throw(DriverError::Kind k, std::string msg) { throw DriverError{k, std::move(msg)}; }

inline std::string Join(const std::vector<std::string>& v, const char* sep = "; ") {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
    return s;
}

// A scene object or component as the protocol addresses it, or a value read from one.
struct Node {
    enum class Kind { Value, Object, Component } kind = Kind::Value;
    Json value;
    GameObject* object = nullptr;
    Component* component = nullptr;
    std::string desc;  // the target text that led here, for messages
    // How to assign what this node reads: the assignable it came from, that one's value, and the
    // path from there down to this node (a sub-path is written back as a whole).
    std::function<void(const Json&)> assign;
    Json base;
    std::vector<std::string> sub;
    std::string readOnly;  // why it cannot be assigned, when assign is empty
};

}  // namespace engine::automation
