#pragma once
#include "engine/core/Component.h"

namespace engine::ui {

// Clips drawing and pointer hits of everything below this object to its rectangle.
class RectMask2D : public Behaviour {};

}  // namespace engine::ui
