/*
 * Arranges child rectangles in a row, a column or a grid during the layout pass. LayoutSelf runs
 * before this rectangle is computed and may resize it to fit the children; LayoutChildren runs
 * afterwards, reads the finished size and writes each child's anchors, position and size before
 * the child itself is computed. Both steps use the same filtered child list, so hidden or dying
 * objects take no space in either.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

std::vector<RectTransform*> LaidOutChildren(RectTransform& self) {
    std::vector<RectTransform*> out;
    for (Transform* ch : self.transform()->children()) {
        GameObject* g = ch->gameObject();
        if (!g->IsAlive() || g->destroyPending() || !g->activeSelf()) continue;
        if (auto* rt = g->GetComponent<RectTransform>()) out.push_back(rt);
    }
    return out;
}

// childAlignment as fractions: x 0 left .. 1 right, y 0 top .. 1 bottom.
glm::vec2 AlignFractions(TextAnchor a) {
    // Relies on the enum running row by row, three anchors to a row: value 5 gives x = 2 * 0.5 = 1
    // and y = 1 * 0.5 = 0.5. The division by 3 must stay an integer one.
    int i = static_cast<int>(a);
    return {(i % 3) * 0.5f, (i / 3) * 0.5f};
}

// Places a child by its top-left corner, measured right and down from the parent's top-left corner.
void PlaceTopLeft(RectTransform* c, glm::vec2 topLeft, glm::vec2 size) {
    // With both anchors on one point, sizeDelta is the child's full size. A 100x40 child with a
    // centred pivot at top left (10, 20) gets anchoredPosition (60, -40), negative because y
    // points up.
    c->anchorMin = c->anchorMax = {0.0f, 1.0f};
    c->sizeDelta = size;
    c->anchoredPosition = {topLeft.x + c->pivot.x * size.x, -(topLeft.y + (1.0f - c->pivot.y) * size.y)};
}

}  // namespace

void LayoutGroup::LayoutSelf(RectTransform& self) {
    if (!fitContent) return;
    auto kids = LaidOutChildren(self);
    float total = axis_ == 0 ? padding.x + padding.y : padding.z + padding.w;
    for (RectTransform* c : kids) total += c->sizeDelta[axis_];
    // The size is unsigned, so subtracting 1 from an empty list would wrap to a huge gap count.
    if (kids.size() > 1) total += spacing * static_cast<float>(kids.size() - 1);
    self.SetSizeWithCurrentAnchors(axis_, total);
}

void LayoutGroup::LayoutChildren(RectTransform& self) {
    auto kids = LaidOutChildren(self);
    if (kids.empty()) return;
    const glm::vec2 size = self.rectSize();
    const glm::vec2 inner{size.x - padding.x - padding.y, size.y - padding.z - padding.w};
    const glm::vec2 align = AlignFractions(childAlignment);
    const int main = axis_, cross = 1 - axis_;
    float total = spacing * static_cast<float>(kids.size() - 1);
    for (RectTransform* c : kids) total += c->sizeDelta[main];
    const glm::vec2 start{padding.x, padding.z};
    // The leftover space is shared out by the alignment fraction. It goes negative when the
    // children overflow, so a centred stack then spills equally past both ends.
    float at = start[main] + (inner[main] - total) * align[main];
    for (RectTransform* c : kids) {
        glm::vec2 s = c->sizeDelta;
        // The stretched size is written back to the child's sizeDelta by PlaceTopLeft, so the
        // child's earlier cross size is lost.
        if (controlChildSize) s[cross] = inner[cross];
        glm::vec2 tl;
        tl[main] = at;
        tl[cross] = start[cross] + (inner[cross] - s[cross]) * align[cross];
        PlaceTopLeft(c, tl, s);
        at += s[main] + spacing;
    }
}

int GridLayoutGroup::Columns(float width) const {
    if (constraintCount > 0) return constraintCount;
    float inner = width - padding.x - padding.y;
    // n cells need n - 1 gaps, so one extra gap is added to make the division even: inner width
    // 320, cells of 100 and gaps of 10 give 330 / 110 = 3 columns. At least one column is
    // returned, which keeps the callers' divisions by it valid.
    return std::max(1, static_cast<int>(std::floor((inner + spacing.x) / std::max(1.0f, cellSize.x + spacing.x))));
}

void GridLayoutGroup::LayoutSelf(RectTransform& self) {
    if (!fitContent) return;
    int n = static_cast<int>(LaidOutChildren(self).size());
    // This pass has not computed the rectangle yet, so the width comes from the anchors and the
    // parent frame.
    int cols = Columns(self.SizeInParent().x);
    // Rounds up: 7 children in 3 columns give 9 / 3 = 3 rows, and none give 0 rows, leaving just
    // the padding.
    int rows = (n + cols - 1) / cols;
    float h = padding.z + padding.w + rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
    self.SetSizeWithCurrentAnchors(1, h);
}

void GridLayoutGroup::LayoutChildren(RectTransform& self) {
    auto kids = LaidOutChildren(self);
    if (kids.empty()) return;
    const glm::vec2 size = self.rectSize();
    const int n = static_cast<int>(kids.size());
    const int cols = Columns(size.x);
    // A single unfilled row is aligned by the cells it has: 2 children in 4 columns are centred as
    // a block of 2.
    const int used = std::min(cols, n), rows = (n + cols - 1) / cols;
    const glm::vec2 block{used * cellSize.x + (used - 1) * spacing.x, rows * cellSize.y + (rows - 1) * spacing.y};
    const glm::vec2 inner{size.x - padding.x - padding.y, size.y - padding.z - padding.w};
    const glm::vec2 align = AlignFractions(childAlignment);
    const glm::vec2 origin = glm::vec2(padding.x, padding.z) + (inner - block) * align;
    for (int i = 0; i < n; ++i) {
        glm::vec2 tl = origin + glm::vec2(i % cols, i / cols) * (cellSize + spacing);
        PlaceTopLeft(kids[i], tl, cellSize);
    }
}

PETSHOP_REFLECT(LayoutGroup) {
    t.Field("padding", &LayoutGroup::padding);
    t.Field("spacing", &LayoutGroup::spacing);
    t.Field("childAlignment", &LayoutGroup::childAlignment);
    t.Field("controlChildSize", &LayoutGroup::controlChildSize);
    t.Field("fitContent", &LayoutGroup::fitContent);
}
PETSHOP_REFLECT(HorizontalLayoutGroup) { t.Base<LayoutGroup>(); }
PETSHOP_REFLECT(VerticalLayoutGroup) { t.Base<LayoutGroup>(); }

PETSHOP_REFLECT(GridLayoutGroup) {
    t.Field("padding", &GridLayoutGroup::padding);
    t.Field("cellSize", &GridLayoutGroup::cellSize);
    t.Field("spacing", &GridLayoutGroup::spacing);
    t.Field("constraintCount", &GridLayoutGroup::constraintCount);
    t.Field("childAlignment", &GridLayoutGroup::childAlignment);
    t.Field("fitContent", &GridLayoutGroup::fitContent);
}

}  // namespace engine::ui
