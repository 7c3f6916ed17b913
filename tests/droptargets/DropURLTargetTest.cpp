// The URL drop target: which drags it accepts, where it takes the URL and the title
// from, what it reports at the drop, and broken drag data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "droptargets/DropURLTarget.h"
#include "platform/ole/ShellDragBlocks.h"
#include "platform/ole/ShlObj.h"
#include "tests/support/ScriptedDataObject.h"
#include "tests/support/TempDir.h"

using namespace std::string_literals;
using Answer = ScriptedDataObject::Offer::Answer;

namespace {

// Lets tests call what the base class calls during a drag.
class URLTarget : public TDropURLTarget {
public:
    using TDropURLTarget::ClearDropData;
    using TDropURLTarget::HasAcceptedFormat;
    using TDropURLTarget::ReadDropData;
    using TDropURLTarget::TDropURLTarget;
};

// Every effect a source can allow, so cases that pass it leave the target's own choice of copy,
// move or link unnarrowed.
constexpr DWORD AllEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

ScriptedDataObject::Offer Offered(CLIPFORMAT format, std::string bytes,
                                  Answer answer = Answer::Block) {
    // Answer::Block, the default, answers GetData with the bytes; cases pass Fail, Discarded or
    // OtherMedium to script a failing, unlockable or foreign answer for this one format.
    ScriptedDataObject::Offer offer;
    // CF_FILECONTENTS is the only format given 0 here; every other format is given -1.
    offer.format = GlobalFormatEtc(format, format == CF_FILECONTENTS ? 0 : -1);
    offer.bytes = std::move(bytes);
    offer.answer = answer;
    return offer;
}

// A CF_HDROP block with wide names, as the platform offers file drags.
std::string FileListBlock(const std::vector<std::string>& paths) {
    std::vector<std::u16string> wide;
    for (const std::string& path : paths) {
        // Widening copies each byte into one UTF-16 unit, which keeps the character only below
        // 0x80; a UTF-8 "é" would turn into two wrong units.
        EXPECT_TRUE(std::ranges::all_of(path, [](unsigned char c) { return c < 0x80; }))
            << "the helper takes ASCII names only";
        wide.emplace_back(path.begin(), path.end());
    }
    return DropFilesBlock(wide);
}

// An ANSI file group descriptor block naming one item per name.
std::string FileGroupBlock(const std::vector<std::string>& names) {
    // One count field and one fixed-size ANSI descriptor per name, zero-filled, so unset fields
    // are zero and a name shorter than its field ends in NUL; for two names the size is the count
    // field plus two descriptors.
    std::string block(FILEGROUPDESCRIPTOR_COUNT_SIZE + names.size() * FILEDESCRIPTORA_SIZE, '\0');
    const auto count = static_cast<std::uint32_t>(names.size());
    // The count is written as 32 bits in the host's byte order at the very start of the block.
    std::memcpy(block.data(), &count, sizeof count);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t at =
            FILEGROUPDESCRIPTOR_COUNT_SIZE + i * FILEDESCRIPTORA_SIZE + FILEDESCRIPTORA_NAME_OFFSET;
        // The name goes into its descriptor's name field, cut at MAX_PATH bytes; a name of exactly
        // MAX_PATH bytes fills the field and leaves it with no NUL, which the title test relies
        // on.
        block.replace(at, std::min<std::size_t>(names[i].size(), MAX_PATH), names[i], 0, MAX_PATH);
    }
    return block;
}

// UTF-16 in little-endian order, as Windows puts wide text in a block, with its NUL.
std::string WideBlock(std::u16string_view text) {
    std::string block;
    for (const char16_t unit : text) {
        // Low byte first, then high: u'é' (0x00E9) becomes the bytes 0xE9, 0x00.
        block += static_cast<char>(unit & 0xFF);
        block += static_cast<char>(unit >> 8);
    }
    // Two zero bytes make one NUL unit, the terminator the readers stop at.
    return block + "\0\0"s;
}

// A wide file group descriptor block naming one item.
std::string WideFileGroupBlock(std::u16string_view name) {
    std::string block(FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORW_SIZE, '\0');
    // The count is 1, set in its lowest byte; the zeroed bytes above it complete the little-endian
    // value.
    block[0] = 1;
    // Cut to MAX_PATH - 1 units so the name and its NUL unit fit the wide name field of MAX_PATH
    // units.
    const std::string units = WideBlock(name.substr(0, MAX_PATH - 1));
    block.replace(FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORW_NAME_OFFSET, units.size(),
                  units);
    return block;
}

