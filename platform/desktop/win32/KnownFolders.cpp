#include "platform/desktop/KnownFolders.h"

#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "platform/base/win32/WideText.h"

namespace desktop {

namespace {

struct TaskMemFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// The folder as the shell names it for this user, whether or not it exists now; "" when
// the shell knows none.
std::string KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    // The block is the caller's even when the call fails.
    const std::unique_ptr<wchar_t, TaskMemFree> owner(path);
    return SUCCEEDED(result) && path ? platform::Narrow(path) : std::string();
}

}  // namespace

std::string HomeFolder() {
    return KnownFolder(FOLDERID_Profile);
}

std::string DesktopFolder() {
    return KnownFolder(FOLDERID_Desktop);
}

std::string DownloadFolder() {
    return KnownFolder(FOLDERID_Downloads);
}

}  // namespace desktop
