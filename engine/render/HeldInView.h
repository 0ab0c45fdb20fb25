#pragma once
#include "engine/core/Component.h"

namespace engine {

// Everything below this object (what the player carries at the hold point) is drawn after the
// world and in front of it, like the hands of a first-person view: a carried crate never sinks
// into the wall the player stands against. It still throws its shadow and gets no outline.
class HeldInView : public Behaviour {};

}  // namespace engine
