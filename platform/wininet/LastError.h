#pragma once

#include <string>
#include <utility>

#include "platform/wininet/WinInet.h"

// What InternetGetLastResponseInfoA answers on this thread.
void SetLastResponseInfo(std::string text);

// How a failing call ends: its reason for GetLastError, the client's own words on it
// for InternetGetLastResponseInfoA, and FALSE.
inline BOOL Fail(DWORD error, std::string info = {}) {
    SetLastResponseInfo(std::move(info));
    SetLastError(error);
    return false;
}
