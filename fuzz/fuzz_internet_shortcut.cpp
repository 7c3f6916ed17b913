// The Internet shortcut reader on any file: the file reader, which pulls the file in
// pieces, and the reader of text in memory must agree on every input, and a read
// must depend only on the lines it needs.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "droptargets/InternetShortcut.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTempDir.h"

namespace {

constexpr std::string_view Header = "[InternetShortcut]";
const std::string Untouched = "untouched";

const std::string& ShortcutPath() {
    static const std::string path = (FuzzTempDir() / "link.url").string();
    return path;
}

void WriteShortcut(std::string_view bytes) {
    std::ofstream out(ShortcutPath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    WriteShortcut(text);

    std::string fromFile = Untouched;
    const bool fileRead = ReadInternetShortcut(ShortcutPath(), fromFile);
    std::string fromText = Untouched;
    const bool textRead = ReadInternetShortcutText(text, fromText);

    FUZZ_CHECK(fileRead == textRead);
    FUZZ_CHECK(fromFile == fromText);
    if (!textRead) {
        FUZZ_CHECK(fromText == Untouched);
        return 0;
    }

    // A URL comes from one line behind the header: a run of the text holding no line
    // stop.
    FUZZ_CHECK(text.starts_with(Header));
    FUZZ_CHECK(fromText.size() <= MaxShortcutLine);
    FUZZ_CHECK(fromText.find_first_of("\r\x1a") == std::string::npos);
    FUZZ_CHECK(text.find(fromText) != std::string_view::npos);

    // The lines it took are whole already: a line stop and anything after it change
    // nothing.
    std::string extended(text);
    extended += '\r';
    extended.append(text.substr(0, 64));
    std::string fromExtended = Untouched;
    FUZZ_CHECK(ReadInternetShortcutText(extended, fromExtended));
    FUZZ_CHECK(fromExtended == fromText);
    return 0;
}
