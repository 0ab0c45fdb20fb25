/*
 * Fills a loading bar over time, then loads the next scene in a coroutine. The bar is a timer, not
 * a measure of the load, which begins only once the bar is full.
 */
#include "game/boot/SplashScreen.h"

#include <fmt/format.h>

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/SceneManager.h"

void SplashScreen::Start() {
    engine::Application::targetFrameRate = 60;
    engine::Screen::sleepTimeout = engine::SleepTimeout::NeverSleep;
    startLoading = true;
}

void SplashScreen::Update() {
    if (!startLoading) return;
    // Scaled by frame time, so the pace doesn't depend on frame rate: at speed 50, a 0.02 s frame
    // adds 1.
    loadingProgress += fillSpeed * engine::Time::deltaTime;
    // The label shows the unclamped fill; the bar clamps it to its maximum.
    if (text_loading) text_loading->text = fmt::format("{:.1f}%", loadingProgress);
    // The slider's maximum decides when the fill is done, so without a slider no load starts.
    if (!_loadingSlider) return;
    _loadingSlider->SetValue(loadingProgress);
    if (_loadingSlider->value() >= _loadingSlider->maxValue) {
        // Cleared first so that later updates return early and the load is started once.
        startLoading = false;
        engine::StartCoroutine(this, LoadGameplay());
    }
}

engine::Routine SplashScreen::LoadGameplay() {
    auto& scenes = world()->GetSystem<engine::scene::SceneManager>();
    engine::scene::AsyncOperation* op = scenes.LoadSceneAsync(sceneToLoad);
    if (!op) co_return;  // the scene cannot be loaded: the bar stays full
    // Holds the new scene back until progress reaches 0.9; the loop then allows activation and
    // keeps waiting a frame at a time until the operation is done.
    op->allowSceneActivation = false;
    while (!op->isDone) {
        if (op->progress >= 0.9f) op->allowSceneActivation = true;
        co_await engine::NextFrame{};
    }
}

PETSHOP_REFLECT(SplashScreen) {
    t.Field("_loadingSlider", &SplashScreen::_loadingSlider).Required();
    t.Field("text_loading", &SplashScreen::text_loading).Required();
    t.Field("fillSpeed", &SplashScreen::fillSpeed);
    t.Field("loadingProgress", &SplashScreen::loadingProgress);
    t.Field("startLoading", &SplashScreen::startLoading);
    t.Field("sceneToLoad", &SplashScreen::sceneToLoad);
}
