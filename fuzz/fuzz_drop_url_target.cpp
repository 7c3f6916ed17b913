// TDropURLTarget over an in-memory data object built from the input: which formats are
// listed and how (format number, lindex, aspect, device, storage types), how GetData
// answers each (a block, a failure, another medium, a block that cannot be locked),
// what the blocks hold, and how the drag runs (data read on enter or at the drop, the
// keys, the effects allowed, the drag types, and whether it ends in a drop, a leave or
// a direct read). File lists name shortcut files in a scratch folder, one of them
// written from the input.
//
// The outcome must match what the target's rules say: it accepts a drag that lists a
// URL source on a global block, the first source GetData gives decides the URL, the
// first file group descriptor the title; it never reports a move, and it gives back
// every medium it takes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "droptargets/DropURLTarget.h"
#include "droptargets/InternetShortcut.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTempDir.h"
#include "platform/ole/ClipboardFormats.h"
#include "platform/ole/GlobalMemory.h"
#include "platform/ole/LinkText.h"
#include "platform/ole/MemoryDataObject.h"
#include "platform/ole/ShellDragBlocks.h"
#include "platform/ole/ShlObj.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/ScriptedDataObject.h"

namespace {

using Offer = ScriptedDataObject::Offer;
using Answer = Offer::Answer;

// Lets the harness call what the base class calls during a drag.
class URLTarget : public TDropURLTarget {
public:
    using TDropURLTarget::HasAcceptedFormat;
    using TDropURLTarget::ReadDropData;
    using TDropURLTarget::TDropURLTarget;
};

// Only its address is used, as a non-null target device for an offer; ExpectAccepted does not
// count an offer with a device as a URL source.
DWORD SomeDevice;

// The files a file list may name, made once. "fuzz.url" is written per input.
const char* const FileNames[] = {
    "Site.URL",   "low.url",           ".url",      "bad.url",  "a.txt",
    "folder.url", "folder.url/inside", "empty.url", "fuzz.url", "missing.url",
};

// Truncates first, so an empty `bytes` leaves an empty file. A failed write ends the run, because
// the expectations later read these files back.
void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

// The scratch folder is made on the first call to FuzzTempDir, so this also creates it.
std::string PathOf(const std::string& name) {
    return (FuzzTempDir() / name).string();
}

// Each file covers one case. "Site.URL" has an upper-case extension, "low.url" uses hand-written
// CRLF lines, and ".url" leaves an empty title once its extension is cut. "bad.url" has the wrong
// header and "a.txt" has the right text under the wrong extension. "folder.url" is a folder, so
// ReadInternetShortcut refuses it as no regular file. "missing.url" is never created.
void MakeFiles() {
    const std::string shortcut = InternetShortcutText("http://host/site");
    // The folder must exist before "folder.url/inside" is written into it.
    std::filesystem::create_directory(FuzzTempDir() / "folder.url");
    WriteFile(PathOf("Site.URL"), shortcut);
    WriteFile(PathOf("low.url"), "[InternetShortcut]\r\nURL=http://host/low\r\n");
    WriteFile(PathOf(".url"), shortcut);
    WriteFile(PathOf("bad.url"), "[Other]\r\nURL=http://host/site\r\n");
    WriteFile(PathOf("a.txt"), shortcut);
    WriteFile(PathOf("folder.url/inside"), shortcut);
    WriteFile(PathOf("empty.url"), "");
    WriteFile(PathOf("fuzz.url"), "");
}

// A DROPFILES header with its flags zeroed, so the names count as ANSI; pFiles points just past
// the header. Each path ends with a NUL and one more NUL ends the list, e.g. {"a","b"} gives
// header + "a\0b\0\0".
std::string AnsiFileList(const std::vector<std::string>& paths) {
    DROPFILES header{};
    header.pFiles = sizeof header;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string& path : paths) {
        block += path;
        block += '\0';
    }
    block += '\0';
    return block;
}

