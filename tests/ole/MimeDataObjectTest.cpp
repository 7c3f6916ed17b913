// Drags as real programs offer them, turned into the formats drop targets read: which
// formats are on offer and the exact bytes of each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ole/ShlObj.h"
#include "platform/ole/qt/MimeDataObject.h"
#include "tests/ole/DataObjectReading.h"
#include "tests/ole/DragSources.h"

using namespace oletest;
using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;

namespace {

// What a drag should offer; a format without a value is not on offer.
struct Offered {
    // Expected content of CFSTR_INETURLA. If set, CFSTR_FILECONTENTS must also hold the shortcut
    // that Shortcut builds.
    std::optional<std::string> url;
    // Expected CF_TEXT content, without the NUL that the block adds.
    std::optional<std::string> text;
    // Paths expected in CF_HDROP, in the same order.
    std::optional<std::vector<std::string>> files;
    // The single descriptor's full name, with its .url ending.
    std::optional<std::string> descriptorName;  // implies a link, so FileContents too
};

std::string Shortcut(const std::string& url) {
    return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

// Builds the full set of format names from the fields that are set and compares it without regard
// to order, so an extra or missing format fails. It then checks each block byte for byte. ASSERT
// failures return only from this helper, so the caller's loop goes on to the next case.
void ExpectOffers(const QMimeData& mime, const Offered& expected) {
    const ComPtr<MemoryDataObject> data = DataObjectFromMime(mime);
    ASSERT_TRUE(data);

    std::vector<std::string> names;
    // A URL always brings two formats: the URL itself and the shortcut contents.
    if (expected.url) {
        names.insert(names.end(), {CFSTR_INETURLA, CFSTR_FILECONTENTS});
    }
    if (expected.text) {
        names.push_back("CF_TEXT");
    }
    if (expected.files) {
        names.push_back("CF_HDROP");
    }
    if (expected.descriptorName) {
        names.push_back(CFSTR_FILEDESCRIPTORA);
    }
    EXPECT_THAT(ListedFormatNames(*data.Get()), UnorderedElementsAreArray(names));

    if (expected.url) {
        // Text blocks end in exactly one NUL. A missing block compares as nullopt and fails.
        EXPECT_EQ(BlockOf(*data.Get(), CFSTR_INETURLA), *expected.url + '\0');
        // Index 0 asks for the contents of the first descriptor entry.
        EXPECT_EQ(BlockOf(*data.Get(), CFSTR_FILECONTENTS, 0), Shortcut(*expected.url));
    }
    if (expected.text) {
        EXPECT_EQ(BlockOf(*data.Get(), CF_TEXT), *expected.text + '\0');
    }
    if (expected.files) {
        // value_or("") parses a missing block as empty, so the checks below fail instead of
        // dereferencing nothing.
        const DropFilesContent files =
            ReadDropFilesBlock(BlockOf(*data.Get(), CF_HDROP).value_or(""));
        // Names must start right after the DROPFILES header, stored as wide characters, and
        // endsAtList must hold.
        EXPECT_EQ(files.pFiles, sizeof(DROPFILES));
        EXPECT_TRUE(files.wide);
        EXPECT_THAT(files.names, ElementsAreArray(*expected.files));
        EXPECT_TRUE(files.endsAtList);
    }
    if (expected.descriptorName) {
        const std::optional<std::string> block = BlockOf(*data.Get(), CFSTR_FILEDESCRIPTORA);
        ASSERT_TRUE(block);
        // The size allows exactly one ANSI descriptor after the count.
        EXPECT_EQ(block->size(), FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_SIZE);
        const DescriptorContent descriptor = ReadDescriptorBlock(*block);
        EXPECT_EQ(descriptor.count, 1u);
        EXPECT_TRUE(descriptor.nameEndsInBlock);
        EXPECT_EQ(descriptor.firstName, *expected.descriptorName);
    }
}

// A plain ASCII link whose title gives the name "Example Page.url".
const std::string ZipUrl = "https://example.com/files/setup.zip";
// Non-ASCII host, path and query. The expected URL block is these UTF-8 bytes unchanged, with no
// percent-encoding or code-page conversion.
const std::string WideUrl = "https://例え.jp/ü?q=ä";
// The descriptor name is this title plus ".url", byte for byte.
const std::string WideTitle = "Übersicht – Straße";

}  // namespace

// Runs each builder from DragSources through ExpectOffers. Links give URL, text and descriptor;
// the Wayland link has no title and so no descriptor. File URIs become percent-decoded paths with
// no URL or text. Plain text gives CF_TEXT alone.
TEST(DataObjectFromMime, OffersWhatRealDragSourcesCarry) {
    const struct {
        const char* source;
        std::unique_ptr<QMimeData> mime;
        Offered expected;
    } cases[] = {
        {"Firefox link",
         FirefoxLinkDrag(ZipUrl, "Example Page"),
         {ZipUrl, ZipUrl, std::nullopt, "Example Page.url"}},
        {"Chromium link on X11",
         ChromiumLinkDrag(ZipUrl, "Example Page"),
         {ZipUrl, ZipUrl, std::nullopt, "Example Page.url"}},
        {"Chromium link on Wayland",
         ChromiumWaylandLinkDrag(ZipUrl),
         {ZipUrl, ZipUrl, std::nullopt, std::nullopt}},
        {"Firefox link, non-ASCII",
         FirefoxLinkDrag(WideUrl, WideTitle),
         {WideUrl, WideUrl, std::nullopt, WideTitle + ".url"}},
        {"Chromium link, non-ASCII",
         ChromiumLinkDrag(WideUrl, WideTitle),
         {WideUrl, WideUrl, std::nullopt, WideTitle + ".url"}},
        // The URL comes from _NETSCAPE_URL, not from the Latin-1 text/uri-list.
        {"Firefox link on X11, non-ASCII",
         FirefoxLinkDragOnX11(WideUrl, WideTitle),
         {WideUrl, WideUrl, std::nullopt, WideTitle + ".url"}},
        {"file manager, one shortcut",
         FileManagerDrag({"file:///home/user/Links/Example%20Site.url"}),
         {std::nullopt, std::nullopt, std::vector<std::string>{"/home/user/Links/Example Site.url"},
          std::nullopt}},
        {"file manager, three files",
         FileManagerDrag({"file:///home/user/a.txt", "file:///home/user/My%20Documents/b.pdf",
                          "file:///tmp/%C3%BCber.iso"}),
         {std::nullopt, std::nullopt,
          std::vector<std::string>{"/home/user/a.txt", "/home/user/My Documents/b.pdf",
                                   "/tmp/über.iso"},
          std::nullopt}},
        {"plain text",
         PlainTextDrag("just some words"),
         {std::nullopt, "just some words", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ExpectOffers(*c.mime, c.expected);
    }
}

// Checks the FORMATETC records themselves, not just the names: a link drag and a GTK file drag
// together cover every format.
TEST(DataObjectFromMime, ListsEveryFormatAsAGlobalBlockOfContent) {
    const ComPtr<MemoryDataObject> link =
        DataObjectFromMime(*FirefoxLinkDrag(ZipUrl, "Example Page"));
    const ComPtr<MemoryDataObject> files =
        DataObjectFromMime(*GtkFileManagerDrag({"file:///tmp/a"}, {"/tmp/a"}));

    std::vector<FORMATETC> listed = ListedFormats(*link.Get());
    // The link offers CFSTR_INETURLA, CF_TEXT, CFSTR_FILEDESCRIPTORA and CFSTR_FILECONTENTS.
    ASSERT_EQ(listed.size(), 4u);  // URL, text, descriptor, contents
    // A file drag's text only repeats its files: the list alone is offered.
    const std::vector<FORMATETC> fileFormats = ListedFormats(*files.Get());
    ASSERT_EQ(fileFormats.size(), 1u);
    EXPECT_EQ(fileFormats[0].cfFormat, CF_HDROP);
    listed.insert(listed.end(), fileFormats.begin(), fileFormats.end());
    for (const FORMATETC& record : listed) {
        SCOPED_TRACE(FormatName(record.cfFormat));
        EXPECT_EQ(record.ptd, nullptr);
        EXPECT_EQ(record.dwAspect, DVASPECT_CONTENT);
        EXPECT_EQ(record.tymed, TYMED_HGLOBAL);
        // FILECONTENTS is listed for entry 0 of the descriptor. Every other format uses -1,
        // meaning all of it.
        EXPECT_EQ(record.lindex, FormatName(record.cfFormat) == CFSTR_FILECONTENTS ? 0 : -1);
    }
}

// text/x-moz-url arrives in any of these forms; the first line is the URL, the
// second the title.
TEST(DataObjectFromMime, ReadsTextMozUrlInEveryEncoding) {
    // An explicit size keeps embedded NUL bytes that a plain literal would cut off.
    const auto raw = [](const char* bytes, std::size_t size) { return QByteArray(bytes, size); };
    const struct {
        const char* form;
        QByteArray bytes;
        std::string url;
        std::string title;
    } cases[] = {
        {"UTF-16LE", Utf16LittleEndian("http://a.example/x\nTitle"), "http://a.example/x", "Title"},
        {"UTF-16LE with mark", Utf16LittleEndian("http://a.example/x\nTitle", true),
         "http://a.example/x", "Title"},
        {"UTF-16BE with mark", raw("\xFE\xFF\0h\0:\0/\0/\0b\0\n\0T", 16), "h://b", "T"},
        {"UTF-16LE, NUL-ended", Utf16LittleEndian(std::string("http://a.example/\nT\0", 20)),
         "http://a.example/", "T"},
        {"UTF-16LE, CR LF", Utf16LittleEndian("http://a.example/\r\nT\r\n"), "http://a.example/",
         "T"},
        {"UTF-16LE, no line end", Utf16LittleEndian("http://a.example/"), "http://a.example/", ""},
        {"UTF-16LE, a stray last byte", Utf16LittleEndian("http://a.example/\nTitle") + 'Z',
         "http://a.example/", "Title"},
        {"UTF-16LE, non-ASCII first", Utf16LittleEndian("例え.jp/ü\n一覧"), "例え.jp/ü", "一覧"},
        {"UTF-16LE, low bytes NUL", Utf16LittleEndian("一.jp/\nĀ"), "一.jp/", "Ā"},
        {"UTF-8", "https://例え.jp/ü?q=ä\nÜbersicht", WideUrl, "Übersicht"},
        {"UTF-8, NUL-ended, even size", raw("http://a/\0", 10), "http://a/", ""},
        {"UTF-8, NUL-ended, odd size", raw("http://ab/\0", 11), "http://ab/", ""},
        {"8-bit, one character", "x", "x", ""},
        {"three lines", "http://a/\nT\nhttp://b/", "http://a/", "T"},
    };
    // Covers byte-order marks of both orders, trailing NULs and line ends removed, and an odd
    // trailing byte ignored. Units with a zero low byte must still read as UTF-16, 8-bit input
    // both with and without a trailing NUL must work, and lines after the second are dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        QMimeData mime;
        mime.setData("text/x-moz-url", c.bytes);
        // No text/plain is set, so CF_TEXT must be absent.
        Offered expected{c.url, std::nullopt, std::nullopt, std::nullopt};
        // An empty title means no descriptor.
        if (!c.title.empty()) {
            expected.descriptorName = c.title + ".url";
        }
        ExpectOffers(mime, expected);
    }
}

// The URL and the title are looked up separately, in the order moz, netscape, URI list. A type
// whose URL is empty or blank gives way to the next one, while its title still counts. A title
// without any URL yields no descriptor.
TEST(DataObjectFromMime, TakesTheLinkFromTheFirstTypeThatHasOne) {
    const struct {
        const char* drag;
        std::vector<std::pair<const char*, QByteArray>> types;
        std::optional<std::string> url;
        std::optional<std::string> descriptorName;
    } cases[] = {
        {"moz before netscape",
         {{"text/x-moz-url", "http://moz/\nM"}, {"_NETSCAPE_URL", "http://ns/\nN"}},
         "http://moz/",
         "M.url"},
        {"an empty moz URL gives way",
         {{"text/x-moz-url", Utf16LittleEndian("\nM")}, {"_NETSCAPE_URL", "http://ns/\nN"}},
         "http://ns/",
         "M.url"},
        {"title from netscape where moz has none",
         {{"text/x-moz-url", "http://moz/"}, {"_NETSCAPE_URL", "http://ns/\nN"}},
         "http://moz/",
         "N.url"},
        {"title from the description type",
         {{"text/x-moz-url", "http://moz/"}, {"text/x-moz-url-desc", Utf16LittleEndian("Desc")}},
         "http://moz/",
         "Desc.url"},
        {"netscape before the URI list",
         {{"_NETSCAPE_URL", "http://ns/"}, {"text/uri-list", "http://list/\r\n"}},
         "http://ns/",
         std::nullopt},
        {"the URI list: comments and files passed over, bare LF",
         {{"text/uri-list", "# a comment\nfile:///tmp/a\nhttps://list/1\nhttps://list/2\n"}},
         "https://list/1",
         std::nullopt},
        {"a title with no link to name",
         {{"text/x-moz-url-desc", "Lonely"}},
         std::nullopt,
         std::nullopt},
        {"nothing but blanks",
         {{"text/x-moz-url", " \r\n"}, {"_NETSCAPE_URL", ""}},
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drag);
        QMimeData mime;
        for (const auto& [type, bytes] : c.types) {
            mime.setData(type, bytes);
        }
        const ComPtr<MemoryDataObject> data = DataObjectFromMime(mime);
        // When no URL is expected, CFSTR_INETURLA must be absent.
        EXPECT_EQ(BlockOf(*data.Get(), CFSTR_INETURLA),
                  c.url ? std::optional(*c.url + '\0') : std::nullopt);
        const std::optional<std::string> descriptor = BlockOf(*data.Get(), CFSTR_FILEDESCRIPTORA);
        EXPECT_EQ(
            descriptor ? std::optional(ReadDescriptorBlock(*descriptor).firstName) : std::nullopt,
            c.descriptorName);
    }
}

TEST(DataObjectFromMime, ListsOnlyLocalFilesFromTheUriList) {
    const auto mime = FileManagerDrag({
        "file://localhost/srv/share/a.txt",
        "FILE:///upper/case",
        "file:/kde/style",
        "file:///with%00nul",  // no file name holds a NUL
        "https://not.a/file",
        "file://",
    });
    const ComPtr<MemoryDataObject> data = DataObjectFromMime(*mime);
    const DropFilesContent files = ReadDropFilesBlock(BlockOf(*data.Get(), CF_HDROP).value_or(""));
    EXPECT_THAT(files.names, ElementsAreArray(std::vector<std::string>{
                                 "/srv/share/a.txt", "/upper/case", "/kde/style"}));
    EXPECT_TRUE(files.endsAtList);
    // The https entry is not a file, so it becomes the link.
    EXPECT_EQ(BlockOf(*data.Get(), CFSTR_INETURLA), "https://not.a/file" + std::string(1, '\0'));
}

// Reserved characters and tabs are removed and surrounding blanks are trimmed. A name left empty
// gives no descriptor, and the name is cut to at most 255 bytes before ".url".
TEST(DataObjectFromMime, NamesTheShortcutSafely) {
    // 400 ASCII bytes in total, cut to 255.
    const std::string longTitle(200, 'x');
    // 200 two-byte characters make 400 bytes. A cut at 255 would fall inside a character, so the
    // name keeps 254 bytes, which is 127 characters.
    const std::string umlauts = [] {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text += "ü";
        }
        return text;
    }();
    const struct {
        const char* title;
        std::string given;
        std::optional<std::string> name;
    } cases[] = {
        {"slashes and reserved characters", "a/b\\c:d*e?f\"g<h>i|j\tk", "abcdefghijk.url"},
        {"surrounding blanks", "  Page  ", "Page.url"},
        {"nothing usable", "/// ", std::nullopt},
        {"long, ASCII", longTitle + longTitle, std::string(255, 'x') + ".url"},
        // 255 bytes would split a character: the cut goes before it.
        {"long, two-byte characters", umlauts, umlauts.substr(0, 254) + ".url"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QMimeData mime;
        mime.setData("_NETSCAPE_URL", QByteArray::fromStdString("http://a/\n" + c.given));
        const ComPtr<MemoryDataObject> data = DataObjectFromMime(mime);
        const std::optional<std::string> block = BlockOf(*data.Get(), CFSTR_FILEDESCRIPTORA);
        // The block and the expected name must be both present or both absent.
        ASSERT_EQ(block.has_value(), c.name.has_value());
        if (block) {
            const DescriptorContent descriptor = ReadDescriptorBlock(*block);
            EXPECT_TRUE(descriptor.nameEndsInBlock);
            EXPECT_EQ(descriptor.firstName, *c.name);
        }
    }
}

TEST(DataObjectFromMime, SurvivesHostileData) {
    // Bytes that are not UTF-8 pass through untouched.
    QMimeData invalid;
    invalid.setData("_NETSCAPE_URL", "http://a/\xC3(\xFF\n\xFE\xFE");
    invalid.setData("text/plain", "\xFF\xFE\xFD");
    const ComPtr<MemoryDataObject> invalidData = DataObjectFromMime(invalid);
    // The first line, 12 bytes including invalid UTF-8, is kept as it is, then the NUL is added:
    // 13 bytes.
    EXPECT_EQ(BlockOf(*invalidData.Get(), CFSTR_INETURLA), std::string("http://a/\xC3(\xFF\0", 13));
    EXPECT_EQ(BlockOf(*invalidData.Get(), CF_TEXT), std::string("\xFF\xFE\xFD\0", 4));

    // Empty types offer nothing.
    QMimeData empty;
    for (const char* type : {"text/x-moz-url", "_NETSCAPE_URL", "text/uri-list", "text/plain",
                             "text/x-moz-url-desc"}) {
        empty.setData(type, QByteArray());
    }
    // Each type is present but empty, and that gives zero formats.
    EXPECT_TRUE(ListedFormats(*DataObjectFromMime(empty).Get()).empty());

    // Large data: a URL of 4 MiB with no line end, and a list of 20000 files.
    const std::string hugeUrl = "http://a/" + std::string(4 << 20, 'q');
    QMimeData huge;
    huge.setData("text/x-moz-url", Utf16LittleEndian(hugeUrl));
    std::string list;
    for (int i = 0; i < 20000; ++i) {
        list += "file:///f/" + std::to_string(i) + "\r\n";
    }
    huge.setData("text/uri-list", QByteArray::fromStdString(list));
    const ComPtr<MemoryDataObject> hugeData = DataObjectFromMime(huge);
    EXPECT_EQ(BlockOf(*hugeData.Get(), CFSTR_INETURLA), hugeUrl + '\0');
    const DropFilesContent files =
        ReadDropFilesBlock(BlockOf(*hugeData.Get(), CF_HDROP).value_or(""));
    // All 20000 entries stay in the list, the last being index 19999.
    ASSERT_EQ(files.names.size(), 20000u);
    EXPECT_EQ(files.names.back(), "/f/19999");
}
