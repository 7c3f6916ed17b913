#pragma once

#include "platform/base/WinTypes.h"

// Whether `window` names a window that exists.
BOOL IsWindow(HWND window);
