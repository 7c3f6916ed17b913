#pragma once

#include <cstdint>
#include <vector>

namespace vcl {

// An XPM picture read into pixels, for a toolkit that has no reader of its own. Each
// pixel is 0xAARRGGBB: "None" is transparent, a colour given by "#RGB", "#RRGGBB" or
// "#RRRRGGGGBBBB", "black" or "white" is opaque. Only the "c" (colour) key is read.
// The pictures are the program's own, compiled in: the array has the lines its header
// counts. Within them, anything malformed (a short row, a pixel of no colour given, an
// unknown colour) yields an empty picture rather than a read past a line.
struct XpmImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // row by row

    bool Empty() const { return pixels.empty(); }
};

XpmImage ReadXpm(const char* const* xpm);

}  // namespace vcl
