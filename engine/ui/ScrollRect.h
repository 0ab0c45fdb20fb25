#pragma once
#include <atomic>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/LayoutDriver.h"
#include "engine/ui/PointerEvents.h"

namespace engine::ui {

class RectTransform;

// Scrolls content (a child of viewport, usually taller than it) by dragging and by the mouse wheel,
// clamped so the content never leaves a gap; keeps gliding for a moment after a flick. The viewport
// (this object when unset) clips drawing and pointer hits of the content.
class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler,
                   public ILayoutDriver {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept per second
    float scrollSensitivity = 60.0f;  // reference pixels per wheel notch

    // 0 shows the bottom of the content, 1 the top.
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);
    glm::vec2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = glm::vec2(0.0f); }

    RectTransform* viewRect() const;

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    bool LayoutDone(RectTransform& self) override;

    // Inertia, advanced by the UI system each frame.
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;
    // Scroll views switched on and active, over every world: while there are any, a headless frame
    // still lays out, since clamping and inertia carry over from frame to frame.
    static int openCount() { return open_.load(std::memory_order_relaxed); }

private:
    void MoveContent(glm::vec2 screenDelta);
    bool dragging_ = false;
    glm::vec2 velocity_{0.0f};  // screen pixels per second
    glm::vec2 lastDragDelta_{0.0f};
    float lastDragTime_ = 0.0f;
    static inline std::atomic<int> open_{0};
};

}  // namespace engine::ui
