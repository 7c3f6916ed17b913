#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "httpreader/TransferFailure.h"
#include "platform/wininet/WinInet.h"

// What a worker reads of a request and its response through the Internet client.

// Opens a GET of `objectName` on `connection`, always from the server.
HINTERNET OpenRequest(HINTERNET connection, const std::string& objectName);

// 0 when the response has no status, as after a request that failed.
DWORD StatusOf(HINTERNET request);

// A header of the response, or its status text; null when it has none.
std::optional<std::string> QueryText(HINTERNET request, DWORD level);

// The Content-Length, when it is a count.
std::optional<std::int64_t> LengthOf(HINTERNET request);

// UnknownLength for a body without a length, which ends where the server says: by its
// last chunk, or by closing the connection in order. Null for a length that frames
// nothing that can be trusted (not a number, or two that disagree).
std::optional<std::int64_t> AnnouncedLength(HINTERNET request);

// What names this version of the file for a later request of a part of it: a strong
// ETag, else the Last-Modified date; empty when the server gave neither.
std::string ValidatorOf(HINTERNET request);

// The URL that answered, after redirects; `asked` when the client cannot say.
std::string FinalUrlOf(HINTERNET request, const std::string& asked);

std::optional<std::string> DispositionOf(HINTERNET request);

// The proxy the request went through; null when it went straight to the server. Where
// the client cannot say, a proxy without a name: a failure that is a proxy's by its
// nature (a 407, a proxy that refused) is still told as one.
std::optional<ProxyInUse> ProxyOf(HINTERNET request);

// How long the server asked to be left alone, where it said so.
std::optional<std::chrono::seconds> RetryAfterOf(HINTERNET request);
