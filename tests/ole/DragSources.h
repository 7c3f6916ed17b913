#pragma once

// Drag data shaped like what real programs put on offer, as Qt hands it to a widget.

#include <QByteArray>
#include <QMimeData>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace oletest {

inline constexpr Qt::DropActions AllActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

struct DragOutcome {
    Qt::DropAction over;     // what the move was answered with
    Qt::DropAction dropped;  // what the drop was answered with
};

// A drag as Qt delivers it to the widget under the pointer: enter and a move, then
// the drop when the move was taken, else the leave.
DragOutcome DeliverDrag(QWidget* widget, const QMimeData& mime,
                        Qt::DropActions allowed = AllActions, QPoint at = {5, 5});

// UTF-8 text as UTF-16 little-endian bytes, the way Firefox and Chromium write the
// moz types, optionally behind a byte-order mark.
QByteArray Utf16LittleEndian(const std::string& utf8, bool byteOrderMark = false);

// Firefox, a link: text/x-moz-url (UTF-16, URL LF title), _NETSCAPE_URL (URL LF
// title), text/uri-list (URL CR LF) and text/plain (URL).
std::unique_ptr<QMimeData> FirefoxLinkDrag(const std::string& url, const std::string& title);
// The same drag as Qt shows it on X11: text/x-moz-url hidden behind text/uri-list,
// whose first line comes out as Latin-1.
std::unique_ptr<QMimeData> FirefoxLinkDragOnX11(const std::string& url, const std::string& title);
// Chromium on X11, a link: text/x-moz-url (UTF-16), _NETSCAPE_URL, text/plain.
std::unique_ptr<QMimeData> ChromiumLinkDrag(const std::string& url, const std::string& title);
// Chromium on Wayland, a link: text/x-moz-url as 8-bit text with no title, text/plain.
std::unique_ptr<QMimeData> ChromiumWaylandLinkDrag(const std::string& url);
// A file manager: text/uri-list with a CR LF after every entry.
std::unique_ptr<QMimeData> FileManagerDrag(const std::vector<std::string>& uris);
// A GTK file manager (Nautilus, Thunar): the URI list, and the same files as
// text/plain paths, one per line.
std::unique_ptr<QMimeData> GtkFileManagerDrag(const std::vector<std::string>& uris,
                                              const std::vector<std::string>& paths);
// Selected text.
std::unique_ptr<QMimeData> PlainTextDrag(const std::string& text);

}  // namespace oletest
