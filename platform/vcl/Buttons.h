#pragma once

#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

// A button that shows a picture: a strip of NumGlyphs images of equal width, for the
// normal, disabled, clicked and down states in that order.
template <typename Base>
class TGlyphButton : public Base {
public:
    const TBitmap& Glyph() const { return glyph_; }
    void SetGlyph(const TBitmap& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int numGlyphs);

protected:
    TGlyphButton(TComponent* owner, std::unique_ptr<TWidget> widget);

private:
    void ShowGlyph();

    TBitmap glyph_;
    int numGlyphs_ = 1;
};

// A button with a picture that never takes the keyboard focus.
class TSpeedButton : public TGlyphButton<TControl> {
public:
    explicit TSpeedButton(TComponent* owner);
};

// A push button with a picture; it takes the focus like any push button.
class TBitBtn : public TGlyphButton<TWinControl> {
public:
    explicit TBitBtn(TComponent* owner);
};

extern template class TGlyphButton<TControl>;
extern template class TGlyphButton<TWinControl>;

}  // namespace vcl
