#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file name a Content-Disposition header value carries, before it is made safe; null
// when it names none or cannot be parsed. filename* (UTF-8 or ISO-8859-1) wins over
// RFC 2231 continuations (filename*0, filename*1, ...), which win over filename; one that
// cannot be decoded gives way to the next. A name given twice is ambiguous: no name.
// Any path is dropped. A plain filename is not percent-decoded; one that is not UTF-8 is
// read as ISO-8859-1, and one made only of RFC 2047 encoded words is decoded.
std::optional<std::string> ContentDispositionFileName(std::string_view header);
