/*
 * Routes each Internet client call to the installed backend, or to the build's default while none
 * is installed. InternetSetOptionA is answered here and stores timeouts through the
 * TransferSettings setters. The per-thread text that Fail records is kept here for
 * InternetGetLastResponseInfoA.
 */
#include "platform/wininet/WinInet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/wininet/InternetBackend.h"
#include "platform/wininet/LastError.h"
#include "platform/wininet/TransferSettings.h"

namespace {

// Null means the default serves. The acquire load in Backend pairs with the exchange in
// SetInternetBackend, so a newly installed backend is seen fully built.
std::atomic<InternetBackend*> installedBackend = nullptr;
// A plain buffer, which needs no destructor when the thread ends: mingw-w64 frees a
// thread's thread_local variables before their destructors run. The reasons that go
// here are one line each.
struct ResponseInfo {
    // Holds at most 1023 bytes of text plus the terminating zero.
    char text[1024];
    // Counts the bytes of text, without the terminator.
    std::size_t length;
};
thread_local ResponseInfo lastResponseInfo{};

InternetBackend& Backend() {
    InternetBackend* backend = installedBackend.load(std::memory_order_acquire);
    return backend ? *backend : DefaultInternetBackend();
}

}  // namespace

InternetBackend* SetInternetBackend(InternetBackend* backend) {
    // Returns the backend it replaces, null while the default was serving, so a test can put it
    // back.
    return installedBackend.exchange(backend, std::memory_order_acq_rel);
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags) {
    return Backend().InternetOpenA(agent, accessType, proxy, proxyBypass, flags);
}

HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT port,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context) {
    return Backend().InternetConnectA(internet, serverName, port, userName, password, service,
                                      flags, context);
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    return Backend().HttpOpenRequestA(connection, verb, objectName, version, referrer, acceptTypes,
                                      flags, context);
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
    return Backend().HttpSendRequestA(request, headers, headersLength, optional, optionalLength);
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index) {
    return Backend().HttpQueryInfoA(request, infoLevel, buffer, bufferLength, index);
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    return Backend().InternetReadFile(file, buffer, bytesToRead, bytesRead);
}

BOOL InternetCloseHandle(HINTERNET handle) {
    return Backend().InternetCloseHandle(handle);
}

BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength) {
    return Backend().InternetQueryOptionA(internet, option, buffer, bufferLength);
}

BOOL InternetSetOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength) {
    // The checks run in order: handle, option, length, value. A non-null handle fails first
    // whatever the option.
    if (internet) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    if (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_RECEIVE_TIMEOUT) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    if (bufferLength != sizeof(DWORD)) {
        return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
    }
    DWORD milliseconds = 0;
    // A null buffer reads as 0 and is refused below like an explicit 0. memcpy reads the DWORD
    // without needing aligned storage.
    if (buffer) {
        std::memcpy(&milliseconds, buffer, sizeof milliseconds);
    }
    if (milliseconds == 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::chrono::milliseconds timeout(milliseconds);
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT) {
        SetConnectTimeout(timeout);
    } else {
        SetReceiveTimeout(timeout);
    }
    return true;
}

void SetLastResponseInfo(std::string text) {
    // Longer text is cut, so 2000 bytes keep the first 1023.
    lastResponseInfo.length = std::min(text.size(), sizeof lastResponseInfo.text - 1);
    std::memcpy(lastResponseInfo.text, text.data(), lastResponseInfo.length);
    lastResponseInfo.text[lastResponseInfo.length] = '\0';
}

BOOL InternetGetLastResponseInfoA(LPDWORD error, LPSTR buffer, LPDWORD bufferLength) {
    if (!error || !bufferLength) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *error = 0;
    // The size needed counts the zero: empty text needs 1 byte and reports length 0 on success.
    const DWORD needed = static_cast<DWORD>(lastResponseInfo.length + 1);
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // Copies the terminator together with the text.
    std::memcpy(buffer, lastResponseInfo.text, needed);
    *bufferLength = needed - 1;
    return true;
}
