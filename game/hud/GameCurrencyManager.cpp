/*
 * The first instance to wake takes the shared slot and outlives scene changes; a later one returns
 * without touching either.
 */
#include "game/hud/GameCurrencyManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"

void GameCurrencyManager::Awake() {
    if (instance) return;
    instance = this;
    if (world()) world()->DontDestroyOnLoad(gameObject());
}

PETSHOP_REFLECT(GameCurrencyManager) { t.Static("instance", &GameCurrencyManager::instance); }
