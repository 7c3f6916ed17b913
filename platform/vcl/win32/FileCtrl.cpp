#include "platform/vcl/FileCtrl.h"

#include "platform/vcl/win32/Win32Text.h"

// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/TApplication.h"

namespace vcl {

namespace {

// Releases a COM interface when it goes.
template <typename Interface>
struct Held {
    Interface* pointer = nullptr;
    ~Held() {
        if (pointer) {
            pointer->Release();
        }
    }
    Interface* operator->() const { return pointer; }
    void** Out() { return reinterpret_cast<void**>(&pointer); }
};

struct TaskMemory {
    wchar_t* text = nullptr;
    ~TaskMemory() { CoTaskMemFree(text); }
};

}  // namespace

// The system's folder dialog (the common item dialog picking folders), modal to the
// main form: the form takes no input meanwhile, while the dialog's own loop goes on
// delivering the posted reports and timers to the hidden window, so the transfer
// still shows.
bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory) {
    Directory.clear();
    if (!Application) {
        return false;
    }
    Held<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileDialog, dialog.Out()))) {
        return false;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(platform::WidenReplacing(Caption).c_str());
    // Where it starts: the folder given, else the user's desktop.
    Held<IShellItem> start;
    const HRESULT found = Root.empty()
                              ? SHGetKnownFolderItem(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr,
                                                     IID_IShellItem, start.Out())
                              : SHCreateItemFromParsingName(platform::WidenReplacing(Root).c_str(),
                                                            nullptr, IID_IShellItem, start.Out());
    if (SUCCEEDED(found)) {
        dialog->SetFolder(start.pointer);
    }
    TForm* owner = Application->MainForm();
    if (FAILED(dialog->Show(owner ? owner->Handle() : nullptr))) {
        return false;  // cancelled, or the dialog could not be shown
    }
    Held<IShellItem> chosen;
    TaskMemory path;
    if (FAILED(dialog->GetResult(&chosen.pointer)) ||
        FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path.text)) || !path.text) {
        return false;
    }
    Directory = platform::Narrow(path.text);
    return !Directory.empty();
}

}  // namespace vcl
