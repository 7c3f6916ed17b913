#pragma once

// The name a download is saved under, chosen as browsers choose it: the server's
// Content-Disposition name first, else the URL's last segment, then made safe to create
// in the target folder. A hostile server must not reach outside that folder, hide the
// file as a dot file, or drop a launcher on the Desktop.

#include <optional>
#include <string>
#include <string_view>

#include "httpreader/ContentDisposition.h"

// The last path segment of a URL, without query and fragment, percent-decoded as UTF-8
// bytes; empty when the URL has none (a folder URL ".../dir/", a host's root). Without a
// "scheme://" the first segment is the host, as when a user types "host/dir/file.zip".
// A decoded %2F or %5C is no separator: it stays in the name.
std::string UrlFileName(std::string_view url);

// A name that is safe to create in the target folder: "/", "\", control characters
// (C0, DEL, C1) and bidirectional controls become "_", invalid UTF-8 becomes U+FFFD,
// leading and trailing dots and white space go, at most 255 bytes keeping the extension,
// ".download" after a name that ends in ".desktop", and "download" for nothing left.
// Where the host refuses more (Windows: reserved characters, device names, trailing
// dots), its own rules apply too (platform::files::MakeNameSafeForHost).
std::string SafeFileName(std::string_view name);

// ContentDispositionFileName of the header, else the URL's, else "download"; then made safe.
std::string DownloadFileName(std::optional<std::string_view> contentDisposition,
                             std::string_view url);

// "name (n).ext" for n >= 1, as browsers number a name that is taken; ".tar.gz" and its
// kin count as one extension. Still at most 255 bytes: the stem is cut.
std::string NumberedFileName(std::string_view name, int n);

inline constexpr const char* DefaultFileName = "download";
