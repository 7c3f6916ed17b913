#pragma once

// A drag from another program, as Qt hands it over in MIME types, presented as the
// clipboard formats that drop targets read.

#include <QMimeData>

#include "platform/ole/MemoryDataObject.h"

// Offers, each only when there is something to carry:
// - "UniformResourceLocator": the link's URL and a NUL; the first line of
//   text/x-moz-url, else of _NETSCAPE_URL, else the first URI of text/uri-list that is
//   neither a file: URI nor a comment.
// - CF_TEXT: text/plain (UTF-8) and a NUL.
// - CF_HDROP: the file: URIs of text/uri-list as local paths, with wide names.
// - "FileGroupDescriptor": for a link with a title (the second line of
//   text/x-moz-url or _NETSCAPE_URL, or text/x-moz-url-desc), one shortcut named after it.
// - "FileContents" (lindex 0): for a link, the text of an Internet shortcut to it.
ComPtr<MemoryDataObject> DataObjectFromMime(const QMimeData& mime);
