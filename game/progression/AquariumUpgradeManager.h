#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/events/Event.h"

// Shows the aquarium of the current level; a bigger one replaces the smaller.
class AquariumUpgradeManager : public engine::Behaviour {
public:
    int totalLevels = 0;
    std::vector<engine::Ref<engine::GameObject>> aquariumLevels;  // one model per level, index 0: level 0

    static inline engine::Event<> a_OnUgradeAquariumLevel;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void EnableAquariumLevel();
    void UpgradeAquariumLevel();
    // Whether there is a model to show for the level.
    bool HasLevel(int level) const;

private:
    void ShowLevel(int level);
};
