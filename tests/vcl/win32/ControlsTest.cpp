// The controls over Win32, read back through the system's own calls: what a window
// shows, where it sits, what it reports to assistive technology.
#include <gtest/gtest.h>

#include "platform/base/WinTypes.h"

// After windows.h, which they need.
#include <oleacc.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/pictures/download.xpm"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/win32/TWidget.h"
#include "platform/vcl/win32/Win32Text.h"
#include "tests/support/DispatchUntil.h"

using namespace vcl;

namespace {

std::wstring TextOf(HWND window) {
    return WindowText(window);
}

// 64 wide characters are ample for the classes compared here; GetClassNameW truncates a longer
// name rather than overflowing.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

RECT BoundsInParent(HWND window) {
    RECT bounds;
    GetWindowRect(window, &bounds);
    // GetWindowRect gives screen coordinates. MapWindowPoints with a null source converts both
    // corners, the RECT seen as two POINTs, into the parent's client coordinates.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

bool UnderWine() {
    // Wine's ntdll exports wine_get_version and Windows' does not, so finding it is what marks a
    // run under Wine.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Under Wine on X a thread of the desktop process mirrors the clipboard to the X
// server's. It starts beside the first program, and its first act takes the X
// clipboard in, emptying ours and holding it open meanwhile: whatever a test put there
// before is lost. Its window answers a sent message only once that is done.
bool WinesClipboardIsSettled() {
    // Only Wine with an X display has the mirroring thread; anywhere else there is nothing to wait
    // for.
    if (!UnderWine() || GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
        return true;
    }
    HWND manager = nullptr;
    const bool found = DispatchUntil(
        [&] {
            // The manager is a message-only window, so it is looked up under HWND_MESSAGE; the
            // search is retried for up to 60 seconds.
            manager = FindWindowExW(HWND_MESSAGE, nullptr, L"__wine_clipboard_manager", nullptr);
            return manager != nullptr;
        },
        std::chrono::seconds(60));
    DWORD_PTR ignored = 0;
    // WM_NULL does nothing, but the send returns only once the manager's thread handles messages
    // again, after its first clipboard take-over. A zero result means the 60-second timeout ran
    // out.
    return found && SendMessageTimeoutW(manager, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored) != 0;
}

template <typename Control>
Control* Place(TForm& form, int left, int top, int width, int height) {
    // The form owns the control and deletes it, so tests never delete what Place makes.
    auto* control = new Control(&form);
    // Parenting to the form gives the control its window inside the form, so the bounds set next
    // are in the form's client coordinates.
    control->SetParent(&form);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace

// At 96 dpi design pixels and screen pixels are equal. With the fixed frame the system keeps no
// resizing border, and SetBounds' 532 by 92 comes out as the client size, while the frame's corner
// stays at 100, 120.
TEST(Win32Form, ClientAreaIsTheDesignsAtNinetySixDpiWithAFixedFrame) {
    ASSERT_EQ(ScreenDpi(), 96) << "the test display runs at 96 dpi";
    TForm form(nullptr);
    form.SetBorderStyle(bsSingle);
    form.SetBorderIcons(biSystemMenu | biMinimize);
    form.SetCaption("Zelk HTTP Downloader");
    form.SetBounds(100, 120, 532, 92);
    const HWND window = form.Handle();
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 532);
    EXPECT_EQ(client.bottom - client.top, 92);
    EXPECT_EQ(TextOf(window), L"Zelk HTTP Downloader");
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "a single border has no maximise box";
    EXPECT_FALSE(style & WS_THICKFRAME) << "a single border cannot be resized";
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 100);
    EXPECT_EQ(frame.top, 120);
    EXPECT_EQ(GetWindow(window, GW_OWNER), ApplicationWindow())
        << "forms belong to the application window, which has the task-bar button";
}

TEST(Win32Controls, ShowTheirTextsWhereTheDesignPutsThem) {
    TForm form(nullptr);
    form.SetClientSize(532, 92);
    // The 10 by 10 bounds are a placeholder: a label takes its size from its text.
    auto* label = Place<TLabel>(form, 8, 4, 10, 10);
    label->SetCaption("Gedownload: 0 Kb");
    auto* edit = Place<TEdit>(form, 40, 30, 200, 17);
    edit->SetText("http://127.0.0.1/bestand \xC3\xA9\xE2\x82\xAC");  // é€
    auto* button = Place<TButton>(form, 300, 30, 75, 25);
    button->SetCaption("Download");
    UpdateDisplaysNow();

    struct Expected {
        HWND window;
        const wchar_t* windowClass;
        const wchar_t* text;
        RECT bounds;  // for the label: where it starts, its size is its text's
    };
    // Bounds are left, top, right, bottom in the form's client area, with right = left + width.
    // For example the edit gives 40 + 200 = 240 and 30 + 17 = 47. A right of 0 means the size is
    // not checked.
    const Expected expected[] = {
        {WindowOf(*label), L"Static", L"Gedownload: 0 Kb", {8, 4, 0, 0}},
        {edit->Handle(), L"Edit", L"http://127.0.0.1/bestand \u00E9\u20AC", {40, 30, 240, 47}},
        {button->Handle(), L"Button", L"Download", {300, 30, 375, 55}},
    };
    for (const Expected& e : expected) {
        // Compared without case, since a system class name may come back in another case.
        EXPECT_EQ(_wcsicmp(ClassOf(e.window).c_str(), e.windowClass), 0) << e.windowClass;
        EXPECT_EQ(TextOf(e.window), e.text);
        EXPECT_EQ(GetParent(e.window), form.Handle());
        const RECT bounds = BoundsInParent(e.window);
        EXPECT_EQ(bounds.left, e.bounds.left) << e.windowClass;
        EXPECT_EQ(bounds.top, e.bounds.top) << e.windowClass;
        if (e.bounds.right) {
            EXPECT_EQ(bounds.right, e.bounds.right) << e.windowClass;
            EXPECT_EQ(bounds.bottom, e.bounds.bottom) << e.windowClass;
        }
    }
    // The UTF-16 window text must convert back to the same UTF-8 bytes that were set.
    EXPECT_EQ(edit->Text(), "http://127.0.0.1/bestand \xC3\xA9\xE2\x82\xAC");
}

TEST(Win32Label, SizesItselfToItsTextKeepingItsRightEdge) {
    TForm form(nullptr);
    auto* label = Place<TLabel>(form, 100, 4, 50, 13);
    label->SetAlignment(taRightJustify);
    // Bounds are set after the alignment so that the right edge, 100 + 50 = 150, is the one kept
    // as the label grows.
    label->SetBounds(100, 4, 50, 13);  // right edge at 150
    label->SetCaption("1");
    UpdateDisplaysNow();
    const int narrow = label->Width();
    label->SetCaption("1,234,567 Kb");
    UpdateDisplaysNow();
    EXPECT_GT(label->Width(), narrow);
    // The wider caption grows the label to the left, so Left + Width stays at 150 both in the
    // control and in its window.
    EXPECT_EQ(label->Left() + label->Width(), 150);
    const RECT bounds = BoundsInParent(WindowOf(*label));
    EXPECT_EQ(bounds.right, 150);
    EXPECT_EQ(bounds.right - bounds.left, label->Width());
}

TEST(Win32Label, PaintsOnItsFormsColourWithItsFontsColour) {
    TForm form(nullptr);
    // The form's colour is what the label's background must show, since a label has no colour of
    // its own here.
    form.SetColor(RGB(65, 55, 66));
    form.SetClientSize(200, 40);
    auto* label = Place<TLabel>(form, 0, 0, 10, 10);
    // Font returns a copy; the change takes effect only through SetFont.
    TFont font = label->Font();
    font.Color = clAqua;
    label->SetFont(font);
    label->SetCaption("Status");
    UpdateDisplaysNow();
    // What the label asks its parent for is what it paints with.
    const HDC dc = GetDC(WindowOf(*label));
    // The form answers WM_CTLCOLORSTATIC by setting the DC's text and background colours and
    // returning a brush. The test checks all three: text in the font's clAqua, read back as RGB(0,
    // 255, 255), and background and brush in the form's colour.
    const auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(form.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(WindowOf(*label))));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 255, 255));
    EXPECT_EQ(GetBkColor(dc), RGB(65, 55, 66));
    LOGBRUSH logical{};
    GetObjectW(brush, sizeof(logical), &logical);
    EXPECT_EQ(logical.lbColor, RGB(65, 55, 66));
    // The DC from GetDC must be released to the same window.
    ReleaseDC(WindowOf(*label), dc);
}

