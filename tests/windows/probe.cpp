// Reads and drives the windows of the program under test from beside it, in the same
// prefix, through the plain window calls a Windows tool would use:
//
//   probe list                      the main form, the application window, the form's children
//   probe settext CLASS N TEXT      sets the text of the form's Nth child of that class
//   probe dialogs                   the message boxes on screen and their texts
//   probe dismiss                   presses OK on every message box
//
// One line per window, fields split by tabs; tabs, line ends and backslashes inside a text
// come escaped. The exit code is 0, or 3 while the program's form is not there yet.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Through the handle the starter gave, so that the bytes reach a pipe unchanged.
void Print(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

// Asked of the window itself: GetWindowText reads no text of another process's control.
std::string TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
        return "<no answer>";
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    text.resize(copied);
    return Escaped(Utf8(text));
}

std::string ClassOf(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return Utf8(name);
}

std::vector<HWND> TopLevel(const wchar_t* windowClass) {
    std::vector<HWND> found;
    HWND at = nullptr;
    while ((at = FindWindowExW(nullptr, at, windowClass, nullptr)) != nullptr) {
        found.push_back(at);
    }
    return found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        found.push_back(child);
    }
    return found;
}

HWND Form() {
    const std::vector<HWND> forms = TopLevel(L"ZelkForm");
    for (HWND form : forms) {
        if (IsWindowVisible(form)) {
            return form;
        }
    }
    return nullptr;
}

std::string Number(long value) {
    return std::to_string(value);
}

int List() {
    const HWND form = Form();
    if (!form) {
        return 3;
    }
    RECT client{};
    GetClientRect(form, &client);
    RECT frame{};
    GetWindowRect(form, &frame);
    const UINT dpi = GetDpiForWindow(form);
    Print("form\t" + Number(client.right) + "\t" + Number(client.bottom) + "\t" +
          Number(frame.left) + "\t" + Number(frame.top) + "\t" + Number(dpi) + "\t" +
          Number(static_cast<long>(GetWindowLongW(form, GWL_STYLE))) + "\t" + TextOf(form));
    for (HWND application : TopLevel(L"ZelkApplication")) {
        Print("application\t" + TextOf(application));
    }
    // In the order of the window list, which is the order the form made them.
    for (HWND child : ChildrenOf(form)) {
        RECT area{};
        GetWindowRect(child, &area);
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&area), 2);
        Print("child\t" + ClassOf(child) + "\t" + Number(area.left) + "\t" + Number(area.top) +
              "\t" + Number(area.right - area.left) + "\t" + Number(area.bottom - area.top) + "\t" +
              (IsWindowVisible(child) ? "visible" : "hidden") + "\t" +
              (IsWindowEnabled(child) ? "enabled" : "disabled") + "\t" + TextOf(child));
    }
    return 0;
}

int SetText(const std::string& windowClass, int index, const wchar_t* text) {
    const HWND form = Form();
    if (!form) {
        return 3;
    }
    int seen = 0;
    for (HWND child : ChildrenOf(form)) {
        if (ClassOf(child) == windowClass && seen++ == index) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 5000, &result);
            return result ? 0 : 1;
        }
    }
    return 1;
}

int Dialogs(bool dismiss) {
    for (HWND dialog : TopLevel(L"#32770")) {
        if (!IsWindowVisible(dialog)) {
            continue;
        }
        if (dismiss) {
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            continue;
        }
        std::string line = "dialog\t" + TextOf(dialog);
        for (HWND child : ChildrenOf(dialog)) {
            line += "\t" + ClassOf(child) + "=" + TextOf(child);
        }
        Print(line);
    }
    return 0;
}

}  // namespace

// The arguments as wide text: the narrow ones come through the ANSI code page, which
// holds few of the characters a path may have.
int main() {
    int argc = 0;
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> arguments(
        CommandLineToArgvW(GetCommandLineW(), &argc), &LocalFree);
    wchar_t** argv = arguments.get();
    if (!argv) {
        return 2;
    }
    const std::string command = argc > 1 ? Utf8(argv[1]) : "";
    if (command == "list") {
        return List();
    }
    if (command == "settext" && argc == 5) {
        return SetText(Utf8(argv[2]), _wtoi(argv[3]), argv[4]);
    }
    if (command == "dialogs" || command == "dismiss") {
        return Dialogs(command == "dismiss");
    }
    std::fputs("usage: probe list | settext CLASS N TEXT | dialogs | dismiss\n", stderr);
    return 2;
}
