/*
 * TLabel keeps the edge its alignment anchors, doubled so a centre stays exact in integers;
 * KeptLeft turns it back into a left for text of another width.
 */
#include "platform/vcl/StdCtrls.h"

namespace vcl {

void TLabel::SetCaption(const std::string& caption) {
    if (caption == caption_) {
        return;
    }
    caption_ = caption;
    RequestDisplay();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    RequestDisplay();
}

void TLabel::SetBounds(int left, int top, int width, int height) {
    // Every new placement resets the anchored edge.
    TControl::SetBounds(left, top, width, height);
    switch (alignment_) {
        case taLeftJustify:
            keptEdge2_ = 2 * Left();
            break;
        case taRightJustify:
            keptEdge2_ = 2 * (Left() + Width());
            break;
        case taCenter:
            // Twice the centre. Left 10 and Width 25 give 45, and KeptLeft(31) then gives (45 -
            // 31) >> 1 = 7.
            keptEdge2_ = 2 * Left() + Width();
            break;
    }
}

int TLabel::KeptLeft(int width) const {
    switch (alignment_) {
        case taRightJustify:
            return keptEdge2_ / 2 - width;
        case taCenter:
            // Rounded down, the same way for every text, so no drift builds up.
            return (keptEdge2_ - width) >> 1;
        case taLeftJustify:
            break;
    }
    return keptEdge2_ / 2;
}

}  // namespace vcl
