#pragma once

// The text of a dragged link as browsers put it in their link formats.

#include <string>
#include <string_view>

struct LinkText {
    std::string url;
    std::string title;
};

// The first two lines of a text that ends at its first NUL, each without its line end
// and trimmed: the URL and the title.
LinkText FirstTwoLines(std::string_view text);

// The bytes of "text/x-moz-url" and its kin as UTF-8, up to the first NUL and no further
// than the first two lines, which is all anyone reads of them. Browsers write them as
// UTF-16 (Firefox on Windows, and on X11 in the machine's order without a byte-order
// mark) or as 8-bit text (Chromium on Wayland); a stray odd byte at the end is dropped.
std::string MozText(std::string_view bytes);
