#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/rewards/DailyReward.h"

// One day of the daily-reward window: its number, its reward and whether it is there to claim,
// still to come or already claimed.
class DailyRewardTile : public engine::Behaviour {
public:
    enum State { Available = 0, Locked = 1, Claimed = 2 };

    bool showRewardName = false;
    engine::Ref<engine::ui::Text> textDay;
    engine::Ref<engine::ui::Text> textReward;
    engine::Ref<engine::ui::Image> imageRewardBackground;
    engine::Ref<engine::ui::Image> imageReward;
    engine::Ref<engine::GameObject> claimedImage;
    engine::Ref<engine::GameObject> availableImage;
    engine::Ref<engine::GameObject> lockedImage;
    glm::vec4 colorUnclaimed{1.0f};
    glm::vec4 colorClaimed{0.86f, 0.93f, 0.84f, 1.0f};  // the background of a day already claimed
    int day = 0;
    DailyReward reward;
    int state = Locked;

    void Initialize();
    void Refresh();
};
