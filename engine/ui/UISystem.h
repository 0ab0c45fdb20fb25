#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Rect.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

class Canvas;
class Graphic;
class InputField;
class RectTransform;
class ScrollRect;
class Selectable;

struct RaycastHit {
    GameObject* gameObject = nullptr;
    Graphic* graphic = nullptr;
    int sortOrder = 0;
    int depth = 0;  // drawing order over all canvases; higher is on top
};

// Lays out, hit-tests, feeds pointers to and draws every screen canvas of a world.
//
// Screen points are pixels from the bottom left of the window, y up (SDL's y must be flipped:
// y = Screen::height - sdlY). The screen size is engine::Screen's (1280x720 when headless), so layout
// and hit testing behave the same with or without a window.
//
// Each frame: the world's end-of-frame phase advances scroll inertia, lays everything out and
// advances the pressed / highlighted feedback. Pointer and keyboard calls come from the input code
// between frames; each lays out again first, so what they hit is what is on screen now. Draw() runs
// inside the window's ImGui frame (between ImGui::NewFrame and ImGui::Render); headless it does nothing.
//
// Headless, while no scroll view is open (clamping and inertia carry over from frame to frame), the
// end-of-frame pass only marks the layout stale: nothing draws it, and its next reader lays it out
// first (hit tests, RectTransform results, the automation driver's commands). An element's Transform
// follows the layout when it is laid out, so code reading a UI object's world position calls
// RectTransform::ForceUpdate first.
//
// Wiring in a window: Fonts::Install() before the first ImGui frame; the UI draw hook calls Draw();
// left mouse button and motion go to PointerDown / PointerMove / PointerUp(kMousePointer, p), fingers
// to the same with their index, the wheel to Scroll, focus loss to PointerCancel; while
// wantsTextInput(), text input goes to TextInput and Backspace / Enter / Escape to KeyDown (and not to
// the game). Points are in engine::Screen pixels: scale SDL window coordinates by drawable / window.
class UISystem : public WorldSystem {
public:
    static constexpr int kMousePointer = -1;

    explicit UISystem(World& world);
    ~UISystem() override;

    void Run(Phase p) override;

    void UpdateLayout();
    // Lays out only when the end-of-frame pass left the layout stale.
    void EnsureLayout() {
        if (stale_) UpdateLayout();
    }
    // Raycast targets under a point, top-most first. Graphics below a CanvasGroup that does not block
    // raycasts, clipped away by a scroll view or mask, inactive or disabled are not hit.
    std::vector<RaycastHit> RaycastAll(glm::vec2 screenPos);
    bool IsPointerOverUI(glm::vec2 screenPos);
    // The pointer is held and its press began on the UI (the look pad ignores such a touch).
    bool IsPointerCapturedByUI(int pointerId) const;

    // Pointers: the mouse is kMousePointer (its left button), fingers 0 and up. PointerDown returns
    // whether the press landed on the UI.
    bool PointerDown(int pointerId, glm::vec2 screenPos);
    void PointerMove(int pointerId, glm::vec2 screenPos);
    void PointerUp(int pointerId, glm::vec2 screenPos);
    void PointerCancel(int pointerId);  // the press ends without a click (window lost focus)
    // Mouse wheel at the mouse's last position, notches with y positive away from the user.
    bool Scroll(glm::vec2 delta);
    bool Scroll(glm::vec2 screenPos, glm::vec2 delta);

    // Keyboard for the focused input field; true when consumed (do not pass it on to the game).
    enum class Key { Backspace, Enter, Escape, Tab };
    bool TextInput(std::string_view utf8);
    bool KeyDown(Key key);
    bool wantsTextInput() const;
    InputField* focusedInput() const { return focused_.get(); }
    void Focus(InputField* field);

    // Keyboard and gamepad navigation among the navigable, interactable selectables below a scope
    // object (the open panel). The first move selects the control nearest the top left; arrows go
    // to the nearest control that way, Next / Previous in reading order, wrapping. The selected
    // control is drawn with a focus ring; a pointer press clears the selection.
    enum class NavMove { Up, Down, Left, Right, Next, Previous };
    bool Navigate(NavMove move, GameObject* scope);
    Selectable* selected() const;
    void Select(Selectable* s);
    // Activates the selected control as a click would (a button clicks, a toggle flips).
    bool Submit();

    // Draws every active canvas in sort order into ImGui's background draw list.
    void Draw();

    // Root canvases in drawing order.
    std::vector<Canvas*> Canvases();
    void AddCanvas(Canvas* c);

    float dragThreshold = 10.0f;  // screen pixels before a press becomes a drag

    // How sprite names become textures; set by the renderer. Unset or false: the plain shape.
    static inline std::function<bool(const std::string& name, SpriteTexture& out)> spriteResolver;

private:
    struct DrawItem {
        Ref<Graphic> graphic;
        Ref<RectTransform> rect;
        Rect clip;
        float alpha = 1.0f;
        glm::vec4 tint{1.0f};
        float desaturate = 0.0f;
        float visualScale = 1.0f;       // pressed feedback: p' = visualScale * p + visualOffset
        glm::vec2 visualOffset{0.0f};
        float pressDrop = 0.0f;         // screen pixels the pressed face moved down onto its lip
        bool blocksRaycasts = true;
        int sortOrder = 0;
    };
    struct Group {
        bool active = true;
        float alpha = 1.0f;
        bool blocks = true;
        float vScale = 1.0f;
        glm::vec2 vOffset{0.0f};
        const Graphic* dropTarget = nullptr;
        float drop = 0.0f;
    };
    struct Pointer {
        PointerEventData data;
        std::vector<Ref<GameObject>> hovered;  // the enter chain, innermost first
        bool overUI = false;
    };

    void RootCanvases(std::vector<Canvas*>& out);
    void LayoutCanvas(Canvas* canvas, int sortIndex);
    void StoreItem(DrawItem item, Graphic* graphic, RectTransform* rect);
    void Visit(GameObject* go, const LayoutFrame& parent, Group group, int sortOrder, bool root);
    Pointer& PointerState(int id, glm::vec2 pos);
    void UpdateHover(Pointer& p, GameObject* target);
    void DrawItemImage(const DrawItem& item, void* drawList);
    void DrawItemText(const DrawItem& item, void* drawList);
    void DrawFocusRing(void* drawList);

    World& world_;
    std::vector<Ref<Canvas>> canvases_;
    std::vector<Canvas*> roots_;  // the pass's root canvases, kept to spare a list a pass
    // Both refreshed in place by each pass: the first of them are this pass's, the list is cut to
    // them at its end.
    std::vector<DrawItem> items_;
    std::vector<Ref<Selectable>> selectables_;
    std::size_t itemCount_ = 0, selectableCount_ = 0;
    std::vector<Ref<ScrollRect>> scrollRects_;
    std::vector<const RectTransform*> clipNodes_;
    // Stamps the pass on the graphics a control tints; unique over every world's passes.
    std::uint64_t pass_ = 0;
    static inline std::atomic<std::uint64_t> passCounter_{0};
    std::map<int, Pointer> pointers_;
    glm::vec2 mousePos_{0.0f};
    Ref<InputField> focused_;
    Ref<Selectable> selected_;
    bool relayout_ = false;
    bool stale_ = false;  // headless: the end-of-frame pass skipped the layout
    void SetStale(bool on);
    long scannedFrame_ = -1;
};

}  // namespace engine::ui
