/*
 * Builds QMimeData payloads with the type sets and byte encodings that browsers and file managers
 * put on a drag, and replays a drag against a widget through Qt's event dispatch. The link
 * builders share one URL LF title shape: Utf16LittleEndian writes it as UTF-16LE for
 * text/x-moz-url, and Bytes writes the 8-bit types. GtkFileManagerDrag builds on FileManagerDrag.
 * DeliverDrag takes the data by reference, so the caller must keep it alive until the call
 * returns.
 */
#include "tests/ole/DragSources.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QString>

namespace oletest {

namespace {

// Copies the bytes with an explicit length, so embedded NULs and non-UTF-8 bytes pass through with
// no conversion.
QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// sendEvent runs the widget's handlers synchronously, so each isAccepted check sees the handler's
// answer. The move alone decides whether a drop follows. For example, a move accepted with
// CopyAction gives over = Copy and then a drop is sent.
DragOutcome DeliverDrag(QWidget* widget, const QMimeData& mime, Qt::DropActions allowed,
                        QPoint at) {
    QDragEnterEvent enter(at, allowed, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, allowed, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    // If the widget did not accept the move, the result counts as IgnoreAction even when a drop
    // action was set, and the drag ends with a leave.
    const Qt::DropAction over = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    if (over == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(widget, &leave);
        return {over, Qt::IgnoreAction};
    }
    // The drop carries no pressed button, unlike enter and move.
    QDropEvent drop(QPointF(at), allowed, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return {over, drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction};
}

// Goes through QString to UTF-16 code units and writes each unit low byte first. For example, "A"
// gives 0x41 0x00, and a character outside the BMP gives two units, or four bytes. No terminating
// NUL is added.
QByteArray Utf16LittleEndian(const std::string& utf8, bool byteOrderMark) {
    QByteArray bytes;
    if (byteOrderMark) {
        bytes.append("\xFF\xFE", 2);
    }
    for (const char16_t unit : QString::fromStdString(utf8).toStdU16String()) {
        bytes.append(static_cast<char>(unit & 0xFF));
        bytes.append(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Only text/x-moz-url is UTF-16. The title appears only in the moz and netscape types, and the URI
// list ends its single line with CR LF.
std::unique_ptr<QMimeData> FirefoxLinkDrag(const std::string& url, const std::string& title) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData("text/x-moz-url", Utf16LittleEndian(url + "\n" + title));
    mime->setData("_NETSCAPE_URL", Bytes(url + "\n" + title));
    mime->setData("text/uri-list", Bytes(url + "\r\n"));
    mime->setData("text/plain", Bytes(url));
    return mime;
}

std::unique_ptr<QMimeData> FirefoxLinkDragOnX11(const std::string& url, const std::string& title) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData("_NETSCAPE_URL", Bytes(url + "\n" + title));
    // toLatin1 cannot carry characters outside Latin-1, so this type loses non-ASCII URLs. The
    // intact copy is in _NETSCAPE_URL.
    mime->setData("text/uri-list", QString::fromStdString(url).toLatin1() + "\r\n");
    mime->setData("text/plain", Bytes(url));
    return mime;
}

std::unique_ptr<QMimeData> ChromiumLinkDrag(const std::string& url, const std::string& title) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData("text/x-moz-url", Utf16LittleEndian(url + "\n" + title));
    mime->setData("_NETSCAPE_URL", Bytes(url + "\n" + title));
    mime->setData("text/plain", Bytes(url));
    return mime;
}

// The moz type is 8-bit and holds no title, so no descriptor name can come from this drag.
std::unique_ptr<QMimeData> ChromiumWaylandLinkDrag(const std::string& url) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData("text/x-moz-url", Bytes(url));
    mime->setData("text/plain", Bytes(url));
    return mime;
}

// Every URI is followed by CR LF, the last one included. An empty vector still sets text/uri-list,
// with empty data.
std::unique_ptr<QMimeData> FileManagerDrag(const std::vector<std::string>& uris) {
    auto mime = std::make_unique<QMimeData>();
    std::string list;
    for (const std::string& uri : uris) {
        list += uri + "\r\n";
    }
    mime->setData("text/uri-list", Bytes(list));
    return mime;
}

std::unique_ptr<QMimeData> GtkFileManagerDrag(const std::vector<std::string>& uris,
                                              const std::vector<std::string>& paths) {
    auto mime = FileManagerDrag(uris);
    std::string text;
    for (const std::string& path : paths) {
        // The LF goes only between entries, so the text has no trailing line end. Paths are not
        // checked against uris.
        text += (text.empty() ? "" : "\n") + path;
    }
    mime->setData("text/plain", Bytes(text));
    return mime;
}

std::unique_ptr<QMimeData> PlainTextDrag(const std::string& text) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData("text/plain", Bytes(text));
    return mime;
}

}  // namespace oletest