// A file list naming prepared files, or any path; wide or ANSI.
std::string FileList(FuzzedDataProvider& input, bool wide) {
    // Zero paths give a list with no names, which ExpectFromFileList treats as no URL.
    const int count = input.ConsumeIntegralInRange(0, 3);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // FileNames has ten entries, so choice runs 0..11: 0..9 pick a prepared file, 10 a random
        // name inside the scratch folder, and 11 any path at all.
        const auto choice = input.ConsumeIntegralInRange<std::size_t>(0, std::size(FileNames) + 1);
        if (choice < std::size(FileNames)) {
            paths.push_back(PathOf(FileNames[choice]));
            // The file is written when it is picked, and a later pick overwrites it. Both the
            // expectation and the target read it only after every offer is built, so both see the
            // last content.
            if (paths.back() == PathOf("fuzz.url")) {
                WriteFile(paths.back(), input.ConsumeRandomLengthString(512));
            }
        } else if (choice == std::size(FileNames)) {
            paths.push_back(PathOf(input.ConsumeRandomLengthString(32)));
        } else {
            paths.push_back(input.ConsumeRandomLengthString(64));
        }
    }
    if (!wide) {
        return AnsiFileList(paths);
    }
    std::vector<std::u16string> widePaths;
    for (const std::string& path : paths) {
        // Byte for byte, as Latin-1: enough for ASCII, and some other units besides.
        std::u16string units;
        // A byte of 0x80 or more becomes a single unit of the same value, so a UTF-8 sequence
        // turns into several characters, not one.
        for (const unsigned char c : path) {
            units += static_cast<char16_t>(c);
        }
        widePaths.push_back(std::move(units));
    }
    return DropFilesBlock(widePaths);
}

// Count 0..2 goes into the leading count field, and every descriptor starts zeroed. A name shorter
// than MAX_PATH therefore keeps a NUL behind it, while a longer one (up to MAX_PATH + 8 bytes)
// fills the whole field with no NUL. With count 0 the block is too short for ExpectRead to take a
// name from.
std::string DescriptorBlock(FuzzedDataProvider& input) {
    const auto count = input.ConsumeIntegralInRange<std::uint32_t>(0, 2);
    std::string block(FILEGROUPDESCRIPTOR_COUNT_SIZE + count * FILEDESCRIPTORA_SIZE, '\0');
    std::memcpy(block.data(), &count, sizeof count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = input.ConsumeRandomLengthString(MAX_PATH + 8);
        const std::size_t at =
            FILEGROUPDESCRIPTOR_COUNT_SIZE + i * FILEDESCRIPTORA_SIZE + FILEDESCRIPTORA_NAME_OFFSET;
        // This replaces as many bytes as it inserts, so the block keeps its size; a 270-byte name
        // puts its first MAX_PATH bytes in place.
        block.replace(at, std::min(name.size(), MAX_PATH), name, 0, MAX_PATH);
    }
    return block;
}

// The wide and browser formats of Windows drags.
CLIPFORMAT WideUrl() {
    // A registered name gives the same number on every call, so comparing against a fresh call
    // works anywhere in the harness.
    return static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_INETURLW));
}
CLIPFORMAT MozUrl() {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormat(TEXT("text/x-moz-url")));
}
CLIPFORMAT WideGroup() {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_FILEDESCRIPTORW));
}

