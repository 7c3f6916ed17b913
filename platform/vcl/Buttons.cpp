#include "platform/vcl/Buttons.h"

#include <QIcon>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/QtConvert.h"
#include "platform/vcl/TWidget.h"

namespace vcl {

namespace {

// The strip cut into its images: normal, disabled, clicked, down.
QIcon IconFromGlyph(const TGlyph& glyph, QSize& imageSize) {
    const QPixmap& strip = glyph.Bitmap.Data().pixmap;
    const int count = std::clamp(glyph.NumGlyphs, 1, 4);
    const int width = strip.width() / count;
    imageSize = QSize(width, strip.height());
    QIcon icon;
    if (strip.isNull() || width == 0) {
        return icon;
    }
    const auto image = [&](int index) {
        return strip.copy(index * width, 0, width, strip.height());
    };
    icon.addPixmap(image(0), QIcon::Normal, QIcon::Off);
    if (count >= 2) {
        icon.addPixmap(image(1), QIcon::Disabled, QIcon::Off);
    }
    if (count >= 3) {
        icon.addPixmap(image(2), QIcon::Active, QIcon::Off);
    }
    if (count >= 4) {
        icon.addPixmap(image(3), QIcon::Normal, QIcon::On);
    }
    return icon;
}

template <typename Button>
void ShowGlyph(Button* button, const TGlyph& glyph) {
    QSize imageSize;
    button->setIcon(IconFromGlyph(glyph, imageSize));
    button->setIconSize(imageSize);
}

}  // namespace

TSpeedButton::TSpeedButton(TComponent* owner)
    : TControl(owner, std::make_unique<TWidget>(new QToolButton)) {
    auto* button = WidgetOf<QToolButton>(*this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QObject::connect(button, &QToolButton::clicked, [this] { Guarded([this] { Click(); }); });
}

void TSpeedButton::SetGlyph(const TBitmap& glyph) {
    glyph_.Bitmap = glyph;
    ShowGlyph(WidgetOf<QToolButton>(*this), glyph_);
}

void TSpeedButton::SetNumGlyphs(int numGlyphs) {
    glyph_.NumGlyphs = numGlyphs;
    ShowGlyph(WidgetOf<QToolButton>(*this), glyph_);
}

TBitBtn::TBitBtn(TComponent* owner)
    : TWinControl(owner, std::make_unique<TWidget>(new QPushButton)) {
    auto* button = WidgetOf<QPushButton>(*this);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this] { Guarded([this] { Click(); }); });
}

void TBitBtn::SetGlyph(const TBitmap& glyph) {
    glyph_.Bitmap = glyph;
    ShowGlyph(WidgetOf<QPushButton>(*this), glyph_);
}

void TBitBtn::SetNumGlyphs(int numGlyphs) {
    glyph_.NumGlyphs = numGlyphs;
    ShowGlyph(WidgetOf<QPushButton>(*this), glyph_);
}

}  // namespace vcl