// A speed button and a gauge have no caption, so their hint becomes the window text, which is the
// name assistive technology reads. A label keeps its caption.
TEST(Win32Controls, ControlsWithoutTextAreNamedByTheirHint) {
    TForm form(nullptr);
    form.SetClientSize(200, 60);
    auto* speed = Place<TSpeedButton>(form, 0, 0, 48, 25);
    TBitmap glyph;
    // A glyph is given so the speed button has a picture and still no text.
    glyph.LoadFromXpm(download_xpm);
    speed->SetGlyph(glyph);
    speed->SetHint("Download starten");
    auto* gauge = Place<TGauge>(form, 0, 30, 150, 14);
    gauge->SetHint("Voortgang");
    auto* label = Place<TLabel>(form, 60, 0, 10, 10);
    label->SetCaption("Klaar");
    label->SetHint("Geen fout");
    UpdateDisplaysNow();
    EXPECT_EQ(TextOf(WindowOf(*speed)), L"Download starten");
    EXPECT_EQ(TextOf(WindowOf(*gauge)), L"Voortgang");
    EXPECT_EQ(TextOf(WindowOf(*label)), L"Klaar") << "a label keeps its caption as its name";

    // What a screen reader gets through Active Accessibility.
    for (const auto& [window, name] : {std::pair{WindowOf(*speed), L"Download starten"},
                                       std::pair{WindowOf(*gauge), L"Voortgang"}}) {
        IAccessible* accessible = nullptr;
        // OBJID_CLIENT gives the system's proxy for the window's client area; CHILDID_SELF then
        // asks about the window itself rather than one of its children.
        ASSERT_EQ(
            AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                       reinterpret_cast<void**>(&accessible)),
            S_OK);
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR read = nullptr;
        EXPECT_EQ(accessible->get_accName(self, &read), S_OK);
        // A null BSTR counts as empty, so it is read as L"". SysFreeString accepts null.
        EXPECT_EQ(std::wstring(read ? read : L""), name);
        SysFreeString(read);
        accessible->Release();
    }

    // A label keeps its caption as its name; its hint describes it.
    IAccessible* accessible = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(WindowOf(*label), static_cast<DWORD>(OBJID_CLIENT),
                                         IID_IAccessible, reinterpret_cast<void**>(&accessible)),
              S_OK);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    BSTR description = nullptr;
    EXPECT_EQ(accessible->get_accName(self, &name), S_OK);
    EXPECT_EQ(std::wstring(name ? name : L""), L"Klaar");
    // The result is not checked, and description may stay null, which the read below allows for.
    accessible->get_accDescription(self, &description);
    // Wine's annotation service takes the description and drops it (a stub): there the
    // description is not read back.
    if (!UnderWine()) {
        EXPECT_EQ(std::wstring(description ? description : L""), L"Geen fout");
    }
    SysFreeString(name);
    SysFreeString(description);
    accessible->Release();
}

