#pragma once

// Conversions between the class library's values and Qt's, for the platform layer.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <string>

#include "platform/vcl/Graphics.h"

namespace vcl {

struct TBitmap::Image {
    QPixmap pixmap;
};

inline QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string FromQString(const QString& text) {
    return text.toStdString();
}

// A scheme colour resolves against the widget's palette, so it needs one.
QColor ToQColor(TColor color, const class QPalette& palette);
QFont ToQFont(const TFont& font);

}  // namespace vcl
