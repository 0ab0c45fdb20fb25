#pragma once
#include "engine/events/CallbackList.h"
#include "engine/reflect/Reflect.h"

namespace engine::ui {

// Runs a control's authored change calls: a call written without arguments whose operation takes one
// parameter receives the new value (a slider's float, a toggle's bool, a field's text); calls with
// arguments run as written.
void InvokeWithValue(const CallbackList& calls, const reflect::Json& value);

}  // namespace engine::ui
