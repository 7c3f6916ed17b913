#pragma once

#include "platform/wininet/WinInet.h"

// What stands behind the Internet client calls. The default backend speaks HTTP
// through libcurl on Linux and through the system's WinInet on Windows; tests put a
// scripted one in its place.
class InternetBackend {
public:
    virtual ~InternetBackend() = default;

    virtual HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy,
                                    LPCSTR proxyBypass, DWORD flags) = 0;
    virtual HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT port,
                                       LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                                       DWORD_PTR context) = 0;
    virtual HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName,
                                       LPCSTR version, LPCSTR referrer, LPCSTR* acceptTypes,
                                       DWORD flags, DWORD_PTR context) = 0;
    virtual BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                                  LPVOID optional, DWORD optionalLength) = 0;
    virtual BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer,
                                LPDWORD bufferLength, LPDWORD index) = 0;
    virtual BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead,
                                  LPDWORD bytesRead) = 0;
    virtual BOOL InternetCloseHandle(HINTERNET handle) = 0;
    virtual BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer,
                                      LPDWORD bufferLength) = 0;
};

// The backend of this build (curl/ or win32/), serving calls while none is set.
InternetBackend& DefaultInternetBackend();

// Makes `backend` serve every call from now on and returns the one it replaces; null
// restores the default. Swap backends only while no transfer runs.
InternetBackend* SetInternetBackend(InternetBackend* backend);
