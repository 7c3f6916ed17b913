/*
 * Glyph buttons cut one bitmap strip into a per-state icon for a Qt button and pass its clicks to
 * Click through Guarded. The speed button paints through a cached picture, so repeated repaints of
 * an unchanged look become one copy. SetGlyph and SetNumGlyphs each rebuild the icon, so they may
 * be called in either order.
 */
#include "platform/vcl/Buttons.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <algorithm>
#include <tuple>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/QtConvert.h"
#include "platform/vcl/TWidget.h"

namespace vcl {

namespace {

// A tool button that keeps its last look as a picture. The figures below the window's
// speed buttons overlap them by a row, so each change of a figure repaints a button
// too; while the button looks the same, that repaint is a copy.
class SpeedButtonWidget : public QToolButton {
protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Every input the style draws from is captured; the icon and palette cache keys change
        // when their contents change, so a new glyph or colour forces a redraw.
        const Look look{
            style(),         option.state,      option.activeSubControls, option.rect.size(),
            option.iconSize, icon().cacheKey(), palette().cacheKey(),     devicePixelRatio()};
        if (picture_.isNull() || look != look_) {
            // The picture is sized in device pixels: a 40×30 button at ratio 2 gets an 80×60
            // pixmap, drawn back at its logical size.
            picture_ = QPixmap(option.rect.size() * look.pixelRatio);
            picture_.setDevicePixelRatio(look.pixelRatio);
            // The transparent fill lets the parent show through wherever the style leaves pixels
            // blank.
            picture_.fill(Qt::transparent);
            QPainter painter(&picture_);
            style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
            look_ = look;
        }
        QPainter(this).drawPixmap(0, 0, picture_);
    }

private:
    // What the style draws a tool button from.
    struct Look {
        const QStyle* style = nullptr;
        QStyle::State state;
        QStyle::SubControls active;
        QSize size;
        QSize iconSize;
        qint64 icon = 0;
        qint64 palette = 0;
        qreal pixelRatio = 1;

        bool operator!=(const Look& other) const {
            return std::tie(style, state, active, size, iconSize, icon, palette, pixelRatio) !=
                   std::tie(other.style, other.state, other.active, other.size, other.iconSize,
                            other.icon, other.palette, other.pixelRatio);
        }
    };

    QPixmap picture_;
    Look look_;
};

}  // namespace

template <typename Base>
TGlyphButton<Base>::TGlyphButton(TComponent* owner, std::unique_ptr<TWidget> widget)
    : Base(owner, std::move(widget)) {
    auto* button = WidgetOf<QAbstractButton>(*this);
    // Click runs inside Guarded rather than directly in Qt's signal call.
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
    // Counts outside 1 to 4 are clamped: a 64-pixel strip with NumGlyphs 4 gives four 16-pixel
    // images, and with 0 it gives one 64-pixel image.
    const int count = std::clamp(numGlyphs_, 1, 4);
    const int width = strip.width() / count;
    QIcon icon;
    // A strip narrower than the count, or no glyph at all, leaves the icon empty.
    if (width > 0) {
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
            // The fourth image is the On state, shown while a checkable button is checked.
            icon.addPixmap(image(3), QIcon::Normal, QIcon::On);
        }
    }
    auto* button = WidgetOf<QAbstractButton>(*this);
    button->setIcon(icon);
    button->setIconSize(QSize(width, strip.height()));
}

// Both bases are instantiated here, matching the extern declarations in the header.
template class TGlyphButton<TControl>;
template class TGlyphButton<TWinControl>;

TSpeedButton::TSpeedButton(TComponent* owner)
    : TGlyphButton(owner, std::make_unique<TWidget>(new SpeedButtonWidget)) {
    auto* button = WidgetOf<QToolButton>(*this);
    // NoFocus keeps a click from taking the focus away from the control that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

TBitBtn::TBitBtn(TComponent* owner)
    : TGlyphButton(owner, std::make_unique<TWidget>(new QPushButton)) {
    // Without autoDefault, a focused push button in a dialog does not become the default button
    // that Enter presses.
    WidgetOf<QPushButton>(*this)->setAutoDefault(false);
}

}  // namespace vcl