// What one ReadDropData call left behind: its return value, the URL and title it set, and only the
// formats it asked for itself.
struct ReadOutcome {
    bool result;
    std::string linkUrl;
    std::string linkTitle;
    std::vector<CLIPFORMAT> asked;
};

// Enters a drag of `offers` and reads it as the base does, checking that every medium
// taken was released, once.
ReadOutcome ReadDrag(const std::vector<ScriptedDataObject::Offer>& offers) {
    const ComPtr<ScriptedDataObject> data = ScriptedDataObject::Create();
    for (const ScriptedDataObject::Offer& offer : offers) {
        data->Add(offer);
    }
    // Each read gets a fresh target and data object, so no URL or title carries over from an
    // earlier case.
    URLTarget target(nullptr);
    // With this off, DragEnter only decides acceptance, and every GetData in the outcome comes
    // from the ReadDropData call below.
    target.GetDataOnEnter = false;
    DWORD effect = AllEffects;
    target.DragEnter(data.Get(), MK_LBUTTON, {}, &effect);

    // Formats asked before this point are dropped from the outcome by the slice taken further
    // down.
    const std::size_t askedBefore = data->Asked().size();
    ReadOutcome outcome;
    outcome.result = target.ReadDropData();
    // Checked right after the read, before anything else touches the data object, so a medium
    // leaked or released twice is charged to ReadDropData.
    EXPECT_EQ(data->MediaHeld(), 0u) << "a medium was kept";
    EXPECT_EQ(data->ExtraReleases(), 0u) << "a medium was released twice";
    outcome.linkUrl = target.LinkUrl();
    outcome.linkTitle = target.LinkTitle();
    outcome.asked.assign(data->Asked().begin() + askedBefore, data->Asked().end());
    // Ends the drag so the target lets go of the data object before the test's reference to it
    // goes away.
    target.DragLeave();
    return outcome;
}

// One expected read: the offers in their offering order, the result, URL and title, and optionally
// the exact order of formats asked.
struct ReadCase {
    // `asked` left empty: the formats asked for are not the point of the case.
    ReadCase(std::string name, std::vector<ScriptedDataObject::Offer> offers, bool result,
             std::string linkUrl, std::string linkTitle, std::vector<CLIPFORMAT> asked = {})
        : name(std::move(name)),
          offers(std::move(offers)),
          result(result),
          linkUrl(std::move(linkUrl)),
          linkTitle(std::move(linkTitle)),
          asked(std::move(asked)) {}

    std::string name;
    std::vector<ScriptedDataObject::Offer> offers;
    bool result;
    std::string linkUrl;
    std::string linkTitle;
    std::vector<CLIPFORMAT> asked;
};

// Runs each case through ReadDrag under its name; the asked order is compared only where a case
// gives one.
void ExpectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadOutcome outcome = ReadDrag(c.offers);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.linkUrl, c.linkUrl);
        EXPECT_EQ(outcome.linkTitle, c.linkTitle);
        if (!c.asked.empty()) {
            EXPECT_EQ(outcome.asked, c.asked);
        }
    }
}

