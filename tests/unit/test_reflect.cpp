// What a component's fields print (the automation driver's "get", a clone's copy) reads back in as
// content: a field that writes a value it then refuses cannot be authored, copied or set by scripts.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"

namespace {

using engine::reflect::Registry;

TEST(ReflectionTest, EveryWritableComponentFieldReadsBackWhatItWrites) {
    engine::World world;
    engine::World::SetCurrent(&world);
    int checked = 0;
    for (const engine::reflect::TypeInfo* type : Registry::Get().All()) {
        if (!type->create) continue;
        // Switched off, as a scene's objects are while their fields are set.
        engine::GameObject* holder = world.CreateObject(type->name);
        holder->SetActive(false);
        engine::Component* component = holder->Attach(type->create());
        for (const engine::reflect::TypeInfo* d = type; d; d = d->base()) {
            void* self = d->castFromComponent ? const_cast<void*>(d->castFromComponent(component)) : nullptr;
            if (!self) continue;
            for (const engine::reflect::FieldInfo& f : d->fields) {
                if (!f.set) continue;
                SCOPED_TRACE(type->name + "." + f.name);
                const engine::reflect::Json written = f.get(self);
                engine::reflect::Context ctx;
                EXPECT_TRUE(f.set(self, written, ctx)) << written.dump();
                EXPECT_TRUE(ctx.errors.empty()) << (ctx.errors.empty() ? "" : ctx.errors.front());
                EXPECT_EQ(f.get(self), written);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);  // the game's and the engine's components are all registered
    engine::World::SetCurrent(nullptr);
}

}  // namespace