Offer MakeOffer(FuzzedDataProvider& input) {
    const CLIPFORMAT known[] = {CF_URL,
                                WideUrl(),
                                MozUrl(),
                                CF_UNICODETEXT,
                                WideGroup(),
                                CF_TEXT,
                                CF_FILECONTENTS,
                                CF_HDROP,
                                CF_FILEGROUPDESCRIPTOR,
                                CF_IDLIST,
                                CF_PREFERREDDROPEFFECT,
                                CF_FILENAMEMAPW,
                                2};
    Offer offer;
    // `which` can equal the size of `known` (13); then an arbitrary format number is taken from
    // the input.
    const auto which = input.ConsumeIntegralInRange<std::size_t>(0, std::size(known));
    offer.format.cfFormat =
        which < std::size(known) ? known[which] : input.ConsumeIntegral<CLIPFORMAT>();

    // In this byte, bits 0-1 choose the lindex, bits 2-3 the storage, and bits 4-6 the aspect,
    // device or an empty storage. For example, 0x7B gives lindex 1, then a stream, and then
    // TYMED_NULL overrides that stream.
    const auto record = input.ConsumeIntegral<std::uint8_t>();
    // Contents default to index 0, the index that ExpectRead requests. Value 3 moves the offer to
    // index 1, which that request no longer matches.
    offer.format.lindex = offer.format.cfFormat == CF_FILECONTENTS ? 0 : -1;
    if ((record & 3) == 2) {
        offer.format.lindex = -1;
    } else if ((record & 3) == 3) {
        offer.format.lindex = 1;
    }
    switch ((record >> 2) & 3) {
        case 2:
            // A stream alone lacks TYMED_HGLOBAL, so neither Given nor ExpectAccepted counts this
            // offer; case 3 keeps both.
            offer.format.tymed = TYMED_ISTREAM;
            break;
        case 3:
            offer.format.tymed = TYMED_ISTREAM | TYMED_HGLOBAL;
            break;
    }
    switch ((record >> 4) & 7) {
        case 5:
            offer.format.dwAspect = 2;
            break;
        case 6:
            offer.format.ptd = reinterpret_cast<DVTARGETDEVICE*>(&SomeDevice);
            break;
        case 7:
            offer.format.tymed = TYMED_NULL;
            break;
    }
    // Values 0-4 give a plain block, so five inputs in eight answer normally.
    switch (input.ConsumeIntegral<std::uint8_t>() & 7) {
        case 5:
            offer.answer = Answer::Fail;
            break;
        case 6:
            offer.answer = Answer::OtherMedium;
            break;
        case 7:
            offer.answer = Answer::Discarded;
            break;
        default:
            offer.answer = Answer::Block;
    }

    // Shape 0 gives raw bytes for any format. For a file list, 1 means ANSI and 2-3 mean wide; for
    // a group descriptor, any non-zero shape builds a well-formed block.
    const auto shape = input.ConsumeIntegral<std::uint8_t>() & 3;
    if (offer.format.cfFormat == CF_HDROP && shape != 0) {
        offer.bytes = FileList(input, shape != 1);
    } else if (offer.format.cfFormat == CF_FILEGROUPDESCRIPTOR && shape != 0) {
        offer.bytes = DescriptorBlock(input);
    } else {
        offer.bytes = input.ConsumeRandomLengthString(600);
    }
    return offer;
}

// What GetData gives for a request of the usual descriptor: the first offer that
// matches, as the data object picks it.
const Offer* Given(const std::vector<Offer>& offers, CLIPFORMAT format, LONG lindex) {
    for (const Offer& offer : offers) {
        if (offer.format.cfFormat == format && offer.format.dwAspect == DVASPECT_CONTENT &&
            (lindex == -1 || offer.format.lindex == lindex) &&
            (offer.format.tymed & TYMED_HGLOBAL)) {
            return offer.answer == Answer::Fail ? nullptr : &offer;
        }
    }
    return nullptr;
}

// Looks only at the listed descriptors, never at the answers. A group descriptor alone does not
// make a drag acceptable.
bool ExpectAccepted(const std::vector<Offer>& offers) {
    return std::ranges::any_of(offers, [](const Offer& offer) {
        const CLIPFORMAT f = offer.format.cfFormat;
        return offer.format.ptd == nullptr && offer.format.dwAspect == DVASPECT_CONTENT &&
               (offer.format.tymed & TYMED_HGLOBAL) &&
               (f == CF_URL || f == CF_TEXT || f == CF_FILECONTENTS || f == CF_HDROP ||
                f == WideUrl() || f == MozUrl() || f == CF_UNICODETEXT);
    });
}

// A block that cannot be locked reads as empty text; otherwise the result runs up to the first
// NUL, or takes all the bytes.
std::string TextUpToNul(const Offer& offer) {
    if (offer.answer == Answer::Discarded) {
        return {};
    }
    return offer.bytes.substr(0, offer.bytes.find('\0'));
}

// Little-endian UTF-16 from `at`, up to a NUL, at most `units` of it, as UTF-8.
std::string WideText(std::string_view bytes, std::size_t at, std::size_t units) {
    std::u16string text;
    for (std::size_t i = at; i + 1 < bytes.size() && text.size() < units; i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == u'\0') {
            break;
        }
        text += unit;
    }
    return vcl::Utf16ToUtf8(text);
}

// Four is the length of ".url": "Site.URL" gives "Site" and ".url" gives "". A name shorter than
// four is kept whole.
std::string LessLastFour(std::string name) {
    name.resize(name.size() >= 4 ? name.size() - 4 : name.size());
    return name;
}

