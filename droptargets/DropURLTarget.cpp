#include "droptargets/DropURLTarget.h"

#include <string_view>
#include <vector>

#include "droptargets/InternetShortcut.h"
#include "platform/base/AsciiText.h"
#include "platform/base/HostPath.h"
#include "platform/ole/GlobalMemory.h"
#include "platform/ole/LinkText.h"
#include "platform/ole/ShlObj.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The wide and browser formats that carry the same link on Windows: a browser there
// offers "UniformResourceLocatorW" beside the 8-bit one, Firefox its own
// "text/x-moz-url" (URL and title), and Wine turns an X11 link drag into that and
// CF_UNICODETEXT alone. Registered on first use; the data of each is UTF-16.
CLIPFORMAT WideUrlFormat() {
    static const CLIPFORMAT Format = RegisterClipboardFormat(CFSTR_INETURLW);
    return Format;
}
CLIPFORMAT MozUrlFormat() {
    static const CLIPFORMAT Format = RegisterClipboardFormat(TEXT("text/x-moz-url"));
    return Format;
}
CLIPFORMAT WideFileGroupFormat() {
    static const CLIPFORMAT Format = RegisterClipboardFormat(CFSTR_FILEDESCRIPTORW);
    return Format;
}

// Where the first file name sits in a file group descriptor block, and how big the
// block must be to hold one whole descriptor, in the ANSI and the wide form.
constexpr std::size_t FirstNameOffset =
    FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_NAME_OFFSET;
constexpr std::size_t OneDescriptorSize = FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORA_SIZE;
static_assert(FirstNameOffset + MAX_PATH == OneDescriptorSize);
constexpr std::size_t FirstWideNameOffset =
    FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORW_NAME_OFFSET;
constexpr std::size_t OneWideDescriptorSize = FILEGROUPDESCRIPTOR_COUNT_SIZE + FILEDESCRIPTORW_SIZE;

// The block's bytes up to its first NUL, or all of them. A block that cannot be
// locked holds no text.
std::string TextOfBlock(HGLOBAL Block) {
    const ScopedGlobalLock Lock(Block);
    if (!Lock.Data()) {
        return {};
    }
    const std::string_view Bytes(static_cast<const char*>(Lock.Data()), Lock.Size());
    return std::string(Bytes.substr(0, Bytes.find('\0')));
}

// The block's UTF-16 text up to its first NUL, or all of it, as UTF-8.
std::string WideTextOfBlock(HGLOBAL Block) {
    const ScopedGlobalLock Lock(Block);
    if (!Lock.Data()) {
        return {};
    }
    const auto* Bytes = static_cast<const unsigned char*>(Lock.Data());
    std::u16string Text;
    for (std::size_t i = 0; i + 1 < Lock.Size(); i += 2) {
        const auto Unit = static_cast<char16_t>(Bytes[i] | Bytes[i + 1] << 8);
        if (Unit == u'\0') {
            break;
        }
        Text += Unit;
    }
    return vcl::Utf16ToUtf8(Text);
}

// The name of the first descriptor of a file group descriptor block, up to its NUL.
// A block too small for one whole descriptor is malformed and names nothing: a name
// cut off by the block's end could not be told from a whole one.
std::string FirstDescriptorName(HGLOBAL Block) {
    const ScopedGlobalLock Lock(Block);
    if (!Lock.Data() || Lock.Size() < OneDescriptorSize) {
        return {};
    }
    const std::string_view Name(static_cast<const char*>(Lock.Data()) + FirstNameOffset, MAX_PATH);
    return std::string(Name.substr(0, Name.find('\0')));
}

// The same of a wide file group descriptor block.
std::string FirstWideDescriptorName(HGLOBAL Block) {
    const ScopedGlobalLock Lock(Block);
    if (!Lock.Data() || Lock.Size() < OneWideDescriptorSize) {
        return {};
    }
    const auto* Bytes = static_cast<const unsigned char*>(Lock.Data()) + FirstWideNameOffset;
    std::u16string Name;
    for (std::size_t i = 0; i < MAX_PATH; ++i) {
        const auto Unit = static_cast<char16_t>(Bytes[2 * i] | Bytes[2 * i + 1] << 8);
        if (Unit == u'\0') {
            break;
        }
        Name += Unit;
    }
    return vcl::Utf16ToUtf8(Name);
}

