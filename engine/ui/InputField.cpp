/*
 * Keeps an edited string within its content type and length limit, and reports changes and the end
 * of an edit. Typing and deleting both end in SetText, which filters the whole string, stores it
 * and raises the change callbacks. Focus is requested from UISystem; SetFocused handles the
 * switch, saving the text on entry and raising the end-of-edit callbacks on exit. The layout pass
 * copies the text into the visible components.
 */
#include "engine/ui/InputField.h"

#include <cctype>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/ValueCallbacks.h"

namespace engine::ui {

namespace {
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

// The limit counts code points, so continuation bytes follow their lead byte in uncounted. With a
// limit of 3, "ab" present and "éx" coming in, é raises the count to 3 and x stops the loop.
std::string InputField::Filter(std::string_view in, std::string_view existing) const {
    std::string out;
    std::size_t count = CodePoints(existing);
    for (std::size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        bool lead = (c & 0xC0) != 0x80;
        if (c == '\n' || c == '\r') continue;
        if (contentType != ContentType::Standard) {
            // Both the stored and the newly accepted text are checked, so a '-' or '.' obeys the
            // same rule whether typed singly or pasted.
            bool empty = existing.empty() && out.empty();
            bool hasDot = existing.find('.') != std::string_view::npos || out.find('.') != std::string::npos;
            bool ok = std::isdigit(c) || (c == '-' && empty) ||
                      (c == '.' && contentType == ContentType::DecimalNumber && !hasDot);
            if (!ok) continue;
        }
        if (lead && characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
        if (lead) ++count;
        out += static_cast<char>(c);
    }
    return out;
}

void InputField::SetTextWithoutNotify(const std::string& t) { text_ = Filter(t, ""); }

void InputField::SetText(const std::string& t) {
    std::string f = Filter(t, "");
    if (f == text_) return;
    text_ = std::move(f);
    // A callback may destroy this field, so self is tested before members are used again.
    Ref<InputField> self(this);
    InvokeWithValue(onValueChanged, text_);
    if (self) valueChanged.Raise(text_);
}

void InputField::Type(std::string_view utf8) {
    if (!focused_ || !IsInteractable()) return;
    std::string add = Filter(utf8, text_);
    if (add.empty()) return;
    SetText(text_ + add);
}

void InputField::Backspace() {
    if (!focused_ || text_.empty()) return;
    // Steps back over continuation bytes to the lead byte, so a two-byte é goes in one press.
    std::size_t i = text_.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
    SetText(text_.substr(0, i));
}

void InputField::Submit() { DeactivateInputField(); }

void InputField::Cancel() {
    if (!focused_) return;
    // Restores before ending the edit, so onEndEdit receives the old text.
    SetText(beforeEdit_);
    DeactivateInputField();
}

void InputField::ActivateInputField() {
    if (World* w = world()) w->GetSystem<UISystem>().Focus(this);
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    if (World* w = world()) w->GetSystem<UISystem>().Focus(nullptr);
}

void InputField::SetFocused(bool on) {
    if (focused_ == on) return;
    // Set before the callbacks run, so one that calls DeactivateInputField returns at once.
    focused_ = on;
    if (on) {
        beforeEdit_ = text_;
        return;
    }
    Ref<InputField> self(this);
    InvokeWithValue(onEndEdit, text_);
    if (self) endEdit.Raise(text_);
}

void InputField::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable() && e.system) e.system->Focus(this);
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::LayoutChildren(RectTransform&) {
    if (Text* t = textComponent.get()) t->text = text_;
    // Focus hides the placeholder even while the text is empty.
    if (Graphic* p = placeholder.get()) p->driverAlpha_ = text_.empty() && !focused_ ? 1.0f : 0.0f;
}

PETSHOP_REFLECT(InputField) {
    t.Base<Selectable>();
    t.Property("text", [](const InputField& f) { return f.text(); }, [](InputField& f, const std::string& s) { f.SetText(s); });
    t.Field("textComponent", &InputField::textComponent);
    t.Field("placeholder", &InputField::placeholder);
    t.Field("contentType", &InputField::contentType);
    t.Field("characterLimit", &InputField::characterLimit);
    t.Field("onValueChanged", &InputField::onValueChanged);
    t.Field("onEndEdit", &InputField::onEndEdit);
    t.Property("isFocused", [](const InputField& f) { return f.isFocused(); });
    t.Op("ActivateInputField", &InputField::ActivateInputField);
    t.Op("DeactivateInputField", &InputField::DeactivateInputField);
}

}  // namespace engine::ui
