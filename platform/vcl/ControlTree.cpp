/*
 * Property setters store a value and push it to the widget through the Apply hooks. The child list
 * keeps the tab orders of windowed children chained as each one joins.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <utility>

namespace vcl {

void TControl::SetFont(const TFont& font) {
    // An equal font is skipped, so ApplyFont runs only on a change; colour and hint are reapplied
    // on every call.
    if (font == font_) {
        return;
    }
    font_ = font;
    ApplyFont();
}

void TControl::SetColor(TColor color) {
    color_ = color;
    ApplyColor();
}

void TControl::SetHint(std::string hint) {
    hint_ = std::move(hint);
    ApplyHint();
}

void TControl::Click() {
    OnClick(this);
}

TShiftState KeysToShiftState(std::uint32_t keys) {
    TShiftState state = 0;
    // Each key-state bit maps to one flag, so 0x09 (MK_LBUTTON and MK_CONTROL) gives ssLeft |
    // ssCtrl = 12.
    const std::pair<std::uint32_t, TShiftStateFlag> bits[] = {
        {0x04, ssShift}, {0x08, ssCtrl},  {0x20, ssAlt},
        {0x01, ssLeft},  {0x02, ssRight}, {0x10, ssMiddle},
    };
    for (const auto& [key, flag] : bits) {
        if (keys & key) {
            state |= flag;
        }
    }
    return state;
}

TWinControl::~TWinControl() {
    // The children's windows go with this one.
    for (TControl* control : controls_) {
        // Clearing parent_ leaves no child pointing at this control once it is gone.
        control->parent_ = nullptr;
    }
}

void TWinControl::SetTabOrder(int tabOrder) {
    tabOrder_ = tabOrder;
    if (Parent()) {
        Parent()->ChainTabOrder();
    }
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    if (auto* winControl = dynamic_cast<TWinControl*>(control); winControl) {
        // A child without a tab order gets the number of windowed children added before it, so the
        // third TWinControl added gets 2.
        if (winControl->tabOrder_ < 0) {
            winControl->tabOrder_ =
                static_cast<int>(std::count_if(controls_.begin(), controls_.end(),
                                               [](TControl* c) {
                                                   return dynamic_cast<TWinControl*>(c) != nullptr;
                                               }) -
                                 1);
        }
        ChainTabOrder();
    }
}

void TWinControl::RemoveControl(TControl* control) {
    // Removes every occurrence of the control, without rechaining the tab orders.
    std::erase(controls_, control);
}

}  // namespace vcl