// The case folding covers ASCII letters only, so ".URL" and ".Url" match.
bool EndsWithUrlExtension(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    std::string tail(name.substr(name.size() - 4));
    std::ranges::transform(tail, tail.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return tail == ".url";
}

// `result` is what ReadDropData must return, while `url` and `title` are what the target must then
// hold.
struct Outcome {
    bool result = false;
    std::string url;
    std::string title;
};

// The first file of a list, when it is a readable shortcut file with the extension.
Outcome ExpectFromFileList(const Offer& offer) {
    Outcome outcome;
    if (offer.answer == Answer::Discarded) {
        return outcome;
    }
    std::vector<std::string> names;
    {
        // The block is freed at the end of this scope, before the file is read.
        const std::unique_ptr<GlobalBlock, decltype(&GlobalFree)> block(
            GlobalBlockFrom(offer.bytes), &GlobalFree);
        FUZZ_CHECK(block);
        ReadFileNames(block.get(), names);
    }
    if (names.empty()) {
        return outcome;
    }
    const std::string& path = names.front();
    // With no '/' in the path, npos + 1 wraps to 0 and the whole path counts as the name.
    const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
    std::string url;
    // Only the first name counts. A wrong extension or an unreadable file makes the result false
    // with an empty URL.
    if (!EndsWithUrlExtension(name) || !ReadInternetShortcut(path, url)) {
        return outcome;
    }
    return {true, url, LessLastFour(std::string(name))};
}

Outcome ExpectRead(const std::vector<Offer>& offers) {
    Outcome outcome;
    // These are in priority order. The first source that Given answers decides the read, and a
    // failing offer lets the next source try.
    const CLIPFORMAT sources[] = {WideUrl(), CF_URL,          MozUrl(), CF_UNICODETEXT,
                                  CF_TEXT,   CF_FILECONTENTS, CF_HDROP};
    for (const CLIPFORMAT source : sources) {
        // File contents are requested for the first file, index 0.
        const Offer* offer = Given(offers, source, source == CF_FILECONTENTS ? 0 : -1);
        if (!offer) {
            continue;
        }
        if (offer->answer == Answer::OtherMedium) {
            // A wrong medium returns at once, so neither group descriptor is consulted.
            return {};  // ends the read: no title either
        }
        if (source == CF_FILECONTENTS) {
            // The result is true even when the text holds no shortcut; the URL then stays empty,
            // because a failed read leaves it untouched.
            ReadInternetShortcutText(TextUpToNul(*offer), outcome.url);
            outcome.result = true;
        } else if (source == CF_HDROP) {
            outcome = ExpectFromFileList(*offer);
        } else if (source == MozUrl()) {
            if (offer->answer != Answer::Discarded) {
                const LinkText link = FirstTwoLines(MozText(offer->bytes));
                outcome.url = link.url;
                outcome.title = link.title;
            }
            outcome.result = true;
        } else if (source == WideUrl() || source == CF_UNICODETEXT) {
            if (offer->answer != Answer::Discarded) {
                // The whole byte length serves as the unit limit, so only a NUL or the end of the
                // data stops the text.
                outcome.url = WideText(offer->bytes, 0, offer->bytes.size());
            }
            outcome.result = true;
        } else {
            outcome.url = TextUpToNul(*offer);
            outcome.result = true;
        }
        break;
    }

    // The wide descriptor is checked first, whatever the URL read found, and a failing one falls
    // through to the ANSI descriptor. Once a wide offer is found, the title never falls back to
    // the URL, even when the name is empty; an other-medium answer keeps the title as it was.
    if (const Offer* wideGroup = Given(offers, WideGroup(), -1)) {
        if (wideGroup->answer == Answer::Discarded) {
            outcome.title.clear();
        } else if (wideGroup->answer == Answer::Block) {
            std::string name;
            // A name is taken only if at least one full descriptor is present.
            if (wideGroup->bytes.size() >= FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORW_SIZE) {
                name = WideText(wideGroup->bytes,
                                FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORW_NAME_OFFSET,
                                MAX_PATH);
            }
            outcome.title = LessLastFour(name);
        }
        return outcome;
    }
    const Offer* group = Given(offers, CF_FILEGROUPDESCRIPTOR, -1);
    if (!group) {
        if (outcome.title.empty()) {
            outcome.title = outcome.url;
        }
    } else if (group->answer == Answer::Discarded) {
        outcome.title.clear();
    } else if (group->answer == Answer::Block) {
        constexpr std::size_t NameAt = FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_NAME_OFFSET;
        std::string name;
        if (group->bytes.size() >= FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_SIZE) {
            // At most MAX_PATH bytes are taken, then cut at the first NUL, so a name that fills
            // the field keeps all of it.
            name = group->bytes.substr(NameAt, MAX_PATH);
            name = name.substr(0, name.find('\0'));
        }
        outcome.title = LessLastFour(name);
    }
    return outcome;
}

bool SingleEffectWithin(DWORD effect, DWORD allowed) {
    // effect & (effect - 1) clears the lowest set bit, so this is zero only for a single flag. For
    // example, 4 within allowed 4 passes, while 3 fails.
    return effect == DROPEFFECT_NONE ||
           ((effect & (effect - 1)) == 0 && (effect & allowed) == effect);
}

enum class Ending { Drop, Leave, OverThenDrop, Read };

// For a saved input: the drag it makes (run it with ZELK_FUZZ_EXPLAIN=1).
void Explain(const std::vector<Offer>& offers, bool accepted, const Outcome& expected) {
    for (const Offer& offer : offers) {
        std::fprintf(stderr,
                     "offer \"%s\" (%u), lindex %d, aspect %u, tymed %u, device %d, answer %d, "
                     "%zu bytes\n",
                     ClipboardFormatName(offer.format.cfFormat).c_str(), offer.format.cfFormat,
                     offer.format.lindex, offer.format.dwAspect, offer.format.tymed,
                     offer.format.ptd != nullptr, static_cast<int>(offer.answer),
                     offer.bytes.size());
    }
    std::fprintf(stderr, "accepted %d, read %d, URL \"%s\", title \"%s\"\n", accepted,
                 expected.result, expected.url.c_str(), expected.title.c_str());
}

}  // namespace

