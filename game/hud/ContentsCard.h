#pragma once
#include <string>

#include "engine/core/Component.h"

class Detector;
class Interactable;
class UIManager;

// The contents card follows the aim: a crate's count falls while it is stocked from, and a shelf in
// view shows its product and how full it is ("3 / 8"). Other fixtures put the card away.
class ContentsCard : public engine::Behaviour {
public:
    engine::Ref<Detector> _detector;
    engine::Ref<UIManager> _ui;

    void LateUpdate() override;

private:
    engine::Ref<Interactable> shown_;
    std::string shownAmount_;
};
