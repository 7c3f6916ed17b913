#include "platform/vcl/Graphics.h"

#include <QPalette>

#include "platform/vcl/qt/QtConvert.h"

namespace vcl {

TBitmap::TBitmap() : image_(std::make_unique<Image>()) {
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other) : image_(std::make_unique<Image>(*other.image_)) {
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    *image_ = *other.image_;
    return *this;
}

void TBitmap::LoadFromXpm(const char* const* xpm) {
    image_->pixmap = QPixmap(xpm);
}

bool TBitmap::Empty() const {
    return image_->pixmap.isNull();
}

int TBitmap::Width() const {
    return image_->pixmap.width();
}

int TBitmap::Height() const {
    return image_->pixmap.height();
}

QColor ToQColor(TColor color, const QPalette& palette) {
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        switch (value & 0xFFu) {
            case 0x08:
                return palette.color(QPalette::WindowText);
            case 0x0F:
                return palette.color(QPalette::Button);
            default:
                return palette.color(QPalette::Window);
        }
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

namespace {

// The Windows bitmap fonts the window was laid out with are absent on Linux; these
// sans-serifs are the nearest in width at the same small pixel heights. Small Fonts
// is a narrow face: at its height only a narrow one keeps ten-digit figures within
// the places laid out for them.
void RegisterFontSubstitutes() {
    static const bool registered = [] {
        const QStringList nearest{"Liberation Sans", "Arimo", "DejaVu Sans"};
        QFont::insertSubstitutions("Small Fonts", QStringList{"Liberation Sans Narrow"} + nearest);
        QFont::insertSubstitutions("MS Sans Serif", nearest);
        return true;
    }();
    (void)registered;
}

}  // namespace

QFont ToQFont(const TFont& font) {
    RegisterFontSubstitutes();
    QFont qfont(ToQString(font.Name));
    qfont.setStyleHint(QFont::SansSerif);
    qfont.setPixelSize(font.Height);
    qfont.setBold(font.Style & fsBold);
    qfont.setItalic(font.Style & fsItalic);
    qfont.setUnderline(font.Style & fsUnderline);
    qfont.setStrikeOut(font.Style & fsStrikeOut);
    return qfont;
}

}  // namespace vcl