// The files are made once per process; only "fuzz.url" changes per input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteFile(PathOf("fuzz.url"), "");  // nothing of the last input's file is left
    FuzzedDataProvider input(data, size);
    // Bit 0 picks reading on enter, bits 1-2 the ending, and bits 3-5 equal to 6 or 7 make the
    // enumeration or its reset fail.
    const auto control = input.ConsumeIntegral<std::uint8_t>();
    const bool dataOnEnter = control & 1;
    const auto ending = static_cast<Ending>((control >> 1) & 3);
    const bool failEnumeration = ((control >> 3) & 7) == 6;
    const bool failReset = ((control >> 3) & 7) == 7;
    const DWORD keys = input.ConsumeIntegral<std::uint8_t>() & 0x3F;
    // The three low bits are copy, move and link.
    const DWORD allowed = input.ConsumeIntegral<std::uint8_t>() & 7;
    const TDragTypes dragtypes = input.ConsumeIntegral<std::uint8_t>() & 7;

    std::vector<Offer> offers;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        offers.push_back(MakeOffer(input));
    }
    // Acceptance needs both a working enumeration of the formats and a URL source among the
    // offers.
    const bool accepted = !failEnumeration && !failReset && ExpectAccepted(offers);
    // The expectation is worked out from the offers alone, before any object exists, so it cannot
    // depend on what the target did.
    const Outcome expected = ExpectRead(offers);
    if (std::getenv("ZELK_FUZZ_EXPLAIN")) {
        Explain(offers, accepted, expected);
    }

    // Every later check compares against this count, so any block the target takes and fails to
    // free breaks the run.
    const std::size_t blocks = GlobalBlocksInUse();
    {
        const ComPtr<ScriptedDataObject> object = ScriptedDataObject::Create();
        for (const Offer& offer : offers) {
            object->Add(offer);
        }
        object->FailEnumeration = failEnumeration;
        object->FailEnumeratorReset = failReset;

        URLTarget target(nullptr);
        target.GetDataOnEnter = dataOnEnter;
        target.Dragtypes = dragtypes;
        int drops = 0;
        int effectAtDrop = -1;
        std::string urlAtDrop;
        // The handler records the URL at the drop itself, because the target clears it afterwards.
        target.OnDrop =
            TDropTargetEvent(nullptr, [&](vcl::TObject*, vcl::TShiftState, vcl::TPoint, int& e) {
                ++drops;
                effectAtDrop = e;
                urlAtDrop = target.LinkUrl();
            });

        DWORD entered = allowed;
        FUZZ_CHECK(target.DragEnter(object.Get(), keys, {}, &entered) == S_OK);
        FUZZ_CHECK(GlobalBlocksInUse() == blocks);
        FUZZ_CHECK(SingleEffectWithin(entered, allowed & dragtypes));
        // An effect is given exactly when the drag is accepted and at least one allowed effect is
        // also among the drag types.
        FUZZ_CHECK((entered != DROPEFFECT_NONE) == (accepted && (allowed & dragtypes) != 0));
        const bool readOnEnter = accepted && dataOnEnter;
        if (readOnEnter) {
            FUZZ_CHECK(target.LinkUrl() == expected.url);
            FUZZ_CHECK(target.LinkTitle() == expected.title);
        } else {
            // Whether the drag was refused or the data is left for the drop, no data has been
            // requested yet.
            FUZZ_CHECK(object->Asked().empty());  // acceptance looks at the list alone
            FUZZ_CHECK(target.LinkUrl().empty());
            FUZZ_CHECK(target.LinkTitle().empty());
        }

        switch (ending) {
            case Ending::OverThenDrop: {
                DWORD over = allowed;
                FUZZ_CHECK(target.DragOver(keys, {}, &over) == S_OK);
                // DragOver must repeat the effect chosen on enter.
                FUZZ_CHECK(over == entered);
                [[fallthrough]];
            }
            case Ending::Drop: {
                DWORD dropped = allowed;
                FUZZ_CHECK(target.Drop(object.Get(), keys, {}, &dropped) == S_OK);
                // The event fires when the data was read on enter, even if that read failed, or
                // when the read at the drop succeeds.
                const bool raised = accepted && (dataOnEnter || expected.result);
                FUZZ_CHECK(drops == (raised ? 1 : 0));
                // A move would let the source delete what it dragged.
                FUZZ_CHECK(dropped != DROPEFFECT_MOVE);
                if (raised) {
                    // A move chosen on enter is reported as a link when link is allowed, and
                    // otherwise as no effect; e.g. allowed 2 with move among the drag types gives
                    // 0.
                    const DWORD reported = entered != DROPEFFECT_MOVE    ? entered
                                           : (allowed & DROPEFFECT_LINK) ? DROPEFFECT_LINK
                                                                         : DROPEFFECT_NONE;
                    FUZZ_CHECK(dropped == reported);
                    FUZZ_CHECK(effectAtDrop == static_cast<int>(reported));
                    FUZZ_CHECK(urlAtDrop == expected.url);
                    FUZZ_CHECK(target.LinkTitle() == expected.title);
                } else {
                    FUZZ_CHECK(dropped == DROPEFFECT_NONE);
                }
                break;
            }
            case Ending::Leave:
                FUZZ_CHECK(target.DragLeave() == S_OK);
                // The URL is cleared on leave, but a title read on enter stays.
                FUZZ_CHECK(target.LinkTitle() == (readOnEnter ? expected.title : ""));
                break;
            case Ending::Read:
                // Calls the reads directly, with no drop and whether or not the drag was accepted,
                // then ends the drag with a leave.
                FUZZ_CHECK(target.HasAcceptedFormat() == accepted);
                FUZZ_CHECK(target.ReadDropData() == expected.result);
                FUZZ_CHECK(target.LinkUrl() == expected.url);
                FUZZ_CHECK(target.LinkTitle() == expected.title);
                FUZZ_CHECK(GlobalBlocksInUse() == blocks);
                FUZZ_CHECK(target.DragLeave() == S_OK);
                break;
        }
        // Every ending must clear the URL and release the data object.
        FUZZ_CHECK(target.LinkUrl().empty());
        FUZZ_CHECK(target.DataObject() == nullptr);
        FUZZ_CHECK(GlobalBlocksInUse() == blocks);
    }
    // The count is checked again after the target and the data object are destroyed.
    FUZZ_CHECK(GlobalBlocksInUse() == blocks);
    return 0;
}
