#include "platform/base/CommandLineAnswer.h"

#include <windows.h>

#include "platform/base/win32/WideText.h"

namespace platform {

namespace {

// The text where a starter of the program reads it: the standard handle it handed down
// (a pipe or a file), else the console of the command prompt that started the program.
// A program built for the window subsystem gets no console of its own.
void WriteForStarter(const std::string& text, const std::wstring& wideText, bool error) {
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    const HANDLE inherited = GetStdHandle(which);
    DWORD written = 0;
    if (inherited && inherited != INVALID_HANDLE_VALUE) {
        WriteFile(inherited, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    const HANDLE console = GetStdHandle(which);
    if (console && console != INVALID_HANDLE_VALUE) {
        std::wstring lines;
        for (const wchar_t c : wideText) {
            if (c == L'\n') {
                lines += L'\r';
            }
            lines += c;
        }
        WriteConsoleW(console, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    }
    FreeConsole();
}

}  // namespace

void ShowCommandLineAnswer(const std::string& caption, const std::string& text, bool error) {
    const std::wstring wideText = WidenReplacing(text);
    WriteForStarter(text, wideText, error);
    MessageBoxW(nullptr, wideText.c_str(), WidenReplacing(caption).c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION) | MB_SETFOREGROUND);
}

}  // namespace platform
