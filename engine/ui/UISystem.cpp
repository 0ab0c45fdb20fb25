#include "engine/ui/UISystem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "engine/core/Application.h"
#include "engine/core/ScratchList.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutDriver.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"

namespace engine::ui {

namespace {

std::vector<Ref<Behaviour>> LiveBehaviours(GameObject* go) {
    std::vector<Ref<Behaviour>> out;
    for (Behaviour* b : go->GetComponents<Behaviour>()) out.emplace_back(b);
    return out;
}

// The nearest object from go upwards with an active, enabled behaviour implementing I.
template <class I>
GameObject* FindHandler(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        GameObject* g = t->gameObject();
        for (Behaviour* b : g->GetComponents<Behaviour>())
            if (b->isActiveAndEnabled() && FastCast<I>(b)) return g;
    }
    return nullptr;
}

// Sends to every active, enabled behaviour on go implementing I; handlers may destroy anything.
template <class I, class F>
void Execute(GameObject* go, F&& f) {
    if (!go) return;
    for (auto& r : LiveBehaviours(go)) {
        Behaviour* b = r.get();
        if (!b || !b->isActiveAndEnabled()) continue;
        if (I* h = FastCast<I>(b)) f(*h);
    }
}

// The same graphics and controls are laid out frame after frame: a list entry keeps its reference
// while it names the same object (taking them all afresh each pass was a good share of it).
template <class T>
void Refer(Ref<T>& slot, T* p) {
    if (slot.get() != p) slot.Reset(p);
}

// A component's part as each type the layout pass looks for, by its dynamic type: worked out once
// a type, so a node costs one lookup a component instead of a cast per role. Each is the pointer
// adjustment from the component to that part, kNoRole when it is not one.
constexpr std::ptrdiff_t kNoRole = PTRDIFF_MIN;

struct Roles {
    std::ptrdiff_t behaviour = kNoRole, rect = kNoRole, group = kNoRole, selectable = kNoRole, scroll = kNoRole,
                   mask = kNoRole, graphic = kNoRole, driver = kNoRole;
};

// A behaviour of the node being laid out.
struct NodePart {
    Behaviour* behaviour;
    Component* component;
    Roles roles;
    bool drives;  // an enabled layout driver
};

template <class T>
T* RoleCast(Component* c, std::ptrdiff_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
}

template <class T>
std::ptrdiff_t OffsetOf(Component* c) {
    T* p = FastCast<T>(c);
    return p ? reinterpret_cast<char*>(p) - reinterpret_cast<char*>(c) : kNoRole;
}

Roles ComputeRoles(Component* c) {
    Roles r;
    r.behaviour = OffsetOf<Behaviour>(c);
    r.rect = OffsetOf<RectTransform>(c);
    r.group = OffsetOf<CanvasGroup>(c);
    r.selectable = OffsetOf<Selectable>(c);
    r.scroll = OffsetOf<ScrollRect>(c);
    r.mask = OffsetOf<RectMask2D>(c);
    r.graphic = OffsetOf<Graphic>(c);
    r.driver = OffsetOf<ILayoutDriver>(c);
    return r;
}

const Roles& RolesOf(Component* c) {
    // Open addressing on the type's identity; the same few dozen types are asked for every frame.
    struct Slot {
        const std::type_info* type = nullptr;
        Roles roles;
    };
    constexpr std::size_t kSlots = 256;
    static thread_local Slot slots[kSlots];
    static thread_local Roles overflow;
    const std::type_info* ti = &typeid(*c);
    const std::size_t h = (reinterpret_cast<std::uintptr_t>(ti) >> 4) % kSlots;
    for (std::size_t i = 0; i < kSlots; ++i) {
        Slot& s = slots[(h + i) % kSlots];
        if (s.type == ti) return s.roles;
        if (s.type) continue;
        s.roles = ComputeRoles(c);
        s.type = ti;
        return s.roles;
    }
    overflow = ComputeRoles(c);  // the table is full
    return overflow;
}

template <class I, class F>
GameObject* ExecuteHierarchy(GameObject* go, F&& f) {
    GameObject* h = FindHandler<I>(go);
    Execute<I>(h, f);
    return h;
}

}  // namespace