// A click fires on button-up over the button; a press inside released outside fires none. A speed
// button must not take the focus from the edit.
TEST(Win32SpeedButton, ClicksOnReleaseAndNeverTakesTheFocus) {
    TForm form(nullptr);
    form.SetClientSize(200, 60);
    auto* edit = Place<TEdit>(form, 0, 0, 100, 17);
    auto* speed = Place<TSpeedButton>(form, 0, 30, 48, 25);
    int clicks = 0;
    speed->OnClick = TNotifyEvent(nullptr, [&](TObject*) { ++clicks; });
    form.Show();
    edit->SetFocus();
    ASSERT_TRUE(edit->Focused());
    const HWND window = WindowOf(*speed);
    // The mouse position in lParam is in the button's client coordinates.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(clicks, 0);
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(clicks, 1);
    // Released outside: no click.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    // 200, 200 lies outside the 48 by 25 button.
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(edit->Focused());
}

TEST(Win32Controls, ButtonsClickAndDisabledOnesDoNot) {
    TForm form(nullptr);
    auto* button = Place<TButton>(form, 0, 0, 75, 25);
    auto* bitBtn = Place<TBitBtn>(form, 80, 0, 17, 17);
    int clicks = 0;
    const TNotifyEvent count(nullptr, [&](TObject*) { ++clicks; });
    button->OnClick = count;
    bitBtn->OnClick = count;
    // Each BM_CLICK is sent, so the click, and OnClick with it, has happened by the time the call
    // returns.
    SendMessageW(button->Handle(), BM_CLICK, 0, 0);
    SendMessageW(bitBtn->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);
    // Under Wine a disabled button still clicks on BM_CLICK: the control holds the
    // click back itself.
    button->SetEnabled(false);
    bitBtn->SetEnabled(false);
    // Disabling reaches the system window as well, not just the control's own state.
    EXPECT_FALSE(IsWindowEnabled(button->Handle()));
    SendMessageW(button->Handle(), BM_CLICK, 0, 0);
    SendMessageW(bitBtn->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);
}