// A name less its extension ".url": the last four characters, whatever they are; a
// shorter name stays whole.
std::string WithoutLastFour(std::string Name) {
    if (Name.size() >= 4) {
        Name.resize(Name.size() - 4);
    }
    return Name;
}

// The name part of a host path: behind its last folder separator.
std::string_view NamePart(std::string_view Path) {
    return Path.substr(Path.find_last_of(platform::PathSeparators) + 1);
}

// From the name part's last "." on, the dot included; empty without a dot.
std::string_view Extension(std::string_view Path) {
    const std::string_view Name = NamePart(Path);
    const std::size_t Dot = Name.find_last_of('.');
    return Dot == std::string_view::npos ? std::string_view() : Name.substr(Dot);
}

// The readers of the URL sources: each takes the source's block and tells whether the
// read succeeded, which it does even when the URL comes out empty.
using TReadUrl = bool (*)(HGLOBAL Block, std::string& Url, std::string& Title);

bool ReadUrlText(HGLOBAL Block, std::string& Url, std::string& /*Title*/) {
    Url = TextOfBlock(Block);
    return true;
}

bool ReadWideUrlText(HGLOBAL Block, std::string& Url, std::string& /*Title*/) {
    Url = WideTextOfBlock(Block);
    return true;
}

// The URL, then the title, one a line.
bool ReadMozUrl(HGLOBAL Block, std::string& Url, std::string& Title) {
    const ScopedGlobalLock Lock(Block);
    if (!Lock.Data()) {
        return true;  // read, with nothing in it
    }
    LinkText Link = FirstTwoLines(
        MozText(std::string_view(static_cast<const char*>(Lock.Data()), Lock.Size())));
    Url = std::move(Link.url);
    Title = std::move(Link.title);
    return true;
}

// Contents that are no shortcut leave Url empty; the read counts all the same.
bool ReadShortcutContents(HGLOBAL Block, std::string& Url, std::string& /*Title*/) {
    ReadInternetShortcutText(TextOfBlock(Block), Url);
    return true;
}

// Only the first file counts, and only a readable shortcut file.
bool ReadShortcutFile(HGLOBAL Block, std::string& Url, std::string& Title) {
    std::vector<std::string> Names;
    if (!ReadFileNames(Block, Names) || Names.empty()) {
        return false;
    }
    const std::string& Path = Names.front();
    if (!platform::EqualsIgnoreAsciiCase(Extension(Path), ".url") ||
        !ReadInternetShortcut(Path, Url)) {
        return false;
    }
    Title = WithoutLastFour(std::string(NamePart(Path)));
    return true;
}

bool IsUrlSource(CLIPFORMAT Format) {
    return Format == CF_URL || Format == WideUrlFormat() || Format == MozUrlFormat() ||
           Format == CF_FILECONTENTS || Format == CF_HDROP || Format == CF_TEXT ||
           Format == CF_UNICODETEXT;
}

}  // namespace

TDropURLTarget::TDropURLTarget(vcl::TComponent* AOwner) : TDropTarget(AOwner) {
    Dragtypes = dtLink;
    GetDataOnEnter = true;
    FURLFormatEtc = GlobalFormatEtc(CF_URL);
    FFileContentsFormatEtc = GlobalFormatEtc(CF_FILECONTENTS, 0);
    FFileGroupFormatEtc = GlobalFormatEtc(CF_FILEGROUPDESCRIPTOR);
}

