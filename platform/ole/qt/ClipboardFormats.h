#pragma once

#include "platform/base/WinTypes.h"

// A clipboard format: a number that names a kind of data on offer.
using CLIPFORMAT = WORD;

inline constexpr CLIPFORMAT CF_TEXT = 1;
inline constexpr CLIPFORMAT CF_UNICODETEXT = 13;
inline constexpr CLIPFORMAT CF_HDROP = 15;

// The number for a named format: from 0xC000 on, the same one for the same name in
// any letter case, for as long as the program runs. 0 for an empty name.
UINT RegisterClipboardFormatA(LPCSTR name);

// Generic text, as the system's headers spell it: narrow (UTF-8) here.
#ifndef TEXT
#define TEXT(quote) quote
#endif

// The generic-text name of the call.
inline UINT RegisterClipboardFormat(LPCSTR name) {
    return RegisterClipboardFormatA(name);
}
