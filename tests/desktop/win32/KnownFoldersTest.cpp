#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/base/win32/WideText.h"
#include "platform/desktop/KnownFolders.h"

namespace {

struct Folder {
    const char* name;
    std::string (*read)();
    const KNOWNFOLDERID* id;
};

const Folder kFolders[] = {
    {"home", desktop::HomeFolder, &FOLDERID_Profile},
    {"desktop", desktop::DesktopFolder, &FOLDERID_Desktop},
    {"downloads", desktop::DownloadFolder, &FOLDERID_Downloads},
};

std::wstring ShellPath(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::wstring copy = SUCCEEDED(result) && path ? path : L"";
    CoTaskMemFree(path);
    return copy;
}

bool IsAbsolute(const std::wstring& path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    return drive || path.starts_with(L"\\\\");
}

// A fresh prefix has every one of them: Wine makes them with the user's profile.
TEST(KnownFolders, AreAbsoluteExistingFoldersInUtf8) {
    for (const Folder& folder : kFolders) {
        SCOPED_TRACE(folder.name);
        const std::string path = folder.read();
        ASSERT_FALSE(path.empty());
        const std::optional<std::wstring> wide = platform::WidenExactly(path);
        ASSERT_TRUE(wide) << "not UTF-8: " << path;
        EXPECT_EQ(*wide, ShellPath(*folder.id));
        EXPECT_TRUE(IsAbsolute(*wide)) << path;
        const DWORD attributes = GetFileAttributesW(wide->c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << path;
    }
}

// Where the user's folders are, as the shell reads them for this user. Windows moves a
// known folder with SHSetKnownFolderPath, which Wine (8.0) lacks: the test writes the
// registry value that both read instead.
constexpr wchar_t kUserShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kDownloadsValue[] = L"{374DE290-123F-4565-9164-39C4925E467B}";

// The download folder's value for the test's life, and what it was before after.
class MovedDownloads {
public:
    explicit MovedDownloads(const std::wstring& path) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kUserShellFolders, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
        DWORD size = 0;
        had_ = RegQueryValueExW(key_, kDownloadsValue, nullptr, &type_, nullptr, &size) ==
               ERROR_SUCCESS;
        if (had_) {
            old_.resize(size);
            RegQueryValueExW(key_, kDownloadsValue, nullptr, &type_, old_.data(), &size);
        }
        RegSetValueExW(key_, kDownloadsValue, 0, REG_EXPAND_SZ,
                       reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    ~MovedDownloads() {
        if (had_) {
            RegSetValueExW(key_, kDownloadsValue, 0, type_, old_.data(),
                           static_cast<DWORD>(old_.size()));
        } else {
            RegDeleteValueW(key_, kDownloadsValue);
        }
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD type_ = REG_EXPAND_SZ;
    std::vector<BYTE> old_;
};

// The shell's answer reaches the program as UTF-8 whatever its characters: the download
// folder moves to a name beyond any ANSI code page for the test.
TEST(KnownFolders, NonAsciiFolderComesAsUtf8) {
    const std::wstring original = ShellPath(FOLDERID_Downloads);
    ASSERT_FALSE(original.empty());
    const std::wstring moved = original + L" \x4E0B\x8F7D \xD83D\xDCE6";  // 下载 📦
    ASSERT_TRUE(CreateDirectoryW(moved.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    std::string read;
    {
        const MovedDownloads downloads(moved);
        read = desktop::DownloadFolder();
    }
    RemoveDirectoryW(moved.c_str());

    EXPECT_EQ(read, platform::Narrow(original) + " \xE4\xB8\x8B\xE8\xBD\xBD \xF0\x9F\x93\xA6");
    EXPECT_EQ(desktop::DownloadFolder(), platform::Narrow(original));
}

}  // namespace