// A file group descriptor alone does not make a drag acceptable: it names, it
// carries no URL.
bool TDropURLTarget::HasAcceptedFormat() {
    IDataObject* Data = DataObject();
    ComPtr<IEnumFORMATETC> Formats;
    if (!Data || FAILED(Data->EnumFormatEtc(DATADIR_GET, Formats.Receive())) || !Formats) {
        return false;
    }
    if (Formats->Reset() != S_OK) {
        return false;
    }
    FORMATETC Record;
    for (ULONG Fetched = 0; Formats->Next(1, &Record, &Fetched) == S_OK && Fetched == 1;
         Fetched = 0) {
        const bool Readable = Record.ptd == nullptr && Record.dwAspect == DVASPECT_CONTENT &&
                              (Record.tymed & TYMED_HGLOBAL) != 0;
        if (Readable && IsUrlSource(Record.cfFormat)) {
            return true;
        }
    }
    return false;
}

bool TDropURLTarget::ReadDropData() {
    FLinkUrl.clear();
    FLinkTitle.clear();
    IDataObject* Data = DataObject();
    if (!Data) {
        return false;
    }

    // The first source on offer decides, even when what it gives is empty. The wide
    // forms come before the 8-bit ones, whose text is in the system's code page; they are
    // asked for only when the data object says it has them.
    struct TUrlSource {
        FORMATETC Format;
        TReadUrl Read;
        bool WhenOffered;
    };
    TUrlSource UrlSources[] = {
        {GlobalFormatEtc(WideUrlFormat()), ReadWideUrlText, true},
        {FURLFormatEtc, ReadUrlText, false},
        {GlobalFormatEtc(MozUrlFormat()), ReadMozUrl, true},
        {GlobalFormatEtc(CF_UNICODETEXT), ReadWideUrlText, true},
        {GlobalFormatEtc(CF_TEXT), ReadUrlText, false},
        {FFileContentsFormatEtc, ReadShortcutContents, false},
        {GlobalFormatEtc(CF_HDROP), ReadShortcutFile, false},
    };
    bool Result = false;
    for (TUrlSource& Source : UrlSources) {
        ScopedStgMedium Medium;
        if ((Source.WhenOffered && Data->QueryGetData(&Source.Format) != S_OK) ||
            Data->GetData(&Source.Format, Medium.Receive()) != S_OK) {
            continue;
        }
        // Only a global block is read; any other storage type ends the read.
        if (Medium->tymed != TYMED_HGLOBAL) {
            return false;
        }
        Result = Source.Read(Medium->hGlobal, FLinkUrl, FLinkTitle);
        break;
    }

    // The dragged item's name makes the better title; the URL does when there is none.
    ScopedStgMedium FileGroup;
    FORMATETC WideFileGroupFormatEtc = GlobalFormatEtc(WideFileGroupFormat());
    if (Data->QueryGetData(&WideFileGroupFormatEtc) == S_OK &&
        Data->GetData(&WideFileGroupFormatEtc, FileGroup.Receive()) == S_OK) {
        if (FileGroup->tymed == TYMED_HGLOBAL) {
            FLinkTitle = WithoutLastFour(FirstWideDescriptorName(FileGroup->hGlobal));
        }
    } else if (Data->GetData(&FFileGroupFormatEtc, FileGroup.Receive()) != S_OK) {
        if (FLinkTitle.empty()) {
            FLinkTitle = FLinkUrl;
        }
    } else if (FileGroup->tymed == TYMED_HGLOBAL) {  // else the title stays as it is
        FLinkTitle = WithoutLastFour(FirstDescriptorName(FileGroup->hGlobal));
    }
    return Result;
}

// The title stays until the next read replaces it.
void TDropURLTarget::ClearDropData() {
    FLinkUrl.clear();
}

// The target only reads what is dragged and never takes it over; reporting a move
// would let the source delete its data.
DWORD TDropURLTarget::DropEffect(DWORD Chosen, DWORD AllowedEffects) {
    if (Chosen != DROPEFFECT_MOVE) {
        return Chosen;
    }
    return (AllowedEffects & DROPEFFECT_LINK) != 0 ? DROPEFFECT_LINK : DROPEFFECT_NONE;
}
