#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

// A picture for a button: a strip of NumGlyphs images of equal width, for the normal,
// disabled, clicked and down states in that order.
struct TGlyph {
    TBitmap Bitmap;
    int NumGlyphs = 1;
};

// A button with a picture that never takes the keyboard focus.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* owner);

    const TBitmap& Glyph() const { return glyph_.Bitmap; }
    void SetGlyph(const TBitmap& glyph);
    int NumGlyphs() const { return glyph_.NumGlyphs; }
    void SetNumGlyphs(int numGlyphs);

private:
    TGlyph glyph_;
};

// A push button with a picture; it takes the focus like any push button.
class TBitBtn : public TWinControl {
public:
    explicit TBitBtn(TComponent* owner);

    const TBitmap& Glyph() const { return glyph_.Bitmap; }
    void SetGlyph(const TBitmap& glyph);
    int NumGlyphs() const { return glyph_.NumGlyphs; }
    void SetNumGlyphs(int numGlyphs);

private:
    TGlyph glyph_;
};

}  // namespace vcl
