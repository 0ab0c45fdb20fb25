#pragma once
#include <glm/glm.hpp>

#include "engine/core/GameObject.h"

namespace engine::ui {

class UISystem;

// One pointer (the mouse, or one finger) as the UI sees it during an event. Positions are screen
// pixels from the bottom left, y up.
struct PointerEventData {
    int pointerId = -1;             // -1 the mouse, 0.. touches
    glm::vec2 position{0.0f};
    glm::vec2 delta{0.0f};          // since the previous event of this pointer
    glm::vec2 pressPosition{0.0f};
    glm::vec2 scrollDelta{0.0f};    // wheel notches, y positive away from the user
    Ref<GameObject> pointerCurrentRaycast;  // top-most raycast target under the pointer
    Ref<GameObject> pointerEnter;   // object the pointer is over (its enter handler)
    Ref<GameObject> pointerPress;   // object that took the press
    Ref<GameObject> pointerDrag;    // object that takes drags
    bool pressed = false;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;   // a potential-drag handler may clear it (sliders follow at once)
    UISystem* system = nullptr;
};

// Event interfaces a behaviour implements to receive pointer events: the system sends each event to
// the nearest object, from the one under the pointer up through its ancestors, that has an active
// and enabled behaviour implementing the interface.
struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
// A press and a release over the same object.
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};

}  // namespace engine::ui
