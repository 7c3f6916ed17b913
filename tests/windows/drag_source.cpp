// A Windows drag source for the tests of the program under Wine: a small window whose
// area starts an OLE drag of one link, as a Windows browser offers it: the wide
// "UniformResourceLocatorW" alone, copy and link allowed.
//
//   drag_source LEFT TOP URL
//
// Reports on standard output, one line each: "ready" once the window shows, then
// "end RESULT EFFECT" when the drag is over (EFFECT the drop target's last word, 0 for
// none), and exits.
#include <windows.h>
// After windows.h, which they need.
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace {

// WriteFile on the raw handle bypasses the C runtime's buffering, so a reader sees each line as
// soon as it is written.
void Report(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

// One link in one format, in a global block made afresh for each reader.
class LinkData : public IDataObject {
public:
    explicit LinkData(std::wstring url)
        : url_(std::move(url)),
          format_(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"UniformResourceLocatorW"))) {}
    virtual ~LinkData() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 and only this object touches it; it is not atomic.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            // The last Release destroys the object, so after it returns 0 the caller must not use
            // it.
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) {
            return DV_E_FORMATETC;
        }
        // The terminator is included, e.g. a 20-character URL gives 21 × 2 = 42 bytes.
        const SIZE_T bytes = (url_.size() + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!block) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(GlobalLock(block), url_.c_str(), bytes);
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        // With no release object, the reader frees the block itself through ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // tymed is a bit mask, so a reader offering several media, HGLOBAL among them, still
        // matches.
        return format && format->cfFormat == format_ && (format->tymed & TYMED_HGLOBAL) &&
                       format->dwAspect == DVASPECT_CONTENT
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // The contract asks for ptd to be cleared even when no canonical form is given.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (direction != DATADIR_GET) {
            return E_NOTIMPL;
        }
        // An lindex of -1 asks for the whole content; the enumerator lists this single format.
        FORMATETC format{format_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return SHCreateStdEnumFmtEtc(1, &format, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    ULONG references_ = 1;
    const std::wstring url_;
    const CLIPFORMAT format_;
};

// Drops when the button goes up, gives up on Escape.
class Source : public IDropSource {
public:
    virtual ~Source() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDropSource) {
            *out = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, because the source lives on the stack of WindowProc for the whole of
    // DoDragDrop and is never deleted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) {
            return DRAGDROP_S_CANCEL;
        }
        // Releasing the left button ends the drag with a drop; holding it keeps the drag going.
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Set by main before the window exists; the window procedure reads it on each click.
std::wstring Url;

struct Releaser {
    void operator()(IUnknown* object) const { object->Release(); }
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        // Born with its one reference, which the holder gives up.
        const std::unique_ptr<LinkData, Releaser> data(new LinkData(Url));
        Source source;
        DWORD effect = DROPEFFECT_NONE;
        // DoDragDrop runs its own loop and returns only once the drop, cancel or failure is known;
        // effect holds the target's last answer.
        const HRESULT result =
            DoDragDrop(data.get(), &source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
        // Any other result, such as an error HRESULT, is reported as failed.
        const char* outcome = result == DRAGDROP_S_DROP     ? "drop"
                              : result == DRAGDROP_S_CANCEL ? "cancel"
                                                            : "failed";
        Report(std::string("end ") + outcome + " " + std::to_string(effect));
        // One drag per run; the quit message ends the loop in main, so the process exits after its
        // single report.
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
    int argc = 0;
    // CommandLineToArgvW's array must be freed with LocalFree, which the deleter does.
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> arguments(
        CommandLineToArgvW(GetCommandLineW(), &argc), &LocalFree);
    // Four entries: the program name plus LEFT, TOP and URL.
    if (!arguments || argc != 4) {
        std::fputs("usage: drag_source LEFT TOP URL\n", stderr);
        return 2;
    }
    wchar_t** argv = arguments.get();
    Url = argv[3];
    // OLE must be initialised on this thread before DoDragDrop can be used.
    if (FAILED(OleInitialize(nullptr))) {
        return 1;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The system colour index plus one is how a class brush names a system colour.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"ZelkTestDragSource";
    RegisterClassExW(&windowClass);
    // _wtoi gives 0 for text that is not a number, so bad coordinates put the window at the
    // screen's corner.
    const HWND window = CreateWindowExW(
        0, L"ZelkTestDragSource", L"zelk drag source", WS_POPUP | WS_VISIBLE | WS_BORDER,
        _wtoi(argv[1]), _wtoi(argv[2]), 120, 80, nullptr, nullptr, instance, nullptr);
    UpdateWindow(window);
    // Sent only after the window is painted, so the caller can start pressing on it.
    Report("ready");
    MSG message;
    // GetMessageW returns 0 on the quit message and -1 on error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    OleUninitialize();
    return 0;
}
