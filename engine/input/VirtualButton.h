#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

namespace engine {

// An on-screen control that holds a named virtual button or key while it is pressed.
class VirtualButton : public Behaviour, public ui::IPointerDownHandler, public ui::IPointerUpHandler {
public:
    std::string buttonName = "E";

    void OnPointerDown(ui::PointerEventData& e) override;
    void OnPointerUp(ui::PointerEventData& e) override;
    void OnDisable() override;

private:
    bool held_ = false;
};

}  // namespace engine
