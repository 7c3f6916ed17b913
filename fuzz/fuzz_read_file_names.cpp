// ReadFileNames on any CF_HDROP block. The first input byte says what to do to the rest
// before it becomes the block:
//   bits 0-1  fWide: 0 as it is, 1 cleared (ANSI), 2 set to 1, 3 set to another non-zero
//   bit 2     pFiles set to the header's size, so that the names follow it
//   bit 3     the block is discarded, so that it cannot be locked
//   bit 4     no block at all: a null handle
//   bit 5     the rest is UTF-16 paths split at LF, made into a block by DropFilesBlock
// A header that is forced onto a shorter rest is padded with zeros. The names read
// must be exactly those the block lists, appended to what the list held, and the block
// must be left unlocked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptargets/DropTarget.h"
#include "fuzz/FuzzCheck.h"
#include "platform/ole/GlobalMemory.h"
#include "platform/ole/ShellDragBlocks.h"
#include "platform/ole/ShlObj.h"

namespace {

constexpr std::uint8_t KeepWide = 0, ForceAnsi = 1, ForceWide = 2, ForceOtherWide = 3;
constexpr std::uint8_t ForceOffset = 1 << 2;
constexpr std::uint8_t Discard = 1 << 3;
constexpr std::uint8_t NullBlock = 1 << 4;
constexpr std::uint8_t BuildFromPaths = 1 << 5;

const std::string Kept = "kept";

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    }
    return value;
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// A block that frees itself.
class Block {
public:
    explicit Block(const std::string& bytes) : handle_(GlobalAlloc(GHND, bytes.size())) {
        FUZZ_CHECK(handle_);
        if (!bytes.empty()) {
            void* data = GlobalLock(handle_);
            std::memcpy(data, bytes.data(), bytes.size());
            GlobalUnlock(handle_);
        }
    }
    ~Block() { GlobalFree(handle_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    HGLOBAL Get() const { return handle_; }

private:
    HGLOBAL handle_;
};

// The code points of strict UTF-8, or none when the text is not that.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < Smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        points += point;
        i += length;
    }
    return points;
}

// UTF-16 as code points, each unpaired surrogate standing for U+FFFD.
std::u32string CodePoints(std::u16string_view units) {
    std::u32string points;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool lowNext =
            i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (high && lowNext) {
            points += 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            points += 0xFFFD;
        } else {
            points += unit;
        }
    }
    return points;
}

// The names a list of units holds: each ended by a zero unit, the list by an empty
// name; a name the units end in before its zero is no name.
template <typename Char>
std::vector<std::basic_string<Char>> ListedNames(std::basic_string_view<Char> units) {
    std::vector<std::basic_string<Char>> names;
    for (;;) {
        const std::size_t end = units.find(Char(0));
        if (end == 0 || end == units.npos) {
            return names;
        }
        names.emplace_back(units.substr(0, end));
        units.remove_prefix(end + 1);
    }
}

std::u16string UnitsOf(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

// Both forms compared as code points: ANSI names go through unchanged.
std::vector<std::u32string> ExpectedNames(std::string_view bytes) {
    std::vector<std::u32string> expected;
    if (bytes.size() < sizeof(DROPFILES)) {
        return expected;
    }
    const std::uint32_t offset = Le32(bytes, 0);
    if (offset < sizeof(DROPFILES) || offset >= bytes.size()) {
        return expected;
    }
    const std::string_view names = bytes.substr(offset);
    if (Le32(bytes, 16) != 0) {
        const std::u16string units = UnitsOf(names);
        for (const std::u16string& name : ListedNames<char16_t>(units)) {
            expected.push_back(CodePoints(name));
        }
    } else {
        for (const std::string& name : ListedNames<char>(names)) {
            expected.emplace_back(name.begin(), name.end());
            for (char32_t& c : expected.back()) {
                c = static_cast<unsigned char>(c);
            }
        }
    }
    return expected;
}

void CheckNamesRead(const std::vector<std::string>& read,
                    const std::vector<std::u32string>& expected, bool wide) {
    FUZZ_CHECK(read.size() == expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        FUZZ_CHECK(!read[i].empty());
        if (wide) {
            const std::optional<std::u32string> points = DecodeUtf8(read[i]);
            FUZZ_CHECK(points.has_value());
            FUZZ_CHECK(*points == expected[i]);
        } else {
            FUZZ_CHECK(read[i].size() == expected[i].size());
            for (std::size_t k = 0; k < read[i].size(); ++k) {
                FUZZ_CHECK(static_cast<unsigned char>(read[i][k]) == expected[i][k]);
            }
        }
    }
}

std::string BlockFromPaths(std::string_view rest, std::vector<std::u32string>& expected) {
    std::vector<std::u16string> paths;
    std::u16string path;
    for (const char16_t unit : UnitsOf(rest)) {
        if (unit == u'\n') {
            paths.push_back(std::move(path));
            path.clear();
        } else {
            path += unit;
        }
    }
    paths.push_back(std::move(path));
    // Empty paths, and paths holding a NUL, cannot be listed.
    for (const std::u16string& p : paths) {
        if (!p.empty() && p.find(u'\0') == std::u16string::npos) {
            expected.push_back(CodePoints(p));
        }
    }
    return DropFilesBlock(paths);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::u32string> expected;
    if (mode & BuildFromPaths) {
        bytes = BlockFromPaths(bytes, expected);
        FUZZ_CHECK(ExpectedNames(bytes) == expected);
    } else {
        const std::uint8_t wide = mode & 3;
        if (wide != KeepWide || (mode & ForceOffset)) {
            if (bytes.size() < sizeof(DROPFILES)) {
                bytes.resize(sizeof(DROPFILES), '\0');
            }
            if (mode & ForceOffset) {
                PutLe32(bytes, 0, sizeof(DROPFILES));
            }
            if (wide == ForceAnsi) {
                PutLe32(bytes, 16, 0);
            } else if (wide == ForceWide) {
                PutLe32(bytes, 16, 1);
            } else if (wide == ForceOtherWide) {
                PutLe32(bytes, 16, 0x80000000u);
            }
        }
        expected = ExpectedNames(bytes);
    }
    const bool wide = bytes.size() >= sizeof(DROPFILES) && Le32(bytes, 16) != 0;

    const std::size_t blocksBefore = GlobalBlocksInUse();
    {
        const Block block(bytes);
        HGLOBAL handle = block.Get();
        if (mode & NullBlock) {
            handle = nullptr;
            expected.clear();
        } else if ((mode & Discard) && !(mode & BuildFromPaths)) {
            FUZZ_CHECK(GlobalDiscard(handle) == handle);
            expected.clear();
        }

        std::vector<std::string> list = {Kept};
        FUZZ_CHECK(ReadFileNames(handle, list));  // the list held a name before
        FUZZ_CHECK(list.front() == Kept);
        list.erase(list.begin());
        CheckNamesRead(list, expected, wide);

        std::vector<std::string> fresh;
        FUZZ_CHECK(ReadFileNames(handle, fresh) == !expected.empty());
        FUZZ_CHECK(fresh == list);

        // Every lock was given back: only an unlocked block can be discarded.
        if (handle) {
            FUZZ_CHECK(GlobalDiscard(handle) == handle);
        }
    }
    FUZZ_CHECK(GlobalBlocksInUse() == blocksBefore);
    return 0;
}
