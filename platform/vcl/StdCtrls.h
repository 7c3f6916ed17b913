#pragma once

#include <string>

#include "platform/vcl/Controls.h"

namespace vcl {

// Where a label's text sits in its rectangle: at the left, at the right or in the
// middle.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A line of text that takes no focus. With AutoSize it sizes itself to its text,
// keeping the edge its Alignment names where it was: the left edge, the right edge or
// the middle. A label tied to a FocusControl names that control for assistive
// technology.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    // Setting the text it already shows costs nothing; a new text is drawn with the
    // next display frame.
    void SetCaption(const std::string& caption);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    TAlignment Alignment() const { return alignment_; }
    // The edge kept is the one of the label as it shows its current text now.
    void SetAlignment(TAlignment alignment);

    // Places the label anew; later changes of its text keep the edge of this place.
    void SetBounds(int left, int top, int width, int height) override;

    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* control);

protected:
    void UpdateDisplay() override;
    void ApplyColor() override;
    bool HintNamesControl() const override { return false; }
    // With the caption, at the next frame: a screen reader never reads a caption and a
    // hint that were not shown together.
    void ApplyHint() override { RequestDisplay(); }

private:
    // The left that keeps the kept edge for a text this wide.
    int KeptLeft(int width) const;

    std::string caption_;
    bool autoSize_ = true;
    TAlignment alignment_ = taLeftJustify;
    // The kept edge in half pixels, so that a middle between two pixels stays exact
    // however often the text changes.
    int keptEdge2_ = 0;
    TWinControl* focusControl_ = nullptr;
};

// A single-line edit box.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);

    std::string Text() const;
    void SetText(const std::string& text);
    void Clear() { SetText({}); }

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle borderStyle);

    // Selects `length` characters from `start`, counted from 0.
    void SetSelection(int start, int length);

    // Replaces the selection by the clipboard's text, as the user's paste does.
    void PasteFromClipboard();

protected:
    void ApplyFont() override;
    void ApplyColor() override;

private:
    void ApplyBorder();

    TBorderStyle borderStyle_ = bsSingle;
};

// A push button with a text.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

private:
    std::string caption_;
};

}  // namespace vcl