// A 102 by 12 gauge has a one-pixel black border around a 100-pixel interior. A progress of 50 out
// of 100 fills the left half of that interior, so x = 10 and x = 49 are bar while x = 52 and x =
// 99 are background.
TEST(Win32Gauge, DrawsItsBarBorderAndBackground) {
    TForm form(nullptr);
    form.SetClientSize(200, 40);
    auto* gauge = Place<TGauge>(form, 10, 10, 102, 12);
    gauge->SetBackColor(clWhite);
    gauge->SetForeColor(RGB(0, 0, 128));
    gauge->SetShowText(false);
    gauge->SetMaxValue(100);
    gauge->SetProgress(50);
    UpdateDisplaysNow();
    // Drawn into a bitmap of our own through the window's paint.
    const HWND window = WindowOf(*gauge);
    const HDC screen = GetDC(window);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 102, 12);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    // WM_PRINTCLIENT makes the gauge paint its client area into the memory DC, so the probes read
    // its own drawing rather than whatever is on screen.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    struct Probe {
        int x, y;
        COLORREF colour;
        const char* what;
    };
    const Probe probes[] = {
        {0, 0, RGB(0, 0, 0), "border"},      {101, 11, RGB(0, 0, 0), "border"},
        {10, 6, RGB(0, 0, 128), "bar"},      {49, 6, RGB(0, 0, 128), "bar"},
        {52, 6, RGB(255, 255, 255), "back"}, {99, 6, RGB(255, 255, 255), "back"},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(GetPixel(memory, p.x, p.y), p.colour) << p.what << " at " << p.x;
    }
    // The old bitmap goes back into the DC first, because a bitmap still selected into a DC cannot
    // be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
}

TEST(Win32Edit, PastesTheClipboardsUnicodeText) {
    // Without waiting for Wine's clipboard thread, its first act could empty what this test puts
    // on the clipboard.
    ASSERT_TRUE(WinesClipboardIsSettled());
    TForm form(nullptr);
    auto* edit = Place<TEdit>(form, 0, 0, 200, 17);
    const std::wstring text = L"http://127.0.0.1/\u00E9\u20AC.zip";
    ASSERT_TRUE(OpenClipboard(form.Handle()));
    EmptyClipboard();
    // The size counts the terminating null, which CF_UNICODETEXT text must have.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(block), text.c_str(), bytes);
    GlobalUnlock(block);
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, block));  // the clipboard owns it now
    CloseClipboard();

    edit->SetText("old");
    // All three characters are selected, so the paste replaces "old" rather than inserting before
    // it.
    edit->SetSelection(0, 3);
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "http://127.0.0.1/\xC3\xA9\xE2\x82\xAC.zip");

    // And back: what the box copies is the same Unicode text.
    ASSERT_TRUE(OpenClipboard(form.Handle()));
    // Emptied first so that text left from the paste step cannot pass for the copied text.
    EmptyClipboard();
    CloseClipboard();
    edit->SetSelection(0, static_cast<int>(text.size()));
    // WM_COPY copies the edit's selection, here its whole text.
    SendMessageW(edit->Handle(), WM_COPY, 0, 0);
    ASSERT_TRUE(OpenClipboard(form.Handle()));
    const HANDLE copied = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(copied);
    // GlobalLock gives a pointer for reading only until GlobalUnlock; the clipboard still owns the
    // block.
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(copied))), text);
    GlobalUnlock(copied);
    CloseClipboard();
}