UISystem::UISystem(World& world) : world_(world) {}
UISystem::~UISystem() { SetStale(false); }

void UISystem::SetStale(bool on) {
    if (stale_ == on) return;
    stale_ = on;
    RectTransform::staleLayouts_.fetch_add(on ? 1 : -1, std::memory_order_relaxed);
}

void UISystem::Run(Phase p) {
    if (p != Phase::EndOfFrame) return;
    const float dt = Time::unscaledDeltaTime;
    for (auto& s : selectables_)
        if (Selectable* x = s.get()) x->AdvanceFeedback(dt);
    for (auto& s : scrollRects_)
        if (ScrollRect* x = s.get(); x && x->isActiveAndEnabled()) x->Advance(dt);
    // Nothing will draw this layout. Without an open scroll view it is a function of the scene as it
    // stands, so it can wait for its next reader; a scroll view clamps and glides frame by frame.
    if (Application::isHeadless && ScrollRect::openCount() == 0) {
        scrollRects_.clear();  // what a pass now would find: none to glide next frame
        SetStale(true);
        return;
    }
    UpdateLayout();
}

void UISystem::AddCanvas(Canvas* c) {
    for (auto& r : canvases_)
        if (r.get() == c) return;
    canvases_.emplace_back(c);
}

std::vector<Canvas*> UISystem::Canvases() {
    std::vector<Canvas*> out;
    RootCanvases(out);
    return out;
}

void UISystem::RootCanvases(std::vector<Canvas*>& out) {
    std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r || r->gameObject()->destroyPending(); });
    out.clear();
    for (auto& r : canvases_)
        if (r->isRootCanvas()) out.push_back(r.get());
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
        if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
        return a->InstanceId() < b->InstanceId();
    });
}

void UISystem::UpdateLayout() {
    SetStale(false);
    // A scroll view that clamps its content asks for another pass; two settle every case we build.
    for (int pass = 0; pass < 3; ++pass) {
        itemCount_ = selectableCount_ = 0;
        scrollRects_.clear();
        clipNodes_.clear();
        pass_ = ++passCounter_;
        relayout_ = false;
        RootCanvases(roots_);
        for (std::size_t i = 0; i < roots_.size(); ++i) LayoutCanvas(roots_[i], static_cast<int>(i));
        items_.resize(itemCount_);
        selectables_.resize(selectableCount_);
        if (!relayout_) break;
    }
}

void UISystem::LayoutCanvas(Canvas* canvas, int) {
    GameObject* go = canvas->gameObject();
    LayoutFrame f = canvas->RootFrame();
    Group g;
    g.active = go->activeInHierarchy() && canvas->enabled();
    if (auto* rt = go->GetComponent<RectTransform>()) rt->SetRootFrame(f);
    Visit(go, f, g, canvas->sortOrder, true);
}

