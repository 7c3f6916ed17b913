/*
 * Makes a fresh folder in the system's temporary folder for one test and removes it, contents and
 * all, when the object goes. Names come in as UTF-8 and go through WidenExactly before being
 * joined to the folder, and every path handed back goes through Narrow.
 */
#include "tests/desktop/win32/ShellFolder.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>

#include "platform/base/win32/WideText.h"

namespace {

std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(platform::WidenExactly(text).value());
}

}  // namespace

ShellFolder::ShellFolder() {
    const std::wstring name = L"zelk \x4E0B\x8F7D \xD83D\xDCE6 " +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
}

ShellFolder::~ShellFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ShellFolder::Path() const {
    return platform::Narrow(path_.native());
}

std::string ShellFolder::Child(const std::string& name) const {
    return platform::Narrow((path_ / FromUtf8(name)).native());
}

std::string ShellFolder::Write(const std::string& name, const std::string& contents) const {
    std::ofstream out(path_ / FromUtf8(name), std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) {
        throw std::runtime_error("ShellFolder: cannot write " + name);
    }
    return Child(name);
}
