/*
 * Builds the Qt side of the glyph buttons. TGlyphButton wraps a QAbstractButton, forwards its
 * clicked signal to Click under Guarded, and rebuilds a QIcon from the glyph strip whenever the
 * glyph or NumGlyphs changes. TSpeedButton uses a QToolButton that takes no focus, and TBitBtn
 * uses a QPushButton.
 */
#include "platform/vcl/Buttons.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/qt/QtConvert.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

template <typename Base>
TGlyphButton<Base>::TGlyphButton(TComponent* owner, std::unique_ptr<TWidget> widget)
    : Base(owner, std::move(widget)) {
    // The widget handed to the constructor must be a QAbstractButton, since WidgetOf casts it
    // without checking.
    auto* button = WidgetOf<QAbstractButton>(*this);
    QObject::connect(button, &QAbstractButton::clicked,
                     [this] { Guarded([this] { this->Click(); }); });
}

template <typename Base>
void TGlyphButton<Base>::SetGlyph(const TBitmap& glyph) {
    glyph_ = glyph;
    ShowGlyph();
}

template <typename Base>
void TGlyphButton<Base>::SetNumGlyphs(int numGlyphs) {
    numGlyphs_ = numGlyphs;
    ShowGlyph();
}

// The strip cut into its images: normal, disabled, clicked, down.
template <typename Base>
void TGlyphButton<Base>::ShowGlyph() {
    const QPixmap& strip = glyph_.Data().pixmap;
    // Out-of-range counts are clamped, so 0 acts as 1 and 7 as 4; a strip 64 pixels wide with 4
    // glyphs gives images 16 pixels wide.
    const int count = std::clamp(numGlyphs_, 1, 4);
    const int width = strip.width() / count;
    QIcon icon;
    // A strip narrower than the count, or an empty one, gives an empty icon of width zero.
    if (width > 0) {
        const auto image = [&](int index) {
            return strip.copy(index * width, 0, width, strip.height());
        };
        icon.addPixmap(image(0), QIcon::Normal, QIcon::Off);
        if (count >= 2) {
            icon.addPixmap(image(1), QIcon::Disabled, QIcon::Off);
        }
        if (count >= 3) {
            // The third image is the one shown while the user works with the button.
            icon.addPixmap(image(2), QIcon::Active, QIcon::Off);
        }
        if (count >= 4) {
            // The fourth image is the checked state, for a button held down.
            icon.addPixmap(image(3), QIcon::Normal, QIcon::On);
        }
    }
    auto* button = WidgetOf<QAbstractButton>(*this);
    button->setIcon(icon);
    button->setIconSize(QSize(width, strip.height()));
}

// The template is defined in this file, so both bases it is used with are instantiated here.
template class TGlyphButton<TControl>;
template class TGlyphButton<TWinControl>;

TSpeedButton::TSpeedButton(TComponent* owner)
    : TGlyphButton(owner, std::make_unique<TWidget>(new QToolButton)) {
    auto* button = WidgetOf<QToolButton>(*this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

TBitBtn::TBitBtn(TComponent* owner)
    : TGlyphButton(owner, std::make_unique<TWidget>(new QPushButton)) {
    // Keeps Enter from pressing the button merely because it has focus.
    WidgetOf<QPushButton>(*this)->setAutoDefault(false);
}

}  // namespace vcl
