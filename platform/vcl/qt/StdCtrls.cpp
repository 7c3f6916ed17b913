#include "platform/vcl/StdCtrls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/qt/QtConvert.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

namespace {

QLabel* MakeLabel() {
    auto* label = new QLabel;
    // Captions are text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

}  // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner, std::make_unique<TWidget>(MakeLabel())) {
}

void TLabel::SetAlignment(TAlignment alignment) {
    // Sized to its current text first, so the edge kept is the one on screen.
    UpdateDisplay();
    alignment_ = alignment;
    SetBounds(Left(), Top(), Width(), Height());
    const Qt::Alignment horizontal = alignment == taRightJustify ? Qt::AlignRight
                                     : alignment == taCenter     ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
    WidgetOf<QLabel>(*this)->setAlignment(horizontal | Qt::AlignVCenter);
}

void TLabel::SetFocusControl(TWinControl* control) {
    focusControl_ = control;
    WidgetOf<QLabel>(*this)->setBuddy(control ? WidgetOf(*control) : nullptr);
}

void TLabel::UpdateDisplay() {
    auto* label = WidgetOf<QLabel>(*this);
    label->setText(ToQString(caption_));
    TControl::ApplyHint();
    if (autoSize_) {
        const QSize size = label->sizeHint();
        // Past TLabel::SetBounds: the kept edge stays where the label was placed.
        TControl::SetBounds(KeptLeft(size.width()), Top(), size.width(), size.height());
    }
}

void TLabel::ApplyColor() {
    // A label paints on its parent's colour unless it has one of its own.
    TControl::ApplyColor();
    WidgetOf(*this)->setAutoFillBackground(Color() != clBtnFace);
}

TEdit::TEdit(TComponent* owner) : TWinControl(owner, std::make_unique<TWidget>(new QLineEdit)) {
    auto* edit = WidgetOf<QLineEdit>(*this);
    // An edit box takes drops only through a drop target registered on it; until
    // then a drag over it belongs to the window around it.
    edit->setAcceptDrops(false);
    ApplyBorder();
}

std::string TEdit::Text() const {
    return FromQString(WidgetOf<QLineEdit>(*this)->text());
}

void TEdit::SetText(const std::string& text) {
    WidgetOf<QLineEdit>(*this)->setText(ToQString(text));
}

void TEdit::SetBorderStyle(TBorderStyle borderStyle) {
    borderStyle_ = borderStyle;
    ApplyBorder();
}

void TEdit::SetSelection(int start, int length) {
    WidgetOf<QLineEdit>(*this)->setSelection(start, length);
}

void TEdit::PasteFromClipboard() {
    WidgetOf<QLineEdit>(*this)->paste();
}

void TEdit::ApplyColor() {
    TWinControl::ApplyColor();
    ApplyBorder();
}

void TEdit::ApplyFont() {
    TWinControl::ApplyFont();
    ApplyBorder();
}

void TEdit::ApplyBorder() {
    // A flat box: one line around the text, no bevel, no padding, the text right at
    // the edge as in the window's design. A style sheet overrides the palette, so the
    // colours go into it too.
    auto* edit = WidgetOf<QLineEdit>(*this);
    const QPalette& palette = edit->palette();
    const QString text = ToQColor(Font().Color, palette).name();
    const QString dimmed = ToQColor(Font().Color, palette).darker(170).name();
    const QString background = ToQColor(Color(), palette).name();
    const QString border =
        borderStyle_ == bsSingle ? QStringLiteral("1px solid #808080") : QStringLiteral("none");
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: %1; padding: 0px; margin: 0px; "
                                       "color: %2; background: %3; } "
                                       "QLineEdit:disabled { color: %4; }")
                            .arg(border, text, background, dimmed));
}

TButton::TButton(TComponent* owner)
    : TWinControl(owner, std::make_unique<TWidget>(new QPushButton)) {
    auto* button = WidgetOf<QPushButton>(*this);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this] { Guarded([this] { Click(); }); });
}

void TButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    WidgetOf<QPushButton>(*this)->setText(ToQString(caption));
}

}  // namespace vcl