// With key preview the form's OnKeyPress sees each character first, and setting key to 0 consumes
// it. Enter reaches the form, then the edit, which zeroes it, so nothing is typed. Escape is
// zeroed by the form, so the edit never sees it. 'a' reaches both and is typed. The euro sign
// raises no event but is typed, leaving the edit's text as "a" followed by the euro sign.
TEST(Win32KeyPress, FormPreviewsEnterAndEscapeAndZeroConsumes) {
    TForm form(nullptr);
    auto* edit = Place<TEdit>(form, 0, 0, 200, 17);
    std::vector<std::string> seen;
    form.SetKeyPreview(true);
    form.OnKeyPress = TKeyPressEvent(nullptr, [&](TObject*, char& key) {
        // key is a char; VK_RETURN (13) and VK_ESCAPE (27) equal the control characters WM_CHAR
        // carries for those keys, so they can be compared directly.
        seen.push_back(std::string("form ") + (key == VK_RETURN   ? "enter"
                                               : key == VK_ESCAPE ? "escape"
                                                                  : std::string(1, key)));
        if (key == VK_ESCAPE) {
            key = 0;
        }
    });
    edit->OnKeyPress = TKeyPressEvent(nullptr, [&](TObject*, char& key) {
        seen.push_back(std::string("edit ") + (key == VK_RETURN ? "enter" : std::string(1, key)));
        if (key == VK_RETURN) {
            key = 0;
        }
    });
    SendMessageW(edit->Handle(), WM_CHAR, VK_RETURN, 0);
    SendMessageW(edit->Handle(), WM_CHAR, VK_ESCAPE, 0);
    SendMessageW(edit->Handle(), WM_CHAR, L'a', 0);
    SendMessageW(edit->Handle(), WM_CHAR, L'\u20AC', 0);  // past Latin-1: no event, typed
    const std::vector<std::string> expected{"form enter", "edit enter", "form escape", "form a",
                                            "edit a"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(edit->Text(), "a\xE2\x82\xAC") << "consumed keys type nothing, the rest do";

    form.SetKeyPreview(false);
    seen.clear();
    // Without preview only the edit sees Escape, which arrives as the raw character 0x1b.
    SendMessageW(edit->Handle(), WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"edit \x1b"});
}

TEST(Win32Focus, TabMovesByTabOrderSkippingDisabledAndNonStops) {
    TForm form(nullptr);
    form.SetClientSize(300, 100);
    auto* first = Place<TEdit>(form, 0, 0, 100, 17);
    auto* second = Place<TEdit>(form, 0, 20, 100, 17);
    auto* skipped = Place<TButton>(form, 0, 40, 75, 25);
    auto* third = Place<TButton>(form, 100, 40, 75, 25);
    // The order given, not the order of creation.
    third->SetTabOrder(0);
    first->SetTabOrder(1);
    second->SetTabOrder(2);
    skipped->SetEnabled(false);
    form.Show();
    third->SetFocus();
    ASSERT_TRUE(third->Focused());
    const auto tab = [&] {
        // The key is posted to the focused window and then dispatched, so it goes through the
        // message loop as a real key press does, rather than straight into one window procedure.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        Application->ProcessMessages();
    };
    tab();
    EXPECT_TRUE(first->Focused());
    tab();
    EXPECT_TRUE(second->Focused());
    tab();
    // After second the only later stop is the disabled button, so focus wraps round to third,
    // which is first in the tab order.
    EXPECT_TRUE(third->Focused()) << "the disabled button is passed over, and round again";
}
