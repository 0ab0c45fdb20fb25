#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/routines/Routine.h"
#include "engine/routines/Routines.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

// The loading scene's bar: a timed fill first, then the real load of "Gameplay".
class SplashScreen : public engine::Behaviour {
public:
    engine::Ref<engine::ui::Slider> _loadingSlider;
    engine::Ref<engine::ui::Text> text_loading;
    float fillSpeed = 50.0f;
    float loadingProgress = 0.0f;
    bool startLoading = false;
    std::string sceneToLoad = "Gameplay";

    void Start() override;
    void Update() override;

private:
    engine::Routine LoadGameplay();
};
