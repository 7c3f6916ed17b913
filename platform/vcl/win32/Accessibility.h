#pragma once

#include <string>

#include "platform/base/WinTypes.h"

namespace vcl {

// Gives a window the description that assistive technology reads beside its name
// (Microsoft Active Accessibility's annotation service); empty text takes it away.
// Where the service is missing nothing happens; Wine's takes the text and drops it.
void SetAccessibleDescription(HWND window, const std::wstring& description);
// Names a window for assistive technology in place of its window text, through the same
// service: for a control whose window text is what it shows.
void SetAccessibleName(HWND window, const std::wstring& name);

}  // namespace vcl