void UISystem::Visit(GameObject* go, const LayoutFrame& parent, Group g, int sortOrder, bool root) {
    g.active = g.active && go->activeSelf();
    // Nothing under an inactive object draws, takes a pointer or scrolls: its layout waits until it
    // is switched on (the pass at the end of that frame, or the next raycast). Walking the closed
    // panels every frame was most of a headless frame.
    if (!g.active) return;
    // The node's behaviours with what each is to the layout, in component order: every frame visits
    // every open node, and a fresh list and a cast per role and behaviour were a good share of it.
    ScratchList<NodePart> scratch;
    std::vector<NodePart>& comps = scratch.items;
    RectTransform* rt = nullptr;
    bool anyDriver = false;
    for (const auto& c : go->components()) {
        if (!c->IsAlive() || c->destroyPending()) continue;
        const Roles& r = RolesOf(c.get());
        if (!rt && r.rect != kNoRole) rt = RoleCast<RectTransform>(c.get(), r.rect);
        if (r.behaviour == kNoRole) continue;
        Behaviour* b = RoleCast<Behaviour>(c.get(), r.behaviour);
        // Drivers are the ones enabled as the node is reached, for the whole of its layout.
        const bool drives = r.driver != kNoRole && b->enabled();
        comps.push_back({b, c.get(), r, drives});
        anyDriver = anyDriver || drives;
    }
    auto forDrivers = [&](auto&& fn) {
        if (anyDriver)
            for (const NodePart& p : comps)
                if (p.drives) fn(*RoleCast<ILayoutDriver>(p.component, p.roles.driver));
    };

    LayoutFrame f = parent;
    if (rt) {
        if (!root) {
            rt->parent_ = parent;
            forDrivers([&](ILayoutDriver& d) { d.LayoutSelf(*rt); });
            rt->Compute(parent);
        }
        forDrivers([&](ILayoutDriver& d) { d.LayoutChildren(*rt); });
        f = rt->frame_;
    }

    bool clips = false;
    bool anyGraphic = false;
    for (const NodePart& p : comps) {
        Behaviour* b = p.behaviour;
        const Roles& r = p.roles;
        anyGraphic = anyGraphic || r.graphic != kNoRole;
        if (r.group != kNoRole) {
            auto* cg = RoleCast<CanvasGroup>(p.component, r.group);
            if (!cg->enabled()) continue;
            if (cg->ignoreParentGroups) {
                g.alpha = cg->alpha;
                g.blocks = cg->blocksRaycasts;
            } else {
                g.alpha *= cg->alpha;
                g.blocks = g.blocks && cg->blocksRaycasts;
            }
        } else if (r.selectable != kNoRole) {
            auto* s = RoleCast<Selectable>(p.component, r.selectable);
            if (!g.active || !s->enabled()) continue;
            if (selectableCount_ == selectables_.size()) selectables_.emplace_back();
            Refer(selectables_[selectableCount_++], s);
            if (s->transition == Transition::ColorTint)
                if (Graphic* target = s->tintTarget()) {
                    // The last control this pass naming a graphic tints it.
                    target->tintBy_ = s;
                    target->tintPass_ = pass_;
                }
            float vs = s->feedbackScale();
            // A pressed face with a lip sinks onto it, taking its children along.
            float drop = 0.0f;
            if (auto* img = FastCast<const Image>(s->tintTarget()); rt && img && img->depth > 0.0f)
                drop = img->depth * 0.75f * s->feedbackPress() * rt->scale().y;
            if (rt && (vs != 1.0f || drop != 0.0f)) {
                // Shrink about the control's centre, inside whatever scaling is already active above.
                glm::vec2 c = rt->screenRect().center();
                g.vOffset = g.vScale * (c * (1.0f - vs) - glm::vec2(0.0f, drop)) + g.vOffset;
                if (drop != 0.0f) {
                    g.dropTarget = s->tintTarget();
                    g.drop = drop * g.vScale;
                }
                g.vScale *= vs;
            }
        } else if (r.scroll != kNoRole) {
            auto* sr = RoleCast<ScrollRect>(p.component, r.scroll);
            if (!sr->enabled()) continue;
            if (g.active) scrollRects_.emplace_back(sr);
            if (RectTransform* v = sr->viewRect()) clipNodes_.push_back(v);
        } else if (r.mask != kNoRole && b->enabled()) {
            clips = true;
        }
    }
    if (rt && (clips || std::find(clipNodes_.begin(), clipNodes_.end(), rt) != clipNodes_.end()))
        f.clip = f.clip.Intersect(rt->screenRect());

    if (g.active && rt && anyGraphic) {
        for (const NodePart& p : comps) {
            if (p.roles.graphic == kNoRole) continue;
            auto* gr = RoleCast<Graphic>(p.component, p.roles.graphic);
            if (!gr->enabled()) continue;
            DrawItem item;
            item.clip = rt->clipRect();
            item.alpha = g.alpha * gr->driverAlpha_;
            item.visualScale = g.vScale;
            item.visualOffset = g.vOffset;
            item.blocksRaycasts = g.blocks;
            item.sortOrder = sortOrder;
            if (g.dropTarget == gr) item.pressDrop = g.drop;
            if (gr->tintPass_ == pass_)
                if (const Selectable* sel = gr->tintBy_) {
                    item.tint = sel->feedbackTint();
                    item.desaturate = sel->feedbackDesaturation();
                }
            StoreItem(std::move(item), gr, rt);
        }
    }

    for (Transform* ch : go->transform()->children()) {
        GameObject* c = ch->gameObject();
        // Closed panels are most of the children: passed over here without a call.
        if (!c->activeSelf() || !c->IsAlive() || c->destroyPending()) continue;
        Visit(c, f, g, sortOrder, false);
    }

    if (rt && !root)
        forDrivers([&](ILayoutDriver& d) {
            if (d.LayoutDone(*rt)) relayout_ = true;
        });
}