// The asked lists show the search order: CF_URL, then CF_TEXT, then CF_FILECONTENTS, whatever
// order the formats are offered in; the first source that answers decides even when its text is
// empty, and the descriptor is then asked for the title. An unlockable block ends the search with
// an empty URL, a failed GetData moves on to the next source, and the title can still come from
// the descriptor when no URL source answers.
TEST(DropURLTargetRead, TakesTheUrlFromTheFirstSourceOnOffer) {
    const std::string shortcut = "[InternetShortcut]\r\nURL=http://host/s\r\n";
    ExpectReads({
        {"URL before text, title from the descriptor",
         {Offered(CF_URL, "http://host/v"), Offered(CF_TEXT, "other"),
          Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Example Page.url"}))},
         true,
         "http://host/v",
         "Example Page",
         {CF_URL, CF_FILEGROUPDESCRIPTOR}},
        {"text alone: the URL is its own title",
         {Offered(CF_TEXT, "abc")},
         true,
         "abc",
         "abc",
         {CF_URL, CF_TEXT, CF_FILEGROUPDESCRIPTOR}},
        {"an empty URL still decides",
         {Offered(CF_URL, ""), Offered(CF_TEXT, "abc")},
         true,
         "",
         "",
         {CF_URL, CF_FILEGROUPDESCRIPTOR}},
        {"text before shortcut contents",
         {Offered(CF_FILECONTENTS, shortcut), Offered(CF_TEXT, "abc")},
         true,
         "abc",
         "abc",
         {CF_URL, CF_TEXT, CF_FILEGROUPDESCRIPTOR}},
        {"text ends at its first NUL", {Offered(CF_TEXT, "abc\0def"s)}, true, "abc", "abc"},
        {"a block that cannot be locked holds no text",
         {Offered(CF_URL, "http://host/v", Answer::Discarded), Offered(CF_TEXT, "abc")},
         true,
         "",
         "",
         {CF_URL, CF_FILEGROUPDESCRIPTOR}},
        {"a source whose GetData fails is passed over",
         {Offered(CF_URL, "http://host/v", Answer::Fail), Offered(CF_TEXT, "abc")},
         true,
         "abc",
         "abc"},
        {"nothing to read, title from the descriptor",
         {Offered(CF_URL, "http://host/v", Answer::Fail),
          Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Example Page.url"}))},
         false,
         "",
         "Example Page"},
    });
}

// Windows browsers offer the wide formats beside the 8-bit ones, Firefox its own
// "text/x-moz-url", and Wine hands an X11 link drag over as that and CF_UNICODETEXT.
TEST(DropURLTargetRead, TakesTheWideAndBrowserFormatsOfWindowsDrags) {
    // Registered formats get their numbers at run time, so they are looked up here rather than
    // written as constants.
    const CLIPFORMAT wideUrl = RegisterClipboardFormat(CFSTR_INETURLW);
    const CLIPFORMAT mozUrl = RegisterClipboardFormat(TEXT("text/x-moz-url"));
    const CLIPFORMAT wideGroup = RegisterClipboardFormat(CFSTR_FILEDESCRIPTORW);
    // The wide URL is asked ahead of CF_URL and CF_URL ahead of Firefox's format; wide text wins
    // over 8-bit text. Wide text comes back as UTF-8, as "é" becoming 0xC3 0xA9 shows. Firefox's
    // block holds the URL, a newline, then the title. Once the wide descriptor answers, the ANSI
    // one is not asked. A block of 5 bytes holds two whole units and half of a third, so the half
    // unit is dropped: "ht".
    ExpectReads({
        {"the wide URL before the 8-bit one",
         {Offered(CF_URL, "http://host/r?"), Offered(wideUrl, WideBlock(u"http://host/r\u00e9"))},
         true,
         "http://host/r\xc3\xa9",
         "http://host/r\xc3\xa9",
         {wideUrl, CF_FILEGROUPDESCRIPTOR}},
        {"Firefox's link: URL and title",
         {Offered(mozUrl, WideBlock(u"http://host/f.zip\n\u65e5\u672c")),
          Offered(CF_UNICODETEXT, WideBlock(u"http://host/f.zip"))},
         true,
         "http://host/f.zip",
         "\xe6\x97\xa5\xe6\x9c\xac",
         {CF_URL, mozUrl, CF_FILEGROUPDESCRIPTOR}},
        {"the 8-bit URL before Firefox's",
         {Offered(CF_URL, "http://host/a"), Offered(mozUrl, WideBlock(u"http://host/b\nB"))},
         true,
         "http://host/a",
         "http://host/a"},
        {"wide text before 8-bit text",
         {Offered(CF_TEXT, "http://host/t"), Offered(CF_UNICODETEXT, WideBlock(u"http://host/w"))},
         true,
         "http://host/w",
         "http://host/w"},
        {"the wide descriptor names the link",
         {Offered(CF_URL, "http://host/v"),
          Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Other.url"})),
          Offered(wideGroup, WideFileGroupBlock(u"R\u00e9sum\u00e9.url"))},
         true,
         "http://host/v",
         "R\xc3\xa9sum\xc3\xa9",
         {CF_URL, wideGroup}},
        {"a wide block cut in the middle of a unit",
         {Offered(wideUrl, "h\0t\0t"s)},
         true,
         "ht",
         "ht"},
    });
}

TEST(DropURLTargetRead, ReadsShortcutContentsByTheShortcutRule) {
    // Contents go through the shortcut reader: the bare LF falls before the "=", so the value is
    // unchanged. Contents that are no shortcut still count as read, giving true with an empty URL.
    ExpectReads({
        {"bare LF after the header",
         {Offered(CF_FILECONTENTS, "[InternetShortcut]\nURL=http://host/v")},
         true,
         "http://host/v",
         "http://host/v"},
        {"CR LF after the header",
         {Offered(CF_FILECONTENTS, "[InternetShortcut]\r\nURL=http://host/v\r\n")},
         true,
         "http://host/v",
         "http://host/v"},
        {"the text ends at its NUL",
         {Offered(CF_FILECONTENTS, "[InternetShortcut]\r\nURL=http://host/v\0junk"s)},
         true,
         "http://host/v",
         "http://host/v"},
        {"no shortcut: read, but no URL",
         {Offered(CF_FILECONTENTS, "just some text\r\nURL=http://host/v\r\n")},
         true,
         "",
         ""},
    });
}

// A file drag is read from CF_HDROP only after the three earlier sources, as the asked list shows.
TEST(DropURLTargetRead, TakesAShortcutFileOnlyAsTheFirstFile) {
    TempDir dir;
    const std::string shortcut = "[InternetShortcut]\r\nURL=http://host/site\r\n";
    std::filesystem::create_directory(dir / "links");
    // A folder named with a .url extension, so that both the folder itself and a file inside it
    // can be dropped.
    std::filesystem::create_directory(dir / "folder.url");
    WriteWholeFile(dir / "links" / "Site.URL", shortcut);
    WriteWholeFile(dir / "links" / "low.url", shortcut);
    WriteWholeFile(dir / "links" / ".url", shortcut);
    WriteWholeFile(dir / "folder.url" / "inside", shortcut);
    WriteWholeFile(dir / "a.txt", shortcut);
    WriteWholeFile(dir / "b.url", shortcut);
    WriteWholeFile(dir / "bad.url", "[Other]\r\nURL=http://host/site\r\n");
    const auto path = [&dir](const char* name) { return (dir / name).string(); };
    const auto fileDrag = [](std::vector<std::string> paths) {
        return std::vector{Offered(CF_HDROP, FileListBlock(paths))};
    };
    // The file counts only when it is the first name in the list, exists as a file, ends in .url
    // in any case and passes the shortcut reader. Its title is the name less the extension, or the
    // URL when nothing is left. A descriptor, when offered, names the link instead of the file.
    ExpectReads({
        {"shortcut file",
         fileDrag({path("links/Site.URL")}),
         true,
         "http://host/site",
         "Site",
         {CF_URL, CF_TEXT, CF_FILECONTENTS, CF_HDROP, CF_FILEGROUPDESCRIPTOR}},
        {"lower-case extension", fileDrag({path("links/low.url")}), true, "http://host/site",
         "low"},
        {"a name that is all extension: the URL is the title", fileDrag({path("links/.url")}), true,
         "http://host/site", "http://host/site"},
        {"only the first file counts", fileDrag({path("a.txt"), path("b.url")}), false, "", ""},
        {"rejected by the reader", fileDrag({path("bad.url")}), false, "", ""},
        {"missing", fileDrag({path("gone.url")}), false, "", ""},
        {"a folder's extension is not the file's", fileDrag({path("folder.url/inside")}), false, "",
         ""},
        {"a folder named .url", fileDrag({path("folder.url")}), false, "", ""},
        {"no names", fileDrag({}), false, "", ""},
        {"the descriptor names it",
         {Offered(CF_HDROP, FileListBlock({path("links/Site.URL")})),
          Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Other Name.url"}))},
         true,
         "http://host/site",
         "Other Name"},
    });
}

TEST(DropURLTargetRead, TitlesFromTheFirstDescriptorLessItsLastFourCharacters) {
    // Fills the name field exactly, so no NUL ends the name inside the field.
    const std::string longest(MAX_PATH, 'n');
    // The name fills its field, and the bytes behind it are not NUL.
    const std::string fullField = FileGroupBlock({longest}) + "tail";
    // The title is the first descriptor's name with its last four characters removed, whatever
    // they are: "Readme" gives "Re" and ".url" gives "". A name shorter than four, such as "abc",
    // is kept whole. The name field is read for at most 260 bytes, so the MAX_PATH 'n's followed
    // by "tail" give 256 'n's.
    ExpectReads({
        {"abc",
         {Offered(CF_TEXT, "V"), Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"abc"}))},
         true,
         "V",
         "abc"},
        {".url",
         {Offered(CF_TEXT, "V"), Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({".url"}))},
         true,
         "V",
         ""},
        {"Readme",
         {Offered(CF_TEXT, "V"), Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Readme"}))},
         true,
         "V",
         "Re"},
        {"only the first descriptor",
         {Offered(CF_TEXT, "V"),
          Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"First.url", "Second.url"}))},
         true,
         "V",
         "First"},
        {"at most 260 bytes",
         {Offered(CF_TEXT, "V"), Offered(CF_FILEGROUPDESCRIPTOR, fullField)},
         true,
         "V",
         std::string(MAX_PATH - 4, 'n')},
        {"an empty name empties the title",
         {Offered(CF_TEXT, "V"), Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({""}))},
         true,
         "V",
         ""},
    });
}

