#pragma once

#include <string>

#include "platform/vcl/Controls.h"
#include "platform/vcl/TEvent.h"

namespace vcl {

enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = TEvent<TObject*, TCloseAction&>;

// A top-level window. Left and Top place its frame on the screen; its size is given
// as the size of its client area. With a single border the user cannot resize it.
//
// OnCreate is raised once the form and everything in it exists (the application
// object's CreateForm does that), OnDestroy just before its owner destroys it; an
// exception from either is reported and the form goes on.
// Closing it (close box, system menu, Close) raises OnClose; closing the main form
// ends the application's message loop instead of hiding it.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientSize(int width, int height);
    void SetBounds(int left, int top, int width, int height) override;

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle borderStyle);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons borderIcons);

    void SetVisible(bool visible) override;
    void Close();
    // Whether the form is the window that has the user's attention (the active window).
    bool Active() const;

    // Whether the form's OnKeyPress sees the keys typed into its controls before they do.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool keyPreview) { keyPreview_ = keyPreview; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;

    void AfterConstruction();
    void BeforeDestruction() override;

protected:
    void ApplyColor() override;

private:
    void ApplyWindowFrame();

    std::string caption_;
    TBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    bool destroying_ = false;
    bool keyPreview_ = false;
};

}  // namespace vcl