void UISystem::StoreItem(DrawItem item, Graphic* graphic, RectTransform* rect) {
    if (itemCount_ == items_.size()) items_.emplace_back();
    DrawItem& slot = items_[itemCount_++];
    item.graphic = std::move(slot.graphic);
    item.rect = std::move(slot.rect);
    Refer(item.graphic, graphic);
    Refer(item.rect, rect);
    slot = std::move(item);
}

std::vector<RaycastHit> UISystem::RaycastAll(glm::vec2 pos) {
    UpdateLayout();
    std::vector<RaycastHit> hits;
    for (std::size_t i = items_.size(); i-- > 0;) {
        const DrawItem& it = items_[i];
        Graphic* g = it.graphic.get();
        if (!g || !g->raycastTarget || !it.blocksRaycasts) continue;
        if (!it.rect || !it.clip.Contains(pos) || !it.rect->screenRect().Contains(pos)) continue;
        hits.push_back(RaycastHit{g->gameObject(), g, it.sortOrder, static_cast<int>(i)});
    }
    return hits;
}

bool UISystem::IsPointerOverUI(glm::vec2 pos) { return !RaycastAll(pos).empty(); }

bool UISystem::IsPointerCapturedByUI(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.data.pressed && it->second.overUI;
}

UISystem::Pointer& UISystem::PointerState(int id, glm::vec2 pos) {
    Pointer& p = pointers_[id];
    p.data.pointerId = id;
    p.data.system = this;
    p.data.delta = pos - p.data.position;
    p.data.position = pos;
    if (id == kMousePointer) mousePos_ = pos;
    return p;
}

void UISystem::UpdateHover(Pointer& p, GameObject* target) {
    std::vector<Ref<GameObject>> chain;
    for (Transform* t = target ? target->transform() : nullptr; t; t = t->parent()) chain.emplace_back(t->gameObject());
    auto inChain = [](const std::vector<Ref<GameObject>>& v, GameObject* g) {
        return std::any_of(v.begin(), v.end(), [&](const Ref<GameObject>& r) { return r.get() == g; });
    };
    auto old = std::move(p.hovered);
    p.hovered = chain;
    p.data.pointerEnter = target;
    // Leave what is no longer under the pointer, innermost first; then enter the new part.
    for (auto& r : old)
        if (GameObject* g = r.get(); g && !inChain(chain, g))
            Execute<IPointerExitHandler>(g, [&](IPointerExitHandler& h) { h.OnPointerExit(p.data); });
    for (auto& r : chain)
        if (GameObject* g = r.get(); g && !inChain(old, g))
            Execute<IPointerEnterHandler>(g, [&](IPointerEnterHandler& h) { h.OnPointerEnter(p.data); });
}

bool UISystem::PointerDown(int id, glm::vec2 pos) {
    if (auto it = pointers_.find(id); it != pointers_.end() && it->second.data.pressed) PointerCancel(id);
    auto hits = RaycastAll(pos);
    GameObject* current = hits.empty() ? nullptr : hits.front().gameObject;
    Pointer& p = PointerState(id, pos);
    PointerEventData& e = p.data;
    e.delta = glm::vec2(0.0f);
    e.pressPosition = pos;
    e.scrollDelta = glm::vec2(0.0f);
    e.pointerCurrentRaycast = current;
    e.pressed = true;
    e.eligibleForClick = true;
    e.dragging = false;
    e.useDragThreshold = true;
    p.overUI = current != nullptr;
    UpdateHover(p, current);

    selected_ = nullptr;  // the pointer is in charge again
    Ref<InputField> focusedBefore = focused_;
    GameObject* press = ExecuteHierarchy<IPointerDownHandler>(current, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    if (!press) press = FindHandler<IPointerClickHandler>(current);
    e.pointerPress = press;
    GameObject* drag = FindHandler<IDragHandler>(current);
    e.pointerDrag = drag;
    Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(e); });
    // A press anywhere but on the field being edited ends the edit.
    if (focused_ && focused_ == focusedBefore && press != focused_->gameObject()) Focus(nullptr);
    return p.overUI;
}

