#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine::services {

// One house advert: the game shows its own features where a network would show someone else's.
struct HouseAd {
    std::string headline;
    std::string body;
    std::string picture;                      // a sprite: "thumb:items/Fish", a texture recipe, a file
    glm::vec4 color{0.13f, 0.71f, 0.65f, 1};  // the advert's backdrop
};

// Draws what the ads SDK has on screen: the full-screen advert with its countdown and close
// control, and the banner strip. It only mirrors the SDK's state and hands the player's clicks
// back; while a full-screen advert is up the game gets no input (the menu mode).
class AdPresenter : public Behaviour {
public:
    Ref<GameObject> panel;          // the full-screen advert
    Ref<ui::Image> backdrop;
    Ref<ui::Text> kindText;         // "Advert", "Rewarded video"
    Ref<ui::Text> headline;
    Ref<ui::Text> body;
    Ref<ui::Image> picture;
    Ref<ui::Text> countdownText;
    Ref<ui::Image> progress;        // fills as the advert plays
    Ref<GameObject> closeButton;    // up once the advert may be closed
    Ref<GameObject> skipButton;     // a rewarded video before its end: closes without the reward
    Ref<GameObject> banner;
    Ref<ui::Text> bannerText;
    std::vector<HouseAd> creatives;
    std::vector<std::string> bannerLines;
    std::string advertLabel = "Advert";
    std::string rewardedLabel = "Rewarded video";
    std::string closeInText = "Close in {s}";     // {s}: whole seconds left
    std::string rewardInText = "Reward in {s}";
    std::string closeReadyText = "Thanks for watching";
    std::string rewardReadyText = "Reward earned!";

    void Awake() override;
    void Update() override;
    void OnDisable() override;

    // The controls.
    void Close();
    void Skip();
    void ClickAdvert();

private:
    void Present(bool shown);
    bool shown_ = false;
    bool menuWasOpen_ = false;
    int creative_ = -1;
    const void* bannerShown_ = nullptr;
    std::size_t bannerLine_ = 0;
};

}  // namespace engine::services
