/*
 * Implements TControl and TWinControl over their Qt widgets. Each setter keeps its value in a
 * field and then applies it to the widget, so SetParent can apply the geometry and visibility
 * again after moving the widget. Parent links are kept on both sides: a control leaves its old
 * parent's list before it joins a new one, and leaves its parent when it is destroyed. TWinControl
 * adds keyboard focus, a key filter and a tab order built from its child list.
 */
#include "platform/vcl/Controls.h"

#include <QPalette>
#include <algorithm>

#include "platform/vcl/qt/KeyPressFilter.h"
#include "platform/vcl/qt/QtConvert.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

TControl::TControl(TComponent* owner, std::unique_ptr<TWidget> widget)
    : TComponent(owner), widget_(std::move(widget)) {
    // The widget gets the font and text colours of the default font from the start.
    ApplyFont();
}

TControl::~TControl() {
    if (parent_) {
        // The parent's child list must not keep a pointer to a destroyed control.
        parent_->RemoveControl(this);
    }
}

void TControl::SetParent(TWinControl* parent) {
    // Re-parenting to the same parent would insert the control twice.
    if (parent == parent_) {
        return;
    }
    if (parent_) {
        parent_->RemoveControl(this);
    }
    parent_ = parent;
    QWidget* widget = WidgetOf(*this);
    // QWidget::setParent leaves the widget hidden, which is why visibility is set again below.
    widget->setParent(parent ? WidgetOf(*parent) : nullptr);
    if (parent) {
        parent->InsertControl(this);
    }
    // The bounds are relative to the new parent, so they are applied again.
    widget->setGeometry(left_, top_, width_, height_);
    // Without a parent the widget would become a window of its own.
    widget->setVisible(parent && visible_);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    // Negative sizes are stored as zero: a width of -5 becomes 0.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    WidgetOf(*this)->setGeometry(left_, top_, width_, height_);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    // A child shows once its window does; a window shows only when asked to.
    if (parent_ || !visible) {
        WidgetOf(*this)->setVisible(visible);
    }
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    WidgetOf(*this)->setEnabled(enabled);
}

void TControl::ApplyHint() {
    QWidget* widget = WidgetOf(*this);
    widget->setToolTip(ToQString(hint_));
    // The hint either names the control or describes it for accessibility tools, depending on
    // HintNamesControl.
    if (HintNamesControl()) {
        widget->setAccessibleName(ToQString(hint_));
    } else {
        widget->setAccessibleDescription(ToQString(hint_));
    }
}

TPoint TControl::ScreenToClient(TPoint point) const {
    const QPoint local = WidgetOf(*this)->mapFromGlobal(QPoint(point.X, point.Y));
    return {local.x(), local.y()};
}

TPoint TControl::ClientToScreen(TPoint point) const {
    const QPoint global = WidgetOf(*this)->mapToGlobal(QPoint(point.X, point.Y));
    return {global.x(), global.y()};
}

void TControl::ApplyFont() {
    QWidget* widget = WidgetOf(*this);
    widget->setFont(ToQFont(font_));
    QPalette palette = widget->palette();
    const QColor text = ToQColor(font_.Color, palette);
    // The text roles of windows, editable fields and buttons all get the font colour, in active
    // and inactive windows alike.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, text);
        palette.setColor(QPalette::Inactive, role, text);
        // Disabled text stays readable but reads as disabled.
        palette.setColor(QPalette::Disabled, role, text.darker(170));
    }
    widget->setPalette(palette);
}

void TControl::ApplyColor() {
    QWidget* widget = WidgetOf(*this);
    QPalette palette = widget->palette();
    const QColor background = ToQColor(color_, palette);
    // Window is the plain background and Base is the background of editable fields, so both get
    // the colour.
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    widget->setPalette(palette);
}

TWinControl::TWinControl(TComponent* owner, std::unique_ptr<TWidget> widget)
    : TControl(owner, std::move(widget)) {
    WidgetOf(*this)->setFocusPolicy(Qt::StrongFocus);
    new KeyPressFilter(*this);  // owned by the widget
}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    // Without a tab stop a click still focuses the control, but Tab passes it by.
    WidgetOf(*this)->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TWinControl::Focused() const {
    return WidgetOf(*this)->hasFocus();
}

void TWinControl::SetFocus() {
    WidgetOf(*this)->setFocus(Qt::OtherFocusReason);
}

void TWinControl::ChainTabOrder() {
    // Only windowed controls can take focus, so only they join the chain.
    std::vector<TWinControl*> chain;
    for (TControl* control : controls_) {
        if (auto* winControl = dynamic_cast<TWinControl*>(control); winControl) {
            chain.push_back(winControl);
        }
    }
    // A stable sort keeps controls with equal TabOrder in the order they were inserted.
    std::stable_sort(chain.begin(), chain.end(),
                     [](TWinControl* a, TWinControl* b) { return a->tabOrder_ < b->tabOrder_; });
    for (std::size_t i = 1; i < chain.size(); ++i) {
        // Each control is linked to the next, a to b and then b to c; with fewer than two controls
        // nothing is linked.
        QWidget::setTabOrder(WidgetOf(*chain[i - 1]), WidgetOf(*chain[i]));
    }
}

}  // namespace vcl
