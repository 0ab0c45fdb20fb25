#pragma once
#include <functional>
#include <vector>

#include "engine/automation/Node.h"
#include "engine/automation/Types.h"

namespace engine::automation {

// The player's body and camera as the host names them; either may be missing.
struct Rig {
    std::function<GameObject*()> player, camera;

    GameObject* Player() const { return player ? player() : nullptr; }
    GameObject* Camera() const { return camera ? camera() : nullptr; }
    bool Has(const GameObject* go) const { return go && (go == Player() || go == Camera()); }
    // Degrees: the body's yaw in 0..360, the camera's pitch in -180..180 (positive looks down).
    float Yaw() const;
    float Pitch() const;
};

// Prints objects and components as the protocol shows them. While a printer lives it is the
// registry's printer too, so a reference inside a field prints as the thing itself does.
//
// Everything printed during a command is remembered with what it printed as: a reference read from a
// field arrives as its printed form, and this turns it back into the live thing (to walk on, click,
// or assign back). Clear() forgets them between commands.
class Printer {
public:
    struct Capture {
        Json json;
        const GameObject* object = nullptr;
        const Component* component = nullptr;
    };

    Printer(Types& types, const Rig& rig);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    Json PrintObject(const GameObject* go);
    Json PrintComponent(const Component* c);
    static Json PrintStatics(const reflect::TypeInfo* t);
    Json ValueOf(const Node& n);

    const Capture* Find(const Json& j) const;
    // A value that is a printed reference becomes the live thing again (keeping how to assign it).
    void Relive(Node& n) const;
    void Clear() { captures_.clear(); }

private:
    struct Guard;
    bool TooDeep(const void* p) const;

    Types& types_;
    const Rig& rig_;
    std::vector<Capture> captures_;
    std::vector<const void*> printing_;  // objects and components being printed, outermost first
    std::function<Json(const GameObject*)> oldPrintObject_;
    std::function<Json(const Component*)> oldPrintComponent_;
};

}  // namespace engine::automation
