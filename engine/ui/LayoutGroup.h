#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/LayoutDriver.h"
#include "engine/ui/Text.h"

namespace engine::ui {

// Stacks the active children with a RectTransform in a row or a column, in sibling order.
// padding is [left, right, top, bottom]; childAlignment places the stack in the rectangle;
// controlChildSize stretches every child across the other axis; fitContent resizes this rectangle
// along the stacking axis to hold the children (a scroll view's content).
class LayoutGroup : public Behaviour, public ILayoutDriver {
public:
    glm::vec4 padding{0.0f};
    float spacing = 0.0f;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool controlChildSize = false;
    bool fitContent = false;

    void LayoutSelf(RectTransform& self) override;
    void LayoutChildren(RectTransform& self) override;

protected:
    explicit LayoutGroup(int axis) : axis_(axis) {}

private:
    int axis_;  // 0 a row, 1 a column
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    HorizontalLayoutGroup() : LayoutGroup(0) {}
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    VerticalLayoutGroup() : LayoutGroup(1) {}
};

// Places the active children in a grid of equal cells, row by row from the top left.
// constraintCount fixes the number of columns (0: as many as fit); fitContent resizes the height.
class GridLayoutGroup : public Behaviour, public ILayoutDriver {
public:
    glm::vec4 padding{0.0f};
    glm::vec2 cellSize{100.0f, 100.0f};
    glm::vec2 spacing{0.0f, 0.0f};
    int constraintCount = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool fitContent = false;

    void LayoutSelf(RectTransform& self) override;
    void LayoutChildren(RectTransform& self) override;

private:
    int Columns(float width) const;
};

}  // namespace engine::ui
