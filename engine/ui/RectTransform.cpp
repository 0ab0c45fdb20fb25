/*
 * Turns anchors, pivot and offsets into screen rectangles and keeps each object's Transform in
 * step with them. Compute takes the parent's frame, derives this element's rectangle and leaves a
 * frame for its children; it also remembers the local position it wrote, so that the next pass can
 * recognise an outside move. ForceUpdate runs the same steps for a single path, from the root
 * canvas down to one element.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutDriver.h"
#include "engine/ui/UISystem.h"

namespace engine::ui {

namespace {
// A collapsed scale yields 0 instead of infinity or NaN, which would spread to the children.
float SafeDiv(float a, float b) { return std::fabs(b) > 1e-6f ? a / b : 0.0f; }

void ForEachDriver(GameObject* go, const auto& fn) {
    for (Behaviour* b : go->GetComponents<Behaviour>())
        if (b->enabled())
            if (auto* d = dynamic_cast<ILayoutDriver*>(b)) fn(*d);
}
}  // namespace

glm::vec2 RectTransform::SizeInParent() const {
    glm::vec2 span = (anchorMax - anchorMin) * parent_.rect.size();
    return glm::vec2(SafeDiv(span.x, parent_.scale.x), SafeDiv(span.y, parent_.scale.y)) + sizeDelta;
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    // Solves SizeInParent for sizeDelta: in a parent 400 pixels wide at scale 2, full-width
    // anchors span 200, so a size of 150 needs a sizeDelta of -50.
    float span = (anchorMax[axis] - anchorMin[axis]) * SafeDiv(parent_.rect.size()[axis], parent_.scale[axis]);
    sizeDelta[axis] = size - span;
}

void RectTransform::Compute(const LayoutFrame& parent) {
    Transform* t = transform();
    const Transform* tp = t->parent();
    // Someone moved the transform since our last write (a tween, SetPosition): keep that move.
    if (synced_ && tp == syncedParent_) {
        // Under a different parent the two local positions are not comparable, so re-parenting
        // skips this and keeps anchoredPosition.
        glm::vec3 d = t->localPosition() - writtenLocal_;
        if (d.x != 0.0f || d.y != 0.0f) anchoredPosition += glm::vec2(d.x, d.y);
    }
    parent_ = parent;
    const glm::vec2 ps = parent.scale;
    const glm::vec2 psize = parent.rect.size();
    const glm::vec2 aMin = parent.rect.min + anchorMin * psize;
    const glm::vec2 aMax = parent.rect.min + anchorMax * psize;
    const glm::vec2 base = (aMax - aMin) + sizeDelta * ps;  // screen pixels before our own scale
    const glm::vec2 ls{t->localScale().x, t->localScale().y};
    // Along one axis, with a parent from 0 to 1000 at scale 2, anchors and pivot at 0.5, sizeDelta
    // 100 and anchoredPosition 10: base is 200 and pv is 520. A local scale of 1.5 makes size 300
    // and lo 370, so scaling leaves the pivot in place.
    const glm::vec2 pv = aMin + (aMax - aMin) * pivot + anchoredPosition * ps;
    const glm::vec2 size = base * ls;
    const glm::vec2 lo = pv - pivot * size;

    // Sorting the corners keeps min below max when a negative scale mirrors the element.
    screenRect_ = Rect::FromCorners(lo, lo + size);
    localSize_ = {SafeDiv(base.x, ps.x), SafeDiv(base.y, ps.y)};
    clip_ = parent.clip;
    frame_.rect = screenRect_;
    frame_.scale = ps * ls;
    frame_.pivot = pv;
    frame_.owner = t;
    frame_.clip = parent.clip;
    laidOut_ = true;

    if (parent.owner && tp == parent.owner) {
        if (std::fabs(ps.x) > 1e-6f && std::fabs(ps.y) > 1e-6f) {
            glm::vec3 local = t->localPosition();
            local.x = (pv.x - parent.pivot.x) / ps.x;
            local.y = (pv.y - parent.pivot.y) / ps.y;
            t->SetLocalPosition(local);
        }
    } else {
        // An object without a layout frame sits in between, so the pivot is written as a world
        // position, keeping z.
        glm::vec3 w = t->position();
        t->SetPosition({pv.x, pv.y, w.z});
    }
    // Read back from the transform, so an untouched object compares as exactly zero difference
    // next time.
    writtenLocal_ = t->localPosition();
    syncedParent_ = tp;
    synced_ = true;
}

void RectTransform::SetRootFrame(const LayoutFrame& f) {
    // The canvas dictates this rectangle, so anchors are ignored and the transform is recorded
    // without being moved.
    parent_ = f;
    frame_ = f;
    screenRect_ = f.rect;
    clip_ = f.clip;
    localSize_ = {SafeDiv(f.rect.width(), f.scale.x), SafeDiv(f.rect.height(), f.scale.y)};
    laidOut_ = true;
    writtenLocal_ = transform()->localPosition();
    syncedParent_ = transform()->parent();
    synced_ = true;
}

void RectTransform::LayOutWorld() const {
    World* w = gameObject() ? world() : nullptr;
    if (auto* ui = w ? w->FindSystem<UISystem>() : nullptr) ui->EnsureLayout();
}

void RectTransform::ForceUpdate() {
    // The path from the root canvas down to us; objects above the canvas do not matter.
    std::vector<GameObject*> path;
    Canvas* root = nullptr;
    std::size_t rootIndex = 0;
    for (Transform* p = transform(); p; p = p->parent()) {
        path.push_back(p->gameObject());
        if (Canvas* c = p->gameObject()->GetComponent<Canvas>()) {
            // Later matches overwrite earlier ones, so the topmost canvas becomes the root.
            root = c;
            rootIndex = path.size() - 1;
        }
    }
    if (!root) return;
    // While this is nonzero, Fresh skips the world layout that a driver's read could otherwise
    // start in the middle of this one. A counter lets nested calls unwind correctly.
    ++pathLayout_;
    LayoutFrame f = root->RootFrame();
    if (auto* rt = root->gameObject()->GetComponent<RectTransform>()) rt->SetRootFrame(f);
    for (std::size_t i = rootIndex; i-- > 0;) {
        GameObject* go = path[i];
        auto* rt = go->GetComponent<RectTransform>();
        if (!rt) continue;
        // LayoutSelf may call SizeInParent or SetSizeWithCurrentAnchors, which read parent_ before
        // Compute has set it.
        rt->parent_ = f;
        ForEachDriver(go, [&](ILayoutDriver& d) { d.LayoutSelf(*rt); });
        rt->Compute(f);
        // Must run before the next object on the path is computed, since a layout group writes
        // that child's anchors and size here.
        ForEachDriver(go, [&](ILayoutDriver& d) { d.LayoutChildren(*rt); });
        f = rt->frame_;
    }
    --pathLayout_;
}

void RectTransform::OnEnable() {
    // Placed at once, so code that reads positions before the frame ends sees real ones.
    ForceUpdate();
}

PETSHOP_REFLECT(RectTransform) {
    t.Field("anchorMin", &RectTransform::anchorMin);
    t.Field("anchorMax", &RectTransform::anchorMax);
    t.Field("pivot", &RectTransform::pivot);
    t.Field("anchoredPosition", &RectTransform::anchoredPosition);
    t.Field("sizeDelta", &RectTransform::sizeDelta);
    t.Property("screenRect", [](const RectTransform& r) {
        return glm::vec4(r.screenRect().min, r.screenRect().max);
    });
}

}  // namespace engine::ui
