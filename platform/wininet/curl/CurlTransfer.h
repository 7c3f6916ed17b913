#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/wininet/HttpResponseHeaders.h"
#include "platform/wininet/TransferSettings.h"
#include "platform/wininet/WinInet.h"
#include "platform/wininet/curl/ProxyRules.h"

// How one session reaches the network.
struct ProxySetting {
    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy;
    std::string bypass;
};

// One HTTP request over libcurl, driven by its caller: Send runs it until the final
// response's headers are in, Read pulls body bytes on demand. libcurl is paused while
// more than BufferLimit bytes wait for the caller, so memory stays flat however fast
// the server sends. Every wait watches the calling thread's stop request.
class CurlTransfer {
public:
    static constexpr std::size_t BufferLimit = 1 << 20;

    CurlTransfer(const std::string& url, const std::string& agent, const ProxyChoice& proxy,
                 bool http10, bool reload);
    ~CurlTransfer();

    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // `headers` are added to the request as they are: whole "Name: value" lines.
    BOOL Send(const std::vector<std::string>& headers);
    BOOL Read(LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
    BOOL Query(DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) const;
    // The URL that answered the request sent, after redirects.
    BOOL QueryUrl(LPVOID buffer, LPDWORD bufferLength) const;
    // The INTERNET_PROXY_INFO of the request.
    BOOL QueryProxy(LPVOID buffer, LPDWORD bufferLength) const;

private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

    void ApplySettings(const TransferSettings& settings);
    template <typename Condition>
    bool RunUntil(Condition condition);
    void CollectResult();
    void Resume();
    std::size_t Buffered() const { return body_.size() - head_; }
    bool IsRedirectToFollow() const;
    bool EndedByCutTlsConnection() const;
    void TakeProxyRefusal();

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* requestHeaders_ = nullptr;

    HttpResponseHeaders headers_;
    bool sent_ = false;
    bool headersFinal_ = false;
    bool headEnded_ = false;  // the last head seen has had its blank line
    bool done_ = false;
    CURLcode result_ = CURLE_OK;

    std::vector<char> body_;
    std::size_t head_ = 0;
    bool paused_ = false;
    bool closeNotifySeen_ = false;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::string errorText_;   // libcurl's words on how the transfer ended
    std::string shownProxy_;  // the proxy the request goes through, as it may be shown; or empty
};
