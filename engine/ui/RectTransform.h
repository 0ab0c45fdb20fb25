#pragma once
#include <atomic>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/Rect.h"

namespace engine::ui {

class Canvas;

// What a laid-out node hands its children: its rectangle, its scale and its transform.
struct LayoutFrame {
    Rect rect;                    // screen pixels
    glm::vec2 scale{1.0f};        // screen pixels per reference pixel for the children's offsets
    glm::vec2 pivot{0.0f};        // the node's pivot in screen pixels (its transform's world position)
    const Transform* owner = nullptr;
    Rect clip{{-1e9f, -1e9f}, {1e9f, 1e9f}};  // what the children may draw into and be hit in
};

// The rectangle of a UI element, placed in its parent's rectangle by anchors (the standard rules:
// anchors are fractions of the parent's rectangle; when they coincide sizeDelta is the size, else it
// is added to the stretched size; anchoredPosition moves the pivot from the anchor point). Values are
// in reference pixels of the canvas; the canvas's scale turns them into screen pixels.
//
// The parent is the nearest ancestor with a RectTransform, or the Canvas. Objects in between that
// have none pass their parent's rectangle through.
//
// The object's Transform follows the layout the way game code expects of screen UI: its world
// position is the pivot in screen pixels, its localScale scales the element (and its children) about
// the pivot. Moving the transform (a tween, SetPosition) moves anchoredPosition by the same amount at
// the next layout; re-parenting keeps anchoredPosition. Rotation is not applied.
class RectTransform : public Behaviour {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f, 0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    // Results of the last layout (a headless world lays out first when its layout is stale).
    const Rect& screenRect() const { return Fresh().screenRect_; }
    glm::vec2 screenCenter() const { return Fresh().screenRect_.center(); }
    // The rectangle's size in reference pixels (before this element's own localScale).
    glm::vec2 rectSize() const { return Fresh().localSize_; }
    // Screen pixels per reference pixel inside this element (canvas scale times every localScale).
    glm::vec2 scale() const { return Fresh().frame_.scale; }
    const Rect& clipRect() const { return Fresh().clip_; }
    bool laidOut() const { return Fresh().laidOut_; }

    // Sets sizeDelta so that the size along an axis (0 x, 1 y) is `size` with the current anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);
    // Lays this element (and the path to it) out now instead of at the end of the frame.
    void ForceUpdate();

    void OnEnable() override;

    // Layout internals, run by the UI system.
    // This element's size in reference pixels for the parent frame of the current pass.
    glm::vec2 SizeInParent() const;
    void SetRootFrame(const LayoutFrame& f);
    void Compute(const LayoutFrame& parent);
    const LayoutFrame& frame() const { return Fresh().frame_; }
    const LayoutFrame& parentFrame() const { return Fresh().parent_; }

private:
    friend class UISystem;
    // How many worlds' interface systems left their layout stale; while none did, a read costs a load.
    static inline std::atomic<int> staleLayouts_{0};
    // Set while ForceUpdate lays out one path: its drivers read what it has just computed.
    static inline thread_local int pathLayout_ = 0;
    const RectTransform& Fresh() const {
        if (staleLayouts_.load(std::memory_order_relaxed) > 0 && pathLayout_ == 0) LayOutWorld();
        return *this;
    }
    void LayOutWorld() const;
    LayoutFrame parent_;
    LayoutFrame frame_;
    Rect screenRect_;
    Rect clip_;
    glm::vec2 localSize_{0.0f};
    bool laidOut_ = false;
    // Transform sync: what layout last wrote, to tell an outside move from our own.
    bool synced_ = false;
    glm::vec3 writtenLocal_{0.0f};
    const Transform* syncedParent_ = nullptr;
};

}  // namespace engine::ui
