#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/events/Event.h"

// Opens the shop's sections up to the current section level by switching off their barriers
// (walls, colliders and nav-mesh holes go with them). Higher sections stay closed as authored.
class StoreSectionManager : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> sections;  // the barriers, in level order
    int totalSections = 0;

    static inline engine::Event<> a_OnUpdateSectionLevel;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void EnableSection();
    void UpdateSectionLevel();
    void DisableAllSections();

private:
    void OpenUpTo(int level);
};
