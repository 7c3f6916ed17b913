/*
 * Bitmaps held as decoded XPM images behind a pointer. Copy construction and assignment both copy
 * the image itself, so image_ is never null, and the size and emptiness are read from the decoded
 * XPM. DrawPicture alpha-blends one column slice of a bitmap onto a DC.
 */
#include "platform/vcl/Graphics.h"

#include "platform/vcl/win32/Picture.h"

namespace vcl {

TBitmap::TBitmap() : image_(std::make_unique<Image>()) {
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other) : image_(std::make_unique<Image>(*other.image_)) {
}

// Assigns into the existing image, so that no pointer is replaced.
TBitmap& TBitmap::operator=(const TBitmap& other) {
    *image_ = *other.image_;
    return *this;
}

void TBitmap::LoadFromXpm(const char* const* xpm) {
    image_->xpm = ReadXpm(xpm);
}

bool TBitmap::Empty() const {
    return image_->xpm.Empty();
}

int TBitmap::Width() const {
    return image_->xpm.width;
}

int TBitmap::Height() const {
    return image_->xpm.height;
}

void DrawPicture(HDC dc, const TBitmap& picture, int sourceLeft, int width, int left, int top) {
    const XpmImage& xpm = picture.Data().xpm;
    if (xpm.Empty() || width <= 0) {
        return;
    }
    // A 32-bit top-down section with premultiplied alpha, as AlphaBlend takes it.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so row 0 is the picture's top row, as in the
    // XPM pixels.
    info.bmiHeader.biHeight = -xpm.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section) {
        return;
    }
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int row = 0; row < xpm.height; ++row) {
        for (int column = 0; column < width; ++column) {
            const int x = sourceLeft + column;
            const std::uint32_t pixel =
                x < xpm.width ? xpm.pixels[static_cast<std::size_t>(row * xpm.width + x)] : 0;
            const std::uint32_t alpha = pixel >> 24;
            const auto channel = [&](int shift) {
                // Premultiplies each channel: a value of 200 at alpha 128 becomes 200*128/255 =
                // 100.
                return ((pixel >> shift) & 0xFFu) * alpha / 255;
            };
            out[row * width + column] =
                (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(memory, section);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, left, top, width, xpm.height, memory, 0, 0, width, xpm.height, blend);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(section);
}

}  // namespace vcl
