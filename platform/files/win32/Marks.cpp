#include "platform/files/win32/Marks.h"

#include <map>
#include <utility>

#include "platform/base/win32/WideText.h"
#include "platform/files/win32/Handles.h"

namespace platform::files::win32 {

namespace {

// Values this program keeps are short; a longer one is not one of them.
constexpr DWORD MarkLimit = 4096;
constexpr DWORD SideFileLimit = 64 * 1024;

// "user.zelk-downloader.validator" is the stream "zelk-downloader.validator".
std::wstring StreamName(const std::string& name) {
    constexpr std::string_view User = "user.";
    const std::string_view bare = std::string_view(name).starts_with(User)
                                      ? std::string_view(name).substr(User.size())
                                      : std::string_view(name);
    // The program's own mark names, in ASCII: nothing in them to replace.
    return L":" + WidenReplacing(bare);
}

std::optional<std::string> ReadWhole(const std::wstring& path, DWORD limit) {
    const Handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen()) {
        return std::nullopt;
    }
    std::string value(limit, '\0');
    DWORD total = 0;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), value.data() + total, limit - total, &read, nullptr)) {
            return std::nullopt;
        }
        if (read == 0 || (total += read) == limit) {
            break;
        }
    }
    value.resize(total);
    return value;
}

// Writes `value` as the whole of `path`, put on the disk before it returns.
DWORD WriteWhole(const std::wstring& path, const std::string& value, DWORD attributes) {
    const Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen()) {
        return ::GetLastError();
    }
    DWORD written = 0;
    if (!::WriteFile(file.Get(), value.data(), static_cast<DWORD>(value.size()), &written,
                     nullptr) ||
        written != value.size() || !::FlushFileBuffers(file.Get())) {
        return ::GetLastError();
    }
    return ERROR_SUCCESS;
}

// A side file holds records "<name> <length>\n<value>\n", so that any bytes can be a value.
using Records = std::map<std::string, std::string>;

Records ParseSideFile(const std::string& text) {
    Records records;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto space = text.find(' ', at);
        const auto newline = text.find('\n', at);
        if (space == std::string::npos || newline == std::string::npos || space > newline) {
            break;
        }
        std::size_t length = 0;
        for (std::size_t i = space + 1; i < newline; ++i) {
            if (text[i] < '0' || text[i] > '9' || length > SideFileLimit) {
                return records;
            }
            length = length * 10 + static_cast<std::size_t>(text[i] - '0');
        }
        if (newline + 1 + length + 1 > text.size() || text[newline + 1 + length] != '\n') {
            break;  // cut short: what came before still stands
        }
        records[text.substr(at, space - at)] = text.substr(newline + 1, length);
        at = newline + 1 + length + 1;
    }
    return records;
}

std::string SideFileText(const Records& records) {
    std::string text;
    for (const auto& [name, value] : records) {
        text += name + ' ' + std::to_string(value.size()) + '\n' + value + '\n';
    }
    return text;
}

Records ReadSideFile(const std::wstring& path) {
    const auto text = ReadWhole(path + SideSuffix, SideFileLimit);
    return text ? ParseSideFile(*text) : Records();
}

// The whole side file anew, in one step: a program killed while it writes leaves the
// old one, never half of a map.
DWORD WriteSideFile(const std::wstring& path, const Records& records) {
    const std::wstring side = path + SideSuffix;
    if (records.empty()) {
        ::DeleteFileW(side.c_str());
        return ERROR_SUCCESS;
    }
    const std::wstring draft = path + SideDraftSuffix;
    if (const DWORD error = WriteWhole(draft, SideFileText(records), FILE_ATTRIBUTE_HIDDEN);
        error != ERROR_SUCCESS) {
        ::DeleteFileW(draft.c_str());
        return error;
    }
    if (!::MoveFileExW(draft.c_str(), side.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(draft.c_str());
        return error;
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool HasNamedStreams(HANDLE file) {
    DWORD flags = 0;
    return ::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                           0) &&
           (flags & FILE_NAMED_STREAMS) != 0;
}

std::optional<std::string> ReadMarkAt(const std::wstring& path, bool streams,
                                      const std::string& name) {
    if (streams) {
        if (auto value = ReadWhole(path + StreamName(name), MarkLimit)) {
            return value;
        }
    }
    // Also where streams are: a mark that a stream refused went beside the file.
    const Records records = ReadSideFile(path);
    const auto found = records.find(name);
    return found == records.end() ? std::nullopt : std::optional(found->second);
}

DWORD WriteMarkAt(const std::wstring& path, bool streams, const std::string& name,
                  const std::string& value) {
    if (streams) {
        const DWORD error = WriteWhole(path + StreamName(name), value, 0);
        // A volume that claims streams and still refuses one (some network shares) keeps
        // the mark beside the file instead.
        if (error != ERROR_INVALID_NAME && error != ERROR_INVALID_PARAMETER &&
            error != ERROR_NOT_SUPPORTED) {
            return error;
        }
    }
    Records records = ReadSideFile(path);
    records[name] = value;
    return WriteSideFile(path, records);
}

void RemoveMarkAt(const std::wstring& path, bool streams, const std::string& name) {
    if (streams) {
        ::DeleteFileW((path + StreamName(name)).c_str());
    }
    Records records = ReadSideFile(path);
    if (records.erase(name) > 0) {
        WriteSideFile(path, records);
    }
}

void WriteZoneIdentifier(const std::wstring& path, const std::string& url) {
    // A line break in the address would make lines of its own in the zone's file.
    std::string host;
    for (const char c : url) {
        host += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
    WriteWhole(path + L":Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + host + "\r\n",
               0);
}

void MoveSideFile(const std::wstring& from, const std::wstring& to) {
    const std::wstring fromSide = from + SideSuffix;
    const std::wstring toSide = to + SideSuffix;
    if (!::MoveFileExW(fromSide.c_str(), toSide.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(toSide.c_str());
    }
}

void RemoveSideFile(const std::wstring& path) {
    ::DeleteFileW((path + SideSuffix).c_str());
}

bool IsSideFileName(const std::string& name) {
    return name.ends_with(SideSuffixUtf8) || name.ends_with(SideDraftSuffixUtf8);
}

}  // namespace platform::files::win32
