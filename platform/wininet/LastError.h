#pragma once

#include "platform/wininet/WinInet.h"

// How a failing call ends: its reason for GetLastError, and FALSE.
inline BOOL Fail(DWORD error) {
    SetLastError(error);
    return false;
}
