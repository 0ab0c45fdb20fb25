#pragma once
#include "engine/core/Component.h"

// Scene marker; carries no state.
class EconomyManager : public engine::Behaviour {};