// A medium of another storage type makes the read stop where it is met. On a URL source the read
// returns false and no later format or descriptor is asked. On the descriptor, the URL and the
// true result are kept, but the title stays empty rather than becoming the URL.
TEST(DropURLTargetRead, EndsAtAMediumOfAnotherStorageType) {
    ExpectReads({
        {"URL source: no other format asked, no title",
         {Offered(CF_URL, "http://host/v", Answer::OtherMedium), Offered(CF_TEXT, "abc"),
          Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Example Page.url"}))},
         false,
         "",
         "",
         {CF_URL}},
        {"shortcut contents",
         {Offered(CF_FILECONTENTS, "[InternetShortcut]\r\nURL=x", Answer::OtherMedium)},
         false,
         "",
         "",
         {CF_URL, CF_TEXT, CF_FILECONTENTS}},
        {"file list", {Offered(CF_HDROP, "", Answer::OtherMedium)}, false, "", ""},
        {"descriptor: the title stays as the URL's read left it",
         {Offered(CF_URL, "http://host/v"),
          Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Example Page.url"}),
                  Answer::OtherMedium)},
         true,
         "http://host/v",
         "",
         {CF_URL, CF_FILEGROUPDESCRIPTOR}},
    });
}

TEST(DropURLTargetRead, StaysInsideBrokenBlocks) {
    // Filled with non-NUL bytes, so a read past the end runs on into the heap.
    const auto filled = [](std::size_t size) { return std::string(size, 'x'); };
    // Text is read no further than its block, so 3 bytes with no NUL give "xxx". A list too short
    // for its header, or one that cannot be locked, names no file. A descriptor that cannot be
    // locked leaves the title empty.
    std::vector<ReadCase> cases = {
        {"text without a NUL", {Offered(CF_URL, filled(3))}, true, "xxx", "xxx"},
        {"empty text block", {Offered(CF_TEXT, "")}, true, "", ""},
        {"discarded shortcut contents",
         {Offered(CF_FILECONTENTS, "[InternetShortcut]\r\nURL=x", Answer::Discarded)},
         true,
         "",
         ""},
        {"discarded file list",
         {Offered(CF_HDROP, FileListBlock({"/x.url"}), Answer::Discarded)},
         false,
         "",
         ""},
        {"file list shorter than its header", {Offered(CF_HDROP, filled(7))}, false, "", ""},
        {"discarded descriptor",
         {Offered(CF_URL, "V"),
          Offered(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Name.url"}), Answer::Discarded)},
         true,
         "V",
         ""},
    };
    // A descriptor block too small for one whole descriptor names nothing.
    for (const std::size_t size : {0, 4, 75, 76, 80, 335}) {
        cases.push_back({"descriptor block of " + std::to_string(size) + " bytes",
                         {Offered(CF_URL, "V"), Offered(CF_FILEGROUPDESCRIPTOR, filled(size))},
                         true,
                         "V",
                         ""});
    }
    ExpectReads(cases);
}

// Here GetDataOnEnter keeps its default, and DragEnter itself reads the data, as the URL being set
// right after it shows.
TEST(DropURLTargetRead, ClearingKeepsTheTitleUntilTheNextRead) {
    const ComPtr<ScriptedDataObject> page = ScriptedDataObject::Create();
    page->Add(CF_URL, "http://host/v");
    page->Add(CF_FILEGROUPDESCRIPTOR, FileGroupBlock({"Page.url"}));
    const ComPtr<ScriptedDataObject> text = ScriptedDataObject::Create();
    text->Add(CF_TEXT, "abc");
    URLTarget target(nullptr);
    DWORD effect = AllEffects;
    target.DragEnter(page.Get(), MK_LBUTTON, {}, &effect);
    ASSERT_EQ(target.LinkUrl(), "http://host/v");
    // Clearing empties the URL but leaves the title; the next read then replaces both.
    target.ClearDropData();
    EXPECT_EQ(target.LinkUrl(), "");
    EXPECT_EQ(target.LinkTitle(), "Page");
    target.DragLeave();

    target.DragEnter(text.Get(), MK_LBUTTON, {}, &effect);
    EXPECT_EQ(target.LinkUrl(), "abc");
    EXPECT_EQ(target.LinkTitle(), "abc");
}

TEST(DropURLTargetAccept, AcceptsADragThatOffersAUrlSourceOnAGlobalBlock) {
    // Static because the captureless lambda that takes its address may only use objects of static
    // storage; it gives the record a device pointer that is not null.
    static DWORD someDevice;
    // Takes a plain function pointer, which each captureless lambda below converts to, and changes
    // one field of the record.
    const auto withRecord = [](CLIPFORMAT format, void (*change)(FORMATETC&)) {
        ScriptedDataObject::Offer offer = Offered(format, "x");
        change(offer.format);
        return offer;
    };
    const auto unchanged = [](FORMATETC&) {};
    const auto onDevice = [](FORMATETC& f) {
        f.ptd = reinterpret_cast<DVTARGETDEVICE*>(&someDevice);
    };
    // A draw aspect other than content.
    const auto thumbnail = [](FORMATETC& f) { f.dwAspect = 2; };
    const auto stream = [](FORMATETC& f) { f.tymed = TYMED_ISTREAM; };
    const auto streamOrBlock = [](FORMATETC& f) { f.tymed = TYMED_ISTREAM | TYMED_HGLOBAL; };
    const auto someLindex = [](FORMATETC& f) { f.lindex = 7; };
    // A registered format outside the accepted set.
    const CLIPFORMAT html = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
    struct Case {
        const char* name;
        std::vector<ScriptedDataObject::Offer> offers;
        bool accepted;
    };
    // A record counts when its format is a URL source and it is for no device, has the content
    // aspect and includes a global block among its media; lindex plays no part. A descriptor alone
    // is refused, since it gives only a title. A refused record does not stop the search through
    // later ones.
    const Case cases[] = {
        {"URL", {withRecord(CF_URL, unchanged)}, true},
        {"shortcut contents", {withRecord(CF_FILECONTENTS, unchanged)}, true},
        {"file list", {withRecord(CF_HDROP, unchanged)}, true},
        {"text", {withRecord(CF_TEXT, unchanged)}, true},
        {"wide URL",
         {withRecord(static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_INETURLW)), unchanged)},
         true},
        {"Firefox's link",
         {withRecord(static_cast<CLIPFORMAT>(RegisterClipboardFormat(TEXT("text/x-moz-url"))),
                     unchanged)},
         true},
        {"wide text", {withRecord(CF_UNICODETEXT, unchanged)}, true},
        {"lindex is not looked at", {withRecord(CF_URL, someLindex)}, true},
        {"a block among other media", {withRecord(CF_URL, streamOrBlock)}, true},
        {"a descriptor alone", {withRecord(CF_FILEGROUPDESCRIPTOR, unchanged)}, false},
        {"another format", {withRecord(html, unchanged)}, false},
        {"nothing", {}, false},
        {"for a device", {withRecord(CF_URL, onDevice)}, false},
        {"another aspect", {withRecord(CF_TEXT, thumbnail)}, false},
        {"not on a block", {withRecord(CF_HDROP, stream)}, false},
        {"a passed-over record does not end the search",
         {withRecord(CF_URL, onDevice), withRecord(CF_FILEGROUPDESCRIPTOR, unchanged),
          withRecord(CF_TEXT, unchanged)},
         true},
    };
    // Acceptance must come from the format list alone, so no case may lead to a GetData.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComPtr<ScriptedDataObject> data = ScriptedDataObject::Create();
        for (const ScriptedDataObject::Offer& offer : c.offers) {
            data->Add(offer);
        }
        URLTarget target(nullptr);
        target.GetDataOnEnter = false;
        DWORD effect = AllEffects;
        target.DragEnter(data.Get(), MK_LBUTTON, {}, &effect);
        EXPECT_EQ(target.HasAcceptedFormat(), c.accepted);
        EXPECT_EQ(effect != DROPEFFECT_NONE, c.accepted);
        EXPECT_TRUE(data->Asked().empty()) << "acceptance looks at the list of formats only";
    }
}

