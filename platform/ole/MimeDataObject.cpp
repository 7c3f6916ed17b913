#include "platform/ole/MimeDataObject.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/ole/ShellDragBlocks.h"
#include "platform/ole/ShlObj.h"

namespace {

struct LinkText {
    std::string url;
    std::string title;
};

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The first two lines of a text that ends at its first NUL, each without its line end.
LinkText FirstTwoLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const std::size_t end = text.find('\n');
    LinkText lines{std::string(platform::TrimAscii(text.substr(0, end))), {}};
    if (end != std::string_view::npos) {
        const std::string_view rest = text.substr(end + 1);
        lines.title = platform::TrimAscii(rest.substr(0, rest.find('\n')));
    }
    return lines;
}

enum class Encoding { EightBit, Utf16LittleEndian, Utf16BigEndian };

// Firefox and Chromium on X11 write the moz types as UTF-16 in the machine's order
// without a byte-order mark, Chromium on Wayland as 8-bit text. A byte-order mark
// decides; else the NUL bytes inside the text (trailing ones aside) do. UTF-16 gives
// every ASCII character a NUL high byte, at odd offsets in little-endian order and at
// even ones in big-endian order; 8-bit text has none.
Encoding Sniff(std::string_view bytes, std::size_t& start) {
    start = 0;
    if (bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        if (first == 0xFF && second == 0xFE) {
            start = 2;
            return Encoding::Utf16LittleEndian;
        }
        if (first == 0xFE && second == 0xFF) {
            start = 2;
            return Encoding::Utf16BigEndian;
        }
    }
    const std::size_t last = bytes.find_last_not_of('\0');
    const std::size_t end = last == std::string_view::npos ? 0 : last + 1;
    std::size_t atOdd = 0;
    std::size_t atEven = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (bytes[i] == '\0') {
            ++(i % 2 ? atOdd : atEven);
        }
    }
    if (atOdd > atEven) {
        return Encoding::Utf16LittleEndian;
    }
    return atEven > atOdd ? Encoding::Utf16BigEndian : Encoding::EightBit;
}

// A moz type's text as UTF-8, up to its first NUL and no further than its first two
// lines, which is all anyone reads of it. A stray odd byte at the end is dropped.
std::string MozText(const QByteArray& raw) {
    const std::string_view bytes = View(raw);
    std::size_t start = 0;
    const Encoding encoding = Sniff(bytes, start);
    if (encoding == Encoding::EightBit) {
        return std::string(bytes);
    }
    const bool little = encoding == Encoding::Utf16LittleEndian;
    std::u16string units;
    int lineEnds = 0;
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        const auto high = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        const auto unit = static_cast<char16_t>(high << 8 | low);
        if (unit == u'\0' || (unit == u'\n' && ++lineEnds == 2)) {
            break;
        }
        units += unit;
    }
    const QByteArray utf8 = QString::fromUtf16(units.data(), units.size()).toUtf8();
    return std::string(View(utf8));
}

std::u16string LocalPathOf(std::string_view uri) {
    QUrl url(QString::fromUtf8(uri.data(), static_cast<qsizetype>(uri.size())));
    // "localhost" names this machine; QUrl would keep it as a network share.
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        url.setHost(QString());
    }
    return url.toLocalFile().toStdU16String();
}

// What text/uri-list names: local files, and the first URI that is not one.
struct UriList {
    std::vector<std::u16string> paths;
    std::string firstLink;
};

UriList ReadUriList(std::string_view text) {
    UriList list;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view entry = platform::TrimAscii(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (entry.empty() || entry.front() == '#') {
            continue;
        }
        if (platform::StartsWithIgnoreAsciiCase(entry, "file:")) {
            std::u16string path = LocalPathOf(entry);
            if (!path.empty() && path.find(u'\0') == std::u16string::npos) {
                list.paths.push_back(std::move(path));
            }
        } else if (list.firstLink.empty()) {
            list.firstLink = entry;
        }
    }
    return list;
}

// Only what the drag offers under that type: QMimeData::data() would make text out
// of a URI list, so that a file drag would seem to carry text.
QByteArray Raw(const QMimeData& mime, const char* type) {
    const QString name = QString::fromLatin1(type);
    return mime.hasFormat(name) ? mime.data(name) : QByteArray();
}

QByteArray PlainText(const QMimeData& mime) {
    const QByteArray utf8 = Raw(mime, "text/plain;charset=utf-8");
    return utf8.isEmpty() ? Raw(mime, "text/plain") : utf8;
}

CLIPFORMAT Registered(const char* name) {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name));
}

std::string WithNul(std::string_view text) {
    std::string block(text);
    block += '\0';
    return block;
}

}  // namespace

ComPtr<MemoryDataObject> DataObjectFromMime(const QMimeData& mime) {
    const LinkText moz = FirstTwoLines(MozText(Raw(mime, "text/x-moz-url")));
    const LinkText netscape = FirstTwoLines(View(Raw(mime, "_NETSCAPE_URL")));
    const UriList uris = ReadUriList(View(Raw(mime, "text/uri-list")));

    LinkText link;
    link.url = !moz.url.empty() ? moz.url : !netscape.url.empty() ? netscape.url : uris.firstLink;
    link.title = !moz.title.empty() ? moz.title : netscape.title;
    if (link.title.empty()) {
        link.title = FirstTwoLines(MozText(Raw(mime, "text/x-moz-url-desc"))).url;
    }

    ComPtr<MemoryDataObject> data = MemoryDataObject::Create();
    if (!link.url.empty()) {
        data->Add(Registered(CFSTR_INETURLA), WithNul(link.url));
    }
    // A file drag's text only repeats its files (GTK file managers add it); offered
    // as text it would be read before the file list, so a dropped shortcut would give
    // its path instead of its URL.
    if (const QByteArray text = PlainText(mime); !text.isEmpty() && uris.paths.empty()) {
        data->Add(CF_TEXT, WithNul(View(text)));
    }
    if (!uris.paths.empty()) {
        data->Add(CF_HDROP, DropFilesBlock(uris.paths));
    }
    if (!link.url.empty()) {
        // A descriptor names contents, so there is none without a link to put in them.
        if (std::string descriptor = ShortcutDescriptorBlock(link.title); !descriptor.empty()) {
            data->Add(Registered(CFSTR_FILEDESCRIPTORA), std::move(descriptor));
        }
        data->Add(Registered(CFSTR_FILECONTENTS), InternetShortcutText(link.url), 0);
    }
    return data;
}
