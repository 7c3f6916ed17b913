#include "platform/ole/qt/MimeDataObject.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/ole/LinkText.h"
#include "platform/ole/ShellDragBlocks.h"
#include "platform/ole/ShlObj.h"

namespace {

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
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
    const LinkText moz = FirstTwoLines(MozText(View(Raw(mime, "text/x-moz-url"))));
    const LinkText netscape = FirstTwoLines(View(Raw(mime, "_NETSCAPE_URL")));
    const UriList uris = ReadUriList(View(Raw(mime, "text/uri-list")));

    LinkText link;
    link.url = !moz.url.empty() ? moz.url : !netscape.url.empty() ? netscape.url : uris.firstLink;
    link.title = !moz.title.empty() ? moz.title : netscape.title;
    if (link.title.empty()) {
        link.title = FirstTwoLines(MozText(View(Raw(mime, "text/x-moz-url-desc")))).url;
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
