#pragma once
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/events/CallbackList.h"
#include "engine/events/Event.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/LayoutDriver.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

class Text;

enum class ContentType { Standard, IntegerNumber, DecimalNumber };

// Text typed from the keyboard. A press on the field gives it the keyboard; Enter or a press anywhere
// else ends the edit (onEndEdit), Escape ends it restoring the text it had. IntegerNumber and
// DecimalNumber accept only what makes a number (digits, one leading '-', one '.').
// textComponent shows the text (with a caret while focused); placeholder shows while it is empty.
class InputField : public Selectable, public IPointerClickHandler, public ILayoutDriver {
public:
    InputField() { pressedScale = 1.0f; }

    Ref<Text> textComponent;
    Ref<Graphic> placeholder;
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // 0: no limit
    CallbackList onValueChanged;  // an operation with one parameter gets the text
    CallbackList onEndEdit;
    Event<const std::string&> valueChanged;
    Event<const std::string&> endEdit;

    const std::string& text() const { return text_; }
    void SetText(const std::string& t);  // filtered by contentType and characterLimit
    void SetTextWithoutNotify(const std::string& t);
    bool isFocused() const { return focused_; }

    void ActivateInputField();
    void DeactivateInputField();

    // Keyboard entry while focused (the UI system routes keys here).
    void Type(std::string_view utf8);
    void Backspace();
    void Submit();
    void Cancel();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerClick(PointerEventData&) override {}
    void OnDisable() override;

    // Keeps textComponent and placeholder showing the current text.
    void LayoutChildren(RectTransform& self) override;

private:
    friend class UISystem;
    std::string Filter(std::string_view in, std::string_view existing) const;
    void SetFocused(bool on);
    std::string text_;
    std::string beforeEdit_;
    bool focused_ = false;
};

}  // namespace engine::ui

PETSHOP_ENUM(engine::ui::ContentType, {0, "Standard"}, {1, "IntegerNumber"}, {2, "DecimalNumber"});
