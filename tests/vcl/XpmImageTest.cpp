// The XPM reader that a toolkit without one draws the button pictures from: it must
// read every picture of the program as Qt's own reader does, and refuse what is
// malformed without reading past a line.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <vector>

#include "app/pictures/download.xpm"
#include "app/pictures/openfolder.xpm"
#include "app/pictures/paste.xpm"
#include "app/pictures/stop.xpm"
#include "platform/vcl/XpmImage.h"

using vcl::ReadXpm;
using vcl::XpmImage;

TEST(XpmImage, ReadsTheProgramsPicturesAsQtDoes) {
    for (const char* const* xpm : {download_xpm, openfolder_xpm, paste_xpm, stop_xpm}) {
        const XpmImage image = ReadXpm(xpm);
        // Qt's own reader is the reference. Converted to ARGB32, each pixel is an 0xAARRGGBB value
        // that compares directly with image.pixels.
        const QImage qt = QPixmap(xpm).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.Empty()) << xpm[0];
        ASSERT_EQ(image.width, qt.width());
        ASSERT_EQ(image.height, qt.height());
        int transparent = 0;
        for (int y = 0; y < qt.height(); ++y) {
            for (int x = 0; x < qt.width(); ++x) {
                // image.pixels is row-major, width pixels a row.
                const std::uint32_t pixel = image.pixels[y * image.width + x];
                const QRgb expected = qt.pixel(x, y);
                // For a transparent pixel only the alpha byte is checked; its colour bits are not
                // compared.
                if (qAlpha(expected) == 0) {
                    ++transparent;
                    EXPECT_EQ(pixel >> 24, 0u) << xpm[0] << " at " << x << "," << y;
                } else {
                    EXPECT_EQ(pixel, static_cast<std::uint32_t>(expected))
                        << xpm[0] << " at " << x << "," << y;
                }
            }
        }
        // Each picture must have a transparent background, so the transparent branch is exercised
        // for every file.
        EXPECT_GT(transparent, 0) << "each picture has a transparent background";
    }
}

TEST(XpmImage, ReadsEveryColourSpellingAndTwoCharactersAPixel) {
    static const char* const xpm[] = {
        "3 2 5 2",    "..c None", "a.c #F00", "b. c #00FF00", "c. s blue c #00000000FFFF",
        "d. c white", "..a.b.",   "c.d...",
    };
    const XpmImage image = ReadXpm(xpm);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    // Row "..a.b." reads None, red, green; row "c.d..." reads blue, white, None.
    const std::vector<std::uint32_t> expected{0x00000000u, 0xFFFF0000u, 0xFF00FF00u,
                                              0xFF0000FFu, 0xFFFFFFFFu, 0x00000000u};
    EXPECT_EQ(image.pixels, expected);
}

TEST(XpmImage, RefusesWhatIsMalformed) {
    struct Case {
        const char* why;
        std::vector<const char*> lines;
    };
    // Each case must give an empty image. The "missing line" case puts nullptr where the second
    // row should be, so the reader must stop there.
    const Case cases[] = {
        {"no header", {"", ". c None", "."}},
        {"a zero width", {"0 1 1 1", ". c None", ""}},
        {"a side beyond any picture", {"99999 1 1 1", ". c None", "."}},
        {"five characters a pixel", {"1 1 1 5", ".....  c None", "....."}},
        {"a short row", {"3 1 1 1", ". c None", ".."}},
        {"a pixel of no colour given", {"2 1 1 1", ". c None", ".x"}},
        {"an unknown colour name", {"1 1 1 1", ". c chartreuse", "."}},
        {"a bad hex colour", {"1 1 1 1", ". c #12345G", "."}},
        {"a colour line shorter than its pixel", {"1 1 1 2", ".", ".."}},
        {"a missing line", {"1 2 1 1", ". c None", ".", nullptr}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ReadXpm(c.lines.data()).Empty()) << c.why;
    }
    // A null array is refused like any other malformed input.
    EXPECT_TRUE(ReadXpm(nullptr).Empty());
}
