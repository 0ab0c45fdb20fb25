/*
 * Binds the new value into a copy of the call list and invokes that copy, so the authored entries
 * keep their empty arguments for the next change.
 */
#include "engine/ui/ValueCallbacks.h"

namespace engine::ui {

namespace {
// Mirrors how CallbackList picks its target component: the first one with the operation.
bool TakesTheValue(const CallbackList::Entry& e) {
    GameObject* go = e.target.get();
    if (!go) return false;
    if (e.component == "GameObject") return e.operation == "SetActive";
    // With no component named, want stays null and the type filter below is skipped.
    const reflect::TypeInfo* want = e.component.empty() ? nullptr : reflect::Registry::Get().Find(e.component);
    for (auto& c : go->components()) {
        if (!c->IsAlive()) continue;
        const reflect::TypeInfo* t = reflect::Registry::Get().TypeOf(*c);
        if (!t || (want && !t->IsA(want))) continue;
        // On one component, the form without parameters wins, so the call stays bare.
        if (t->FindOp(e.operation, 0)) return false;
        if (t->FindOp(e.operation, 1)) return true;
    }
    return false;
}
}  // namespace

void InvokeWithValue(const CallbackList& calls, const reflect::Json& value) {
    if (calls.empty()) return;
    CallbackList bound;
    for (CallbackList::Entry e : calls.entries()) {
        if (e.args.empty() && TakesTheValue(e)) e.args.push_back(value);
        bound.Add(std::move(e));
    }
    // Every entry is bound before the first call runs.
    bound.Invoke();
}

}  // namespace engine::ui
