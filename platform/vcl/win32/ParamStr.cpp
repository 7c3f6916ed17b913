#include "platform/vcl/win32/Win32Text.h"

// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "platform/vcl/SysUtils.h"

namespace vcl {

namespace {

// The command line as the system splits it, UTF-8; the program's own path first.
std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) {
            arguments.push_back(platform::Narrow(words[i]));
        }
        LocalFree(words);
    }
    // The path the system started, rather than as the command line spelled it.
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size()) {
        path.resize(path.size() * 2);
    }
    path.resize(length);
    if (arguments.empty()) {
        arguments.emplace_back();
    }
    arguments[0] = platform::Narrow(path);
    return arguments;
}

}  // namespace

int ParamCount() {
    return std::max(0, static_cast<int>(Arguments().size()) - 1);
}

std::string ParamStr(int index) {
    const std::vector<std::string> arguments = Arguments();
    if (index < 0 || index >= static_cast<int>(arguments.size())) {
        return {};
    }
    return arguments[static_cast<std::size_t>(index)];
}

}  // namespace vcl
