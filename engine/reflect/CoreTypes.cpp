/*
 * Registers Behaviour in the type registry during static initialisation, with enabled as a
 * writable property that goes through SetEnabled and the two order values as read-only integers.
 */
#include "engine/reflect/Reflect.h"

namespace {
void FillBehaviour(engine::reflect::TypeBuilder<engine::Behaviour>& t) {
    using engine::Behaviour;
    t.Property("enabled", [](const Behaviour& b) { return b.enabled(); }, [](Behaviour& b, bool on) { b.SetEnabled(on); });
    t.Property("enableOrder", [](const Behaviour& b) { return static_cast<long long>(b.enableOrder()); });
    t.Property("startOrder", [](const Behaviour& b) { return static_cast<long long>(b.startOrder()); });
}
[[maybe_unused]] const bool g_behaviourRegistered = engine::reflect::RegisterType<engine::Behaviour>("Behaviour", &FillBehaviour);
}  // namespace
