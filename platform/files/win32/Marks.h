#pragma once

#include <windows.h>

#include <optional>
#include <string>

// Where a file's marks are kept on Windows: in alternate data streams of the file where
// its volume has them ("name:zelk-downloader.validator"), else in one small hidden file
// beside it ("name.zelk-marks") that is renamed and removed with it. Wine on a Linux file
// system has no named streams, so under Wine the side file is what runs.
namespace platform::files::win32 {

inline constexpr const wchar_t* SideSuffix = L".zelk-marks";
inline constexpr const char* SideSuffixUtf8 = ".zelk-marks";
// Where a side file is written before it replaces the one in place.
inline constexpr const wchar_t* SideDraftSuffix = L".zelk-marks.new";
inline constexpr const char* SideDraftSuffixUtf8 = ".zelk-marks.new";

// Whether the volume of the open `file` keeps named streams.
bool HasNamedStreams(HANDLE file);

// The mark `name` ("user.<mark>") of the file `path` whose volume keeps streams or not.
// `path` is the file's own, never followed when it is a link.
std::optional<std::string> ReadMarkAt(const std::wstring& path, bool streams,
                                      const std::string& name);
DWORD WriteMarkAt(const std::wstring& path, bool streams, const std::string& name,
                  const std::string& value);
void RemoveMarkAt(const std::wstring& path, bool streams, const std::string& name);

// The Mark of the Web: the zone of a file that came from the Internet, and from where.
void WriteZoneIdentifier(const std::wstring& path, const std::string& url);

// Moves the side file of `from` to be that of `to`, or, when `from` has none, removes a
// stale one of `to`, so that no file takes another's marks.
void MoveSideFile(const std::wstring& from, const std::wstring& to);
void RemoveSideFile(const std::wstring& path);

// Whether the UTF-8 name is one of the program's side files, never to be listed.
bool IsSideFileName(const std::string& name);

}  // namespace platform::files::win32
