#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/WinTypes.h"

namespace vcl {

// A colour as red in the low byte, green in the next and blue in the third. Values
// with the top byte 0xFF name a colour of the desktop's scheme instead.
using TColor = std::int32_t;

// Where the system's headers have RGB and the character sets as macros (Windows), of
// the same meaning, theirs stand.
#ifndef RGB
constexpr TColor RGB(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}
#endif

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clMaroon = RGB(128, 0, 0);
inline constexpr TColor clGray = RGB(128, 128, 128);
inline constexpr TColor clLime = RGB(0, 255, 0);
inline constexpr TColor clAqua = RGB(0, 255, 255);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

#ifndef ANSI_CHARSET
inline constexpr int ANSI_CHARSET = 0;
inline constexpr int DEFAULT_CHARSET = 1;
#endif

// How text is drawn. Height is the character height in pixels; a font the desktop
// lacks is replaced by the nearest small sans-serif at the same height.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = 11;
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    int Charset = DEFAULT_CHARSET;

    bool operator==(const TFont&) const = default;
};

// A picture held in memory, loaded from an XPM image compiled into the program.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);

    void LoadFromXpm(const char* const* xpm);
    bool Empty() const;
    int Width() const;
    int Height() const;

    struct Image;
    const Image& Data() const { return *image_; }

private:
    std::unique_ptr<Image> image_;
};

}  // namespace vcl
