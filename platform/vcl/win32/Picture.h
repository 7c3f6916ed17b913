#pragma once

// How the Windows room holds and draws a picture: the XPM read into pixels, drawn
// with GDI.

#include "platform/base/WinTypes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/XpmImage.h"

namespace vcl {

struct TBitmap::Image {
    XpmImage xpm;
};

// Draws `width` columns of the picture from `sourceLeft` at (left, top), blending
// its transparent pixels with what is there.
void DrawPicture(HDC dc, const TBitmap& picture, int sourceLeft, int width, int left, int top);

}  // namespace vcl
