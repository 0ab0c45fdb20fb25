/*
 * Handlers for the commands that act as the player: keys, stick, drag, aiming, looking,
 * teleporting, touching, tapping and clicking. Most check their arguments, pass them to the
 * matching DriverHost hook and turn its result into a reply, or answer "not available yet" when
 * the hook is unset. Key and stick fall back to VirtualInput instead, and click works on the scene
 * directly, through a UI button or a reflected Click operation. Script mistakes are thrown as
 * DriverError, which the driver turns into an error reply.
 */
#include <cmath>
#include <set>

#include "engine/automation/Commands.h"
#include "engine/input/InputSettings.h"
#include "engine/input/InputSystem.h"
#include "engine/input/VirtualButton.h"
#include "engine/input/VirtualInput.h"
#include "engine/ui/Button.h"

namespace engine::automation {

using reflect::TypeInfo;

namespace {

// The virtual keys and buttons something can press: the default bindings, the player's own, and the
// on-screen controls that exist now. The layer itself takes any name, so a misspelt one would
// silently press nothing.
std::set<std::string> KnownKeys(const World* world) {
    // A set drops names bound in several places and keeps the list in the error message sorted.
    std::set<std::string> names(InputSystem::MenuButtons().begin(), InputSystem::MenuButtons().end());
    for (const auto& [name, physical] : InputSettings::Defaults().buttons) names.insert(name);
    if (world) {
        if (const auto* input = world->FindSystem<InputSystem>())
            for (const auto& [name, physical] : input->settings().buttons) names.insert(name);
        for (const VirtualButton* b : world->FindObjectsOfType<VirtualButton>(true)) names.insert(b->buttonName);
    }
    return names;
}

Reply Key(Session& s, const Args& a) {
    // The numbers are the action codes DriverHost::key expects; -1 marks an unknown word.
    int action = a[1] == "press" ? 0 : a[1] == "release" ? 1 : a[1] == "tap" ? 2 : -1;
    if (action < 0) Throw(DriverError::Syntax, "key: expected press, release or tap, got '" + a[1] + "'");
    std::string name = a[2];
    // A quoted JSON string is decoded, so a name can hold spaces. A bare word that is not JSON
    // stays as written, and so does 1, which parses as a number rather than a string.
    if (auto j = ParseJson(name); j && j->is_string()) name = j->get<std::string>();
    if (name.empty()) Throw(DriverError::Syntax, "key: empty key name");
    // A binding waiting for its input takes physical names ("T", "Pad x"); the host hands them over.
    const InputSystem* input = s.host.world ? s.host.world->FindSystem<InputSystem>() : nullptr;
    const bool capturing = input && input->capturing();
    // While a binding is being captured any name passes, since physical names need not be in the
    // known set.
    if (std::set<std::string> known = KnownKeys(s.host.world); !capturing && !known.count(name)) {
        std::vector<std::string> list(known.begin(), known.end());
        Throw(DriverError::Unknown, "key: unknown key or button '" + Shown(name) + "' (known: " + Join(list, ", ") + ")");
    }
    // The host's hook takes precedence; the virtual layer is used only without one.
    if (s.host.key) {
        std::string err;
        return HostResult("key", s.host.key(name, action, err), err);
    }
    if (action == 0) VirtualInput::SetButtonDown(name);
    else if (action == 1) VirtualInput::SetButtonUp(name);
    else VirtualInput::TapButton(name);
    return Ok();
}

Reply Stick(Session& s, const Args& a) {
    float h = Number("stick", a[1], "H"), v = Number("stick", a[2], "V");
    // Both ends are allowed. Checking before the hook gives the host and the virtual axes the same
    // range.
    if (std::abs(h) > 1.0f || std::abs(v) > 1.0f) Throw(DriverError::Syntax, "stick: axes go from -1 to 1");
    if (s.host.stick) {
        std::string err;
        return HostResult("stick", s.host.stick(h, v, err), err);
    }
    VirtualInput::SetAxis("Horizontal", h);
    VirtualInput::SetAxis("Vertical", v);
    return Ok();
}

Reply Drag(Session& s, const Args& a) {
    float dx = Number("drag", a[1], "DX"), dy = Number("drag", a[2], "DY");
    // The numbers are parsed before the hook is looked at, so a malformed one is reported as a
    // syntax error even where drag is unavailable.
    if (!s.host.drag) return NotAvailable("drag");
    std::string err;
    return HostResult("drag", s.host.drag(dx, dy, err), err);
}

Reply Aim(Session& s, const Args& a) {
    // The target is resolved before the hook check, so a bad target is reported first.
    GameObject* go = s.targets.ObjectOf("aim", a[1]);
    if (!s.host.aim) return NotAvailable("aim");
    std::string err;
    return HostResult("aim", s.host.aim(go, err), err);
}

Reply Look(Session& s, const Args& a) {
    float yaw = Number("look", a[1], "YAW"), pitch = Number("look", a[2], "PITCH");
    if (!s.host.look) return NotAvailable("look");
    std::string err;
    return HostResult("look", s.host.look(yaw, pitch, err), err);
}

Reply Teleport(Session& s, const Args& a) {
    // Braces evaluate left to right, so with several bad coordinates the error names the first.
    glm::vec3 p{Number("teleport", a[1], "X"), Number("teleport", a[2], "Y"), Number("teleport", a[3], "Z")};
    if (!s.host.teleport) return NotAvailable("teleport");
    std::string err;
    return HostResult("teleport", s.host.teleport(p, err), err);
}

Reply Touch(Session& s, const Args& a) {
    glm::vec2 p{Number("touch", a[1], "X"), Number("touch", a[2], "Y")};
    // Points on the edges, 0 and 1, are accepted.
    if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) Throw(DriverError::Syntax, "touch: X and Y are viewport points from 0 to 1");
    if (!s.host.touch) return NotAvailable("touch");
    std::string err;
    return HostResult("touch", s.host.touch(p, err), err);
}

Reply Tap(Session& s, const Args& a) {
    GameObject* go = s.targets.ObjectOf("tap", a[1]);
    if (!s.host.tap) return NotAvailable("tap");
    std::string err;
    return HostResult("tap", s.host.tap(go, err), err);
}

// The button's own view of whether it takes clicks (its IsInteractable, else its interactable field).
bool Interactable(Session& s, Component* c, const TypeInfo* t) {
    // An IsInteractable operation without arguments decides alone, and the field is read only when
    // there is none. A component with neither counts as interactable.
    if (Types::FoundOp f = Types::FindOp(t, "IsInteractable", 0); f.op) {
        TargetContext ctx(s.targets);
        Json r = f.op->call(const_cast<void*>(Types::AddressAs(f.owner, t, c)), {}, ctx);
        // A result that is not a boolean means no here, whereas a non-boolean field below means
        // yes.
        return r.is_boolean() && r.get<bool>();
    }
    if (Types::FoundField f = Types::FindField(t, "interactable"); f.field) {
        Json r = f.field->get(Types::AddressAs(f.owner, t, c));
        return !r.is_boolean() || r.get<bool>();
    }
    return true;
}

Reply Click(Session& s, const Args& a) {
    Node n = s.targets.Resolve(s.targets.Parse(a[1]));
    if (n.kind == Node::Kind::Value) Throw(DriverError::Unknown, "click: " + a[1] + " is a value, not a UI object");
    // Values were rejected above, so whatever is not an object must be a component.
    GameObject* go = n.kind == Node::Kind::Object ? n.object : n.component->gameObject();
    const std::string where = "click " + a[1] + ": ";
    // The UI button: the component named, else the object's.
    ui::Button* button = n.kind == Node::Kind::Component ? dynamic_cast<ui::Button*>(n.component) : nullptr;
    // A named component that is not a ui::Button still leads to the object's ui::Button, which
    // then wins over a Click operation on the named component.
    if (!button) button = go->GetComponent<ui::Button>();
    if (button) {
        if (!go->activeInHierarchy()) return Err(where + "'" + go->name + "' is not active");
        if (!button->IsInteractable()) return Err(where + "the button on '" + go->name + "' is not interactable");
        button->Click();
        return Ok();
    }
    // Else any reflected component with a Click operation (a game's own clickable).
    Component* clickable = nullptr;
    const TypeInfo* ct = nullptr;
    // Remembers the component together with its type, since the checks and the call further down
    // need both.
    auto pick = [&](Component* c) {
        const TypeInfo* t = s.types.Of(c);
        if (!Types::FindOp(t, "Click", 0).op) return false;
        clickable = c;
        ct = t;
        return true;
    };
    // The named component is tried first; if it has no Click operation, the first component on its
    // object that has one is used.
    if (!(n.kind == Node::Kind::Component && pick(n.component)))
        for (Component* c : go->GetComponents<Component>())
            if (pick(c)) break;
    if (!clickable) return Err(where + "'" + go->name + "' has no button");
    if (!go->activeInHierarchy()) return Err(where + "'" + go->name + "' is not active");
    // Only a Behaviour has an enabled state, so other components skip this check.
    if (auto* b = dynamic_cast<Behaviour*>(clickable); b && !b->enabled())
        return Err(where + "the button on '" + go->name + "' is disabled");
    if (!Interactable(s, clickable, ct)) return Err(where + "the button on '" + go->name + "' is not interactable");
    TargetContext ctx(s.targets);
    // pick accepted this type only because the same lookup succeeded, so f.op is not null here.
    Types::FoundOp f = Types::FindOp(ct, "Click", 0);
    f.op->call(const_cast<void*>(Types::AddressAs(f.owner, ct, clickable)), {}, ctx);
    // The context collects errors during the call, so they can be read only afterwards.
    if (!ctx.errors.empty()) return Err(where + Join(ctx.errors));
    return Ok();
}

// Minimum and maximum are equal in every row, and RunCommand checks them first, which is why
// handlers index a[1] to a[3] without testing the size. "touch 0.5" has one argument where two are
// needed and never reaches Touch.
const Command kCommands[] = {
    {"key", "key press|release|tap NAME", 2, 2, Key},
    {"stick", "stick H V", 2, 2, Stick},
    {"drag", "drag DX DY", 2, 2, Drag},
    {"aim", "aim TARGET", 1, 1, Aim},
    {"look", "look YAW PITCH", 2, 2, Look},
    {"teleport", "teleport X Y Z", 3, 3, Teleport},
    {"touch", "touch X Y", 2, 2, Touch},
    {"tap", "tap TARGET", 1, 1, Tap},
    {"click", "click TARGET", 1, 1, Click},
};

}  // namespace

// The span views a static array, so row pointers taken from it stay valid while the program runs.
std::span<const Command> InputCommands() { return kCommands; }

}  // namespace engine::automation
