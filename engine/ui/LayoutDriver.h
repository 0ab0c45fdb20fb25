#pragma once

namespace engine::ui {

class RectTransform;

// Components that drive rectangles (slider fills, layout groups, scroll views) hook the layout pass:
// LayoutSelf before their object's rectangle is computed, LayoutChildren after it and before the
// children, LayoutDone after the whole subtree. Called while the behaviour is enabled.
struct ILayoutDriver {
    virtual ~ILayoutDriver() = default;
    virtual void LayoutSelf(RectTransform&) {}
    virtual void LayoutChildren(RectTransform&) {}
    // Return true when something moved that needs one more layout pass (a scroll view clamping).
    virtual bool LayoutDone(RectTransform&) { return false; }
};

}  // namespace engine::ui
