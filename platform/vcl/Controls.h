#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/vcl/DeferredDisplay.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TComponent.h"
#include "platform/vcl/TEvent.h"

namespace vcl {

class TWinControl;

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

// Which modifier keys and mouse buttons are held.
enum TShiftStateFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using TShiftState = unsigned;

// A key press as the character it types: VK_RETURN for Enter, VK_ESCAPE for Escape,
// any other key its Latin-1 character. A handler that sets the key to 0 consumes it.
using TKeyPressEvent = TEvent<TObject*, char&>;
// The system's headers (Windows) have both as macros of the same value.
#ifndef VK_RETURN
inline constexpr char VK_RETURN = '\r';
inline constexpr char VK_ESCAPE = '\x1b';
#endif

// The shift state of a key-state word as drags and mouse messages carry it
// (MK_LBUTTON 0x01, MK_RBUTTON 0x02, MK_SHIFT 0x04, MK_CONTROL 0x08, MK_MBUTTON 0x10,
// MK_ALT 0x20).
TShiftState KeysToShiftState(std::uint32_t keys);

// A window's or a box's border: none, one line (a window of fixed size), or a window
// the user can resize.
enum TBorderStyle { bsNone, bsSingle, bsSizeable };
struct TWidget;  // the toolkit's window behind a control, seen only by the platform layer

// A visual component: a rectangle inside its parent, with a font, a colour, a hint
// and a click event. The control owns its window; destroying the control removes it
// from the screen.
class TControl : public TComponent, public TDeferredDisplay {
public:
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    // Shown as a tool tip; assistive technology reads it as the name of a control
    // that has no text of its own.
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint);

    TNotifyEvent OnClick;
    virtual void Click();

    // A point on the screen in this control's own coordinates, and back.
    TPoint ScreenToClient(TPoint point) const;
    TPoint ClientToScreen(TPoint point) const;

    TWidget& Widget() const { return *widget_; }

protected:
    TControl(TComponent* owner, std::unique_ptr<TWidget> widget);

    virtual void ApplyFont();
    virtual void ApplyColor();
    // Shows the hint as the tooltip and to screen readers.
    virtual void ApplyHint();
    // A control that shows no text of its own is named by its hint for assistive
    // technology; one that does keeps its text as its name, and the hint describes it.
    virtual bool HintNamesControl() const { return true; }
    void UpdateDisplay() override {}

private:
    friend class TWinControl;

    std::unique_ptr<TWidget> widget_;
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TFont font_;
    TColor color_ = clBtnFace;
    std::string hint_;
};

// A control that can hold the keyboard focus and contain other controls. The Tab key
// moves through a parent's controls by TabOrder, skipping those without TabStop and
// those disabled or hidden.
//
// A key that types a character raises OnKeyPress of the control that has the focus;
// when its form has KeyPreview, the form's OnKeyPress sees the key first. As in the
// VCL, Tab and Delete type nothing and keys held with Alt are menu keys: they raise
// none.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int tabOrder);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);

    bool Focused() const;
    void SetFocus();

    // The handle that names this control's window to the system calls.
    HWND Handle() const;

    const std::vector<TControl*>& Controls() const { return controls_; }

    TKeyPressEvent OnKeyPress;

protected:
    TWinControl(TComponent* owner, std::unique_ptr<TWidget> widget);

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void ChainTabOrder();

    int tabOrder_ = -1;
    bool tabStop_ = true;
    std::vector<TControl*> controls_;
};

}  // namespace vcl
