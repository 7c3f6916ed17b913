/*
 * Builds the byte blocks a drag offers the shell: a CF_HDROP file list of UTF-16 paths, a one-item
 * ANSI file group descriptor naming a ".url" shortcut, and that shortcut file's text. FileNameFrom
 * cleans a title into the name that ShortcutDescriptorBlock copies into the descriptor's name
 * field, which stays NUL-ended because the block is zero-filled and the name is cut short enough.
 */
#include "platform/ole/ShellDragBlocks.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/AsciiText.h"
#include "platform/ole/ShlObj.h"

namespace {

// Added after every descriptor name; its length is taken off the name's room.
constexpr std::string_view ShortcutExtension = ".url";

bool AllowedInFileName(unsigned char c) {
    // Control characters and DEL never go into a name.
    if (c < 0x20 || c == 0x7F) {
        return false;
    }
    // Names must also be valid on FAT and NTFS volumes, such as USB sticks.
    return std::string_view(R"(/\:*?"<>|)").find(static_cast<char>(c)) == std::string_view::npos;
}

std::string FileNameFrom(std::string_view title) {
    std::string name;
    name.reserve(title.size());
    for (const char c : title) {
        if (AllowedInFileName(static_cast<unsigned char>(c))) {
            name += c;
        }
    }
    // Trimmed after filtering, so spaces left at the ends by dropped characters go too: " a:b "
    // becomes " ab " and then "ab".
    name = std::string(platform::TrimAscii(name, " "));
    // Room for the extension and the NUL; the cut never splits a UTF-8 sequence.
    const std::size_t limit = MAX_PATH - 1 - ShortcutExtension.size();
    if (name.size() > limit) {
        std::size_t cut = limit;
        // With MAX_PATH at 260, limit is 255; if byte 255 is a continuation byte, cut steps back
        // to its lead byte, so the whole sequence is dropped.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return name;
}

}  // namespace

std::string DropFilesBlock(const std::vector<std::u16string>& paths) {
    // One unit for the closing NUL, plus each path's length and its own NUL; skipped paths only
    // make the reservation too large.
    std::size_t units = 1;
    for (const std::u16string& path : paths) {
        units += path.size() + 1;
    }
    std::string block;
    block.reserve(sizeof(DROPFILES) + units * sizeof(char16_t));

    DROPFILES header{};
    // pFiles is the list's offset from the block's start, right after the header; fWide marks the
    // names as UTF-16.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = 1;
    block.append(reinterpret_cast<const char*>(&header), sizeof header);

    constexpr char16_t nul = u'\0';
    const auto append = [&block](const char16_t* units, std::size_t count) {
        block.append(reinterpret_cast<const char*>(units), count * sizeof(char16_t));
    };
    for (const std::u16string& path : paths) {
        // An inner NUL would end the name there, and an empty path would end the list early.
        if (path.empty() || path.find(nul) != std::u16string::npos) {
            continue;
        }
        append(path.data(), path.size());
        append(&nul, 1);
    }
    // The extra NUL ends the list.
    append(&nul, 1);
    return block;
}

std::string ShortcutDescriptorBlock(std::string_view title) {
    const std::string name = FileNameFrom(title);
    if (name.empty()) {
        return {};
    }
    // The count goes in the first four bytes; the zeros left over the rest end the name and leave
    // every other descriptor field zero.
    std::string block(FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_SIZE, '\0');
    const std::uint32_t count = 1;
    std::memcpy(block.data(), &count, sizeof count);
    char* fileName = block.data() + FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_NAME_OFFSET;
    std::memcpy(fileName, name.data(), name.size());
    std::memcpy(fileName + name.size(), ShortcutExtension.data(), ShortcutExtension.size());
    return block;
}

std::string InternetShortcutText(std::string_view url) {
    // Lines end in CRLF.
    std::string text = "[InternetShortcut]\r\nURL=";
    text += url;
    text += "\r\n";
    return text;
}
