#include "platform/desktop/OpenFile.h"

#include <windows.h>
// The shell's headers after windows.h, which they build on.
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <optional>

#include "platform/base/win32/WideText.h"
#include "platform/desktop/win32/ComApartment.h"

namespace desktop {

namespace {

struct ItemListFree {
    void operator()(ITEMIDLIST* list) const { ILFree(list); }
};

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The path made absolute by the system's own rules (drive, "." and "..", "/" as "\"),
// without a closing separator unless it is a root; none when nothing is there.
std::optional<std::wstring> ExistingAbsolute(const std::string& path) {
    const std::optional<std::wstring> wide = platform::WidenExactly(path);
    if (!wide || wide->empty()) {
        return std::nullopt;
    }
    std::wstring absolute(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(wide->c_str(), static_cast<DWORD>(absolute.size()),
                                              absolute.data(), nullptr);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < absolute.size()) {
            absolute.resize(length);
            break;
        }
        absolute.resize(length);  // the size asked for, with its NUL
    }
    // "C:\" and "\\server\share\" keep theirs.
    while (absolute.size() > 3 && IsSeparator(absolute.back()) &&
           !IsSeparator(absolute[absolute.size() - 2]) && absolute[absolute.size() - 2] != L':') {
        absolute.pop_back();
    }
    if (GetFileAttributesW(absolute.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return absolute;
}

// The shell's "open" of `file`, with `parameters` for a program. The shell warns before
// running a program that carries the mark of a download from the Internet: that check
// stays on.
bool ShellOpen(const std::wstring& file, const wchar_t* parameters) {
    // The handler of a file type may be a COM object.
    const ComApartment com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The call returns when the program has started, not while a thread of the shell's
    // still works on it.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

std::wstring Explorer() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = GetWindowsDirectoryW(folder.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return L"explorer.exe";
    }
    folder.resize(length);
    return folder + L"\\explorer.exe";
}

}  // namespace

bool OpenWithDefaultApplication(const std::string& path) {
    const std::optional<std::wstring> absolute = ExistingAbsolute(path);
    return absolute && ShellOpen(*absolute, nullptr);
}

bool ShowInFolder(const std::string& path) {
    const std::optional<std::wstring> absolute = ExistingAbsolute(path);
    if (!absolute) {
        return false;
    }
    {
        const ComApartment com;
        if (com.Usable()) {
            const std::unique_ptr<ITEMIDLIST, ItemListFree> item(
                ILCreateFromPathW(absolute->c_str()));
            // The whole item and no children: its folder opens with it selected.
            if (item && SUCCEEDED(SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0))) {
                return true;
            }
        }
    }
    // A root has no folder to be selected in: it opens itself.
    if (IsSeparator(absolute->back())) {
        return ShellOpen(*absolute, nullptr);
    }
    // Explorer reads the path between the quotes, which no Windows name holds, so the
    // name cannot end the argument early.
    if (absolute->find(L'"') != std::wstring::npos) {
        return false;
    }
    const std::wstring parameters = L"/select,\"" + *absolute + L"\"";
    return ShellOpen(Explorer(), parameters.c_str());
}

}  // namespace desktop