void UISystem::PointerMove(int id, glm::vec2 pos) {
    auto found = pointers_.find(id);
    if (found == pointers_.end() && id != kMousePointer) return;  // a finger we never saw go down
    auto hits = RaycastAll(pos);
    GameObject* current = hits.empty() ? nullptr : hits.front().gameObject;
    Pointer& p = PointerState(id, pos);
    PointerEventData& e = p.data;
    e.pointerCurrentRaycast = current;
    UpdateHover(p, current);
    if (!e.pressed) return;

    GameObject* drag = e.pointerDrag.get();
    if (drag && !e.dragging) {
        bool moved = !e.useDragThreshold || glm::length(pos - e.pressPosition) >= dragThreshold;
        if (moved) {
            Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
            e.dragging = true;
            // Dragging something else (a list under a button) cancels the button's press.
            if (GameObject* press = e.pointerPress.get(); press && press != drag) {
                Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
                e.eligibleForClick = false;
                e.pointerPress = nullptr;
            }
        }
    }
    if (e.dragging)
        if (GameObject* d = e.pointerDrag.get()) Execute<IDragHandler>(d, [&](IDragHandler& h) { h.OnDrag(e); });
}

void UISystem::PointerUp(int id, glm::vec2 pos) {
    auto found = pointers_.find(id);
    if (found == pointers_.end() || !found->second.data.pressed) {
        if (id == kMousePointer) mousePos_ = pos;
        return;
    }
    auto hits = RaycastAll(pos);
    GameObject* current = hits.empty() ? nullptr : hits.front().gameObject;
    Pointer& p = PointerState(id, pos);
    PointerEventData& e = p.data;
    e.pointerCurrentRaycast = current;
    UpdateHover(p, current);

    GameObject* press = e.pointerPress.get();
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    // A click needs the release over the object that took the press.
    if (press && e.eligibleForClick && FindHandler<IPointerClickHandler>(current) == press)
        Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    if (e.dragging)
        if (GameObject* d = e.pointerDrag.get()) Execute<IEndDragHandler>(d, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    PointerCancel(id);
}

void UISystem::PointerCancel(int id) {
    auto found = pointers_.find(id);
    if (found == pointers_.end()) return;
    Pointer& p = found->second;
    PointerEventData& e = p.data;
    if (e.pressed) {
        // Still pressed here only when cancelled: undo the press without a click.
        if (GameObject* press = e.pointerPress.get())
            Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        if (e.dragging)
            if (GameObject* d = e.pointerDrag.get()) Execute<IEndDragHandler>(d, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    }
    e.pressed = e.dragging = e.eligibleForClick = false;
    e.pointerPress = nullptr;
    e.pointerDrag = nullptr;
    p.overUI = false;
    // A finger that lifts leaves whatever it was over; the mouse keeps hovering.
    if (id != kMousePointer) {
        UpdateHover(p, nullptr);
        pointers_.erase(id);
    }
}

bool UISystem::Scroll(glm::vec2 delta) { return Scroll(mousePos_, delta); }

bool UISystem::Scroll(glm::vec2 pos, glm::vec2 delta) {
    auto hits = RaycastAll(pos);
    GameObject* current = hits.empty() ? nullptr : hits.front().gameObject;
    if (!current) return false;
    PointerEventData e;
    e.pointerId = kMousePointer;
    e.position = pos;
    e.scrollDelta = delta;
    e.pointerCurrentRaycast = current;
    e.system = this;
    ExecuteHierarchy<IScrollHandler>(current, [&](IScrollHandler& h) { h.OnScroll(e); });
    return true;
}

void UISystem::Focus(InputField* field) {
    if (focused_.get() == field) return;
    Ref<InputField> old = focused_;
    focused_.Reset(field);
    if (InputField* o = old.get()) o->SetFocused(false);
    if (field) field->SetFocused(true);
}

bool UISystem::wantsTextInput() const { return focused_ && focused_->isActiveAndEnabled(); }

bool UISystem::TextInput(std::string_view utf8) {
    InputField* f = focused_.get();
    if (!f) return false;
    f->Type(utf8);
    return true;
}

bool UISystem::KeyDown(Key key) {
    InputField* f = focused_.get();
    if (!f) return false;
    switch (key) {
        case Key::Backspace: f->Backspace(); break;
        case Key::Enter: f->Submit(); break;
        case Key::Escape: f->Cancel(); break;
        case Key::Tab: break;
    }
    return true;
}

namespace {
bool Below(const GameObject* go, const GameObject* scope) {
    for (const Transform* t = go->transform(); t; t = t->parent())
        if (t->gameObject() == scope) return true;
    return false;
}
}  // namespace

Selectable* UISystem::selected() const {
    Selectable* s = selected_.get();
    return s && s->IsInteractable() ? s : nullptr;
}

void UISystem::Select(Selectable* s) { selected_.Reset(s); }

bool UISystem::Navigate(NavMove move, GameObject* scope) {
    UpdateLayout();
    std::vector<Selectable*> cands;
    for (auto& r : selectables_) {
        Selectable* s = r.get();
        if (!s || !s->navigable || !s->IsInteractable() || (scope && !Below(s->gameObject(), scope))) continue;
        auto* rt = s->gameObject()->GetComponent<RectTransform>();
        if (rt && !rt->screenRect().empty()) cands.push_back(s);
    }
    if (cands.empty()) return false;
    auto centre = [](Selectable* s) { return s->gameObject()->GetComponent<RectTransform>()->screenRect().center(); };
    // Reading order: rows from the top (a few pixels of slack), then left to right.
    std::stable_sort(cands.begin(), cands.end(), [&](Selectable* a, Selectable* b) {
        glm::vec2 ca = centre(a), cb = centre(b);
        if (std::abs(ca.y - cb.y) > 8.0f) return ca.y > cb.y;
        return ca.x < cb.x;
    });
    Selectable* cur = selected();
    auto at = std::find(cands.begin(), cands.end(), cur);
    if (!cur || at == cands.end()) {
        selected_.Reset(cands.front());
        return true;
    }
    Selectable* next = nullptr;
    if (move == NavMove::Next || move == NavMove::Previous) {
        long i = at - cands.begin(), n = static_cast<long>(cands.size());
        next = cands[static_cast<std::size_t>(((move == NavMove::Next ? i + 1 : i - 1) % n + n) % n)];
    } else {
        glm::vec2 dir = move == NavMove::Up ? glm::vec2(0, 1) : move == NavMove::Down ? glm::vec2(0, -1)
                      : move == NavMove::Left ? glm::vec2(-1, 0) : glm::vec2(1, 0);
        const int side = dir.x != 0.0f ? 1 : 0;  // the axis across the move
        const Rect from = cur->gameObject()->GetComponent<RectTransform>()->screenRect();
        float best = 0.0f;
        for (Selectable* s : cands) {
            if (s == cur) continue;
            const Rect to = s->gameObject()->GetComponent<RectTransform>()->screenRect();
            float along = glm::dot(to.center() - from.center(), dir);
            if (along <= 1.0f) continue;
            // Straight ahead beats a nearer control off to the side; a wide row straight below counts
            // as straight ahead wherever its centre is.
            float gap = std::max(0.0f, std::max(from.min[side], to.min[side]) - std::min(from.max[side], to.max[side]));
            float score = along + 2.0f * gap;
            if (!next || score < best) next = s, best = score;
        }
    }
    if (!next) return false;
    selected_.Reset(next);
    return true;
}

bool UISystem::Submit() {
    Selectable* s = selected();
    if (!s) return false;
    if (auto* b = dynamic_cast<Button*>(s)) {
        b->Click();
        return true;
    }
    if (auto* t = dynamic_cast<Toggle*>(s)) {
        t->SetIsOn(!t->isOn());
        return true;
    }
    return false;
}

}  // namespace engine::ui