TEST(DropURLTargetAccept, RefusesWhenTheFormatsCannotBeListed) {
    // Covers both ways the list can fail: EnumFormatEtc itself, or the Reset of the enumerator it
    // returns. Either way the drag is refused even though CF_URL is offered.
    for (const bool failReset : {false, true}) {
        SCOPED_TRACE(failReset ? "Reset fails" : "EnumFormatEtc fails");
        const ComPtr<ScriptedDataObject> data = ScriptedDataObject::Create();
        data->Add(CF_URL, "http://host/v");
        data->FailEnumeration = !failReset;
        data->FailEnumeratorReset = failReset;
        URLTarget target(nullptr);
        DWORD effect = AllEffects;
        target.DragEnter(data.Get(), MK_LBUTTON, {}, &effect);
        EXPECT_FALSE(target.HasAcceptedFormat());
        EXPECT_EQ(effect, DROPEFFECT_NONE);
    }
}

// The target never takes the data over, so a move becomes a link, or nothing.
TEST(DropURLTargetDrop, ReportsALinkWhereAMoveWasChosen) {
    TempDir dir;
    WriteWholeFile(dir / "Site.url", "[InternetShortcut]\r\nURL=http://host/site\r\n");
    struct Case {
        const char* name;
        TDragTypes dragtypes;
        DWORD allowed;
        DWORD keys;
        DWORD duringDrag;
        DWORD atDrop;
    };
    // During the drag a move is shown as chosen, with Shift forcing it even when copy is allowed.
    // At the drop a move becomes a link when the source allows one, and nothing otherwise. Copy
    // and link pass through unchanged.
    const Case cases[] = {
        {"move becomes link", dtMove | dtLink, AllEffects, MK_LBUTTON, DROPEFFECT_MOVE,
         DROPEFFECT_LINK},
        {"move becomes none without link", dtMove | dtLink, DROPEFFECT_COPY | DROPEFFECT_MOVE,
         MK_LBUTTON, DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {"move by Shift", dtCopy | dtMove | dtLink, AllEffects, MK_LBUTTON | MK_SHIFT,
         DROPEFFECT_MOVE, DROPEFFECT_LINK},
        {"copy stays copy", dtCopy | dtLink, AllEffects, MK_LBUTTON, DROPEFFECT_COPY,
         DROPEFFECT_COPY},
        {"link stays link", dtLink, AllEffects, MK_LBUTTON, DROPEFFECT_LINK, DROPEFFECT_LINK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComPtr<ScriptedDataObject> data = ScriptedDataObject::Create();
        data->Add(CF_HDROP, FileListBlock({(dir / "Site.url").string()}));
        URLTarget target(nullptr);
        target.Dragtypes = c.dragtypes;
        int drops = 0;
        int dropEffect = -1;
        std::string urlAtDrop;
        // Captures the target by reference so the URL can be read while the drop is still under
        // way.
        target.OnDrop = TDropTargetEvent(
            nullptr, [&](vcl::TObject*, vcl::TShiftState, vcl::TPoint, int& effect) {
                ++drops;
                dropEffect = effect;
                urlAtDrop = target.LinkUrl();
            });

        // The effect is reset before each call, because each call overwrites it with the target's
        // choice.
        DWORD effect = c.allowed;
        target.DragEnter(data.Get(), c.keys, {}, &effect);
        EXPECT_EQ(effect, c.duringDrag);
        effect = c.allowed;
        target.DragOver(c.keys, {}, &effect);
        EXPECT_EQ(effect, c.duringDrag);
        effect = c.allowed;
        target.Drop(data.Get(), c.keys, {}, &effect);
        EXPECT_EQ(effect, c.atDrop);
        // The handler runs exactly once and sees the final effect and the URL. After it, the URL
        // is cleared but the title is kept.
        EXPECT_EQ(drops, 1);
        EXPECT_EQ(dropEffect, static_cast<int>(c.atDrop));
        EXPECT_EQ(urlAtDrop, "http://host/site");
        EXPECT_EQ(target.LinkUrl(), "") << "cleared after the drop";
        EXPECT_EQ(target.LinkTitle(), "Site");
    }
}

}  // namespace
