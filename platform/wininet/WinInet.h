#pragma once

// The Internet client calls the download worker makes, with the names, arguments and
// results it relies on. The work is done by a backend (libcurl on Linux, the system's
// WinInet on Windows, unless a test installs a scripted one, see InternetBackend.h).
// These are C++ functions of our own, also on Windows, so they never meet the real
// ones: only win32/RealWinInet.cpp includes the system's <wininet.h>.

#include <cstdint>

#include "platform/base/WinTypes.h"

using INTERNET_PORT = std::uint16_t;
using HINTERNET = void*;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // proxies as the host configures them
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;  // from the server, never a cache

inline constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_LAST_MODIFIED = 11;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
inline constexpr DWORD HTTP_QUERY_CONTENT_ENCODING = 29;
inline constexpr DWORD HTTP_QUERY_LOCATION = 33;
inline constexpr DWORD HTTP_QUERY_RETRY_AFTER = 36;
inline constexpr DWORD HTTP_QUERY_ACCEPT_RANGES = 42;
inline constexpr DWORD HTTP_QUERY_CONTENT_DISPOSITION = 47;
inline constexpr DWORD HTTP_QUERY_CONTENT_RANGE = 53;
inline constexpr DWORD HTTP_QUERY_ETAG = 54;
inline constexpr DWORD HTTP_QUERY_TRANSFER_ENCODING = 63;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;  // the value as a DWORD

inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD INTERNET_OPTION_URL = 34;
inline constexpr DWORD INTERNET_OPTION_PROXY = 38;

inline constexpr DWORD HTTP_STATUS_PROXY_AUTH_REQ = 407;

// What INTERNET_OPTION_PROXY answers: how the handle reaches the network and, through a
// proxy, which one. The texts point into the same buffer, behind the structure.
struct INTERNET_PROXY_INFO {
    DWORD dwAccessType;
    LPCSTR lpszProxy;
    LPCSTR lpszProxyBypass;
};

inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_BAD_OPTION_LENGTH = 12010;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_INTERNET_PROXY_SERVER_UNREACHABLE = 12165;

// Every call accepts a null or closed handle and then fails with
// ERROR_INVALID_HANDLE; a failed call leaves its reason for GetLastError.

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags);

// `serverName` may carry a scheme ("http://" or "https://", any letter case), a host
// (an IPv6 address in brackets), a ":port" and a path prefix. A port in the name wins
// over `port`; "https://" means TLS, on 443 unless a port is named.
HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT port,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context);

// `version` is "HTTP/1.1" (also when null) or "HTTP/1.0".
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);

// Sends the request and waits for the final response's headers (redirects followed).
// `headers` adds request header lines, each "Name: value" ending in CR LF;
// `headersLength` is their length, or (DWORD)-1 when they end at a zero. Lines that are
// not headers (a bare line end, a name that is not a token, a control character in a
// value) refuse the request with ERROR_INVALID_PARAMETER, so nothing can be smuggled in.
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);

// Text results are zero-terminated; `*bufferLength` is the size of `buffer` on entry and
// the text's length on success, or the size needed with ERROR_INSUFFICIENT_BUFFER.
// `*index` picks among headers of the same name and is advanced on success.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index);

// True with a count of 0 when the body has ended; false when the body could not be
// read whole (a connection that broke, a stop request, a timeout).
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);

BOOL InternetCloseHandle(HINTERNET handle);

// INTERNET_OPTION_URL of a request: the URL of the resource that answered, after any
// redirects, as zero-terminated text; `*bufferLength` as with HttpQueryInfoA.
// INTERNET_OPTION_PROXY of a request: an INTERNET_PROXY_INFO, INTERNET_OPEN_TYPE_DIRECT or
// INTERNET_OPEN_TYPE_PROXY with the proxy it goes through ("http://proxy:3128"; never
// with the credentials the proxy's URL may carry); `*bufferLength` is in bytes, the
// texts included.
BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength);

// Sets a timeout, in milliseconds as a DWORD, for the transfers started from now on:
// INTERNET_OPTION_CONNECT_TIMEOUT for the connection, INTERNET_OPTION_RECEIVE_TIMEOUT
// for the silence of the server that ends a transfer (libcurl may take a few seconds
// more once bytes have come). Both are 60 seconds until set. Only the process-wide
// defaults are kept, so `internet` must be null; a timeout of 0 is refused.
BOOL InternetSetOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength);

// The Internet client's own words on the last call of this thread that failed (a
// certificate's fault, say): zero-terminated text, empty when it had none;
// `*bufferLength` as with HttpQueryInfoA. `*error` is always 0.
BOOL InternetGetLastResponseInfoA(LPDWORD error, LPSTR buffer, LPDWORD bufferLength);
