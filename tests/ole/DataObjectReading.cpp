/*
 * Gives tests the view a drop target has of a data object: the formats it lists, their names, the
 * bytes of a format's block, and the decoded contents of CF_HDROP and ANSI file group descriptor
 * blocks. ListedFormatNames maps ListedFormats through FormatName, and the named BlockOf overload
 * turns a name into a number before taking the numeric path. Both decoders check a block's size
 * before reading each part and return partly filled results when it is short.
 */
#include "tests/ole/DataObjectReading.h"

#include <QString>
#include <cstring>

#include "platform/ole/ClipboardFormats.h"
#include "platform/ole/ShlObj.h"

namespace oletest {

std::vector<FORMATETC> ListedFormats(IDataObject& data) {
    std::vector<FORMATETC> listed;
    ComPtr<IEnumFORMATETC> formats;
    // A failed call or a null enumerator gives an empty list, not an error.
    if (FAILED(data.EnumFormatEtc(DATADIR_GET, formats.Receive())) || !formats) {
        return listed;
    }
    FORMATETC record;
    ULONG fetched = 0;
    // Fetches one record at a time and stops at any answer other than S_OK or a count other than
    // one.
    while (formats->Next(1, &record, &fetched) == S_OK && fetched == 1) {
        listed.push_back(record);
    }
    return listed;
}

std::string FormatName(CLIPFORMAT format) {
    if (format == CF_TEXT) {
        return "CF_TEXT";
    }
    if (format == CF_HDROP) {
        return "CF_HDROP";
    }
    // Numbers with no registered name come back empty, as the clipboard tests show for CF_TEXT and
    // 0xFFFF, hence the two fixed names above.
    return ClipboardFormatName(format);
}

std::vector<std::string> ListedFormatNames(IDataObject& data) {
    std::vector<std::string> names;
    for (const FORMATETC& record : ListedFormats(data)) {
        names.push_back(FormatName(record.cfFormat));
    }
    return names;
}

std::optional<std::string> BlockOf(IDataObject& data, CLIPFORMAT format, LONG lindex) {
    FORMATETC wanted = GlobalFormatEtc(format, lindex);
    STGMEDIUM medium{};
    if (data.GetData(&wanted, &medium) != S_OK) {
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    if (medium.tymed == TYMED_HGLOBAL) {
        ScopedGlobalLock lock(medium.hGlobal);
        if (lock.Data()) {
            // Copies all Size() bytes the lock reports, so embedded NULs and trailing padding are
            // kept.
            bytes.emplace(static_cast<const char*>(lock.Data()), lock.Size());
        }
    }
    // Runs after the lock's scope has closed, so the memory is unlocked before it is released; a
    // medium of another type is released too.
    ReleaseStgMedium(&medium);
    return bytes;
}

std::optional<std::string> BlockOf(IDataObject& data, const char* formatName, LONG lindex) {
    // An empty or null name registers as 0, which is then asked for as format 0.
    return BlockOf(data, static_cast<CLIPFORMAT>(RegisterClipboardFormatA(formatName)), lindex);
}

DropFilesContent ReadDropFilesBlock(const std::string& block) {
    DropFilesContent content;
    // Shorter than the header: every field keeps its default.
    if (block.size() < sizeof(DROPFILES)) {
        return content;
    }
    DROPFILES header;
    std::memcpy(&header, block.data(), sizeof header);
    content.pFiles = header.pFiles;
    content.wide = header.fWide != 0;
    // Only wide lists are decoded; an offset past the end keeps the header fields with no names.
    if (!content.wide || header.pFiles > block.size()) {
        return content;
    }
    // An odd trailing byte is dropped: 21 bytes with pFiles 8 leave 13 bytes, so 6 units.
    std::u16string units((block.size() - header.pFiles) / 2, u'\0');
    std::memcpy(units.data(), block.data() + header.pFiles, units.size() * 2);
    std::size_t at = 0;
    while (at < units.size() && units[at] != u'\0') {
        const std::size_t end = units.find(u'\0', at);
        if (end == std::u16string::npos) {
            return content;  // a name that runs off the block
        }
        content.names.push_back(
            QString::fromUtf16(units.data() + at, static_cast<qsizetype>(end - at)).toStdString());
        at = end + 1;
    }
    // For names a and b the units are a,0,b,0,0; the loop stops at index 4, and 4+1 equals the 5
    // units, so this is true when no odd byte follows.
    content.endsAtList = at + 1 == units.size() && header.pFiles + units.size() * 2 == block.size();
    return content;
}

DescriptorContent ReadDescriptorBlock(const std::string& block) {
    DescriptorContent content;
    if (block.size() < FILEGROUPDESCRIPTOR_COUNT_SIZE) {
        return content;
    }
    std::memcpy(&content.count, block.data(), sizeof content.count);
    const std::size_t nameAt = FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_NAME_OFFSET;
    // The count is kept even when the first descriptor does not fit.
    if (block.size() < FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_SIZE) {
        return content;
    }
    // Exactly MAX_PATH bytes; without a NUL the whole span becomes the name.
    const std::string_view name(block.data() + nameAt, MAX_PATH);
    const std::size_t end = name.find('\0');
    content.nameEndsInBlock = end != std::string_view::npos;
    content.firstName = name.substr(0, end);
    return content;
}

}  // namespace oletest
