#include "game/boot/SceneInitializer.h"

#include "engine/reflect/Reflect.h"

void SceneInitializer::Awake() {
    if (envParent) envParent->SetActive(true);
}

void SceneInitializer::Start() {
    if (player) player->SetActive(true);
}

PETSHOP_REFLECT(SceneInitializer) {
    t.Field("envParent", &SceneInitializer::envParent).Required();
    t.Field("player", &SceneInitializer::player).Required();
}
