#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/wininet/HttpResponseHeaders.h"
#include "platform/wininet/InternetBackend.h"

// An Internet backend that answers from a script and writes down every call, for
// tests of the code above the Internet client. It installs itself for its lifetime.
// Handles it gives out are named in the log: "internet", "connection", "request";
// a null handle is "null".
class ScriptedInternet final : public InternetBackend {
public:
    struct Script {
        bool openFails = false;
        bool connectFails = false;
        bool openRequestFails = false;
        bool sendFails = false;  // no response arrives
        std::vector<std::string> responseLines = {"HTTP/1.0 200 OK"};
        std::vector<std::string> bodyChunks;  // each read returns at most one chunk
        bool readFailsAtEnd = false;          // after the chunks, a read fails
        bool readBlocksUntilStopped = false;  // after the chunks, a read waits for a stop
        // What INTERNET_OPTION_URL answers; by default the URL that was asked for.
        std::string finalUrl;
    };

    explicit ScriptedInternet(Script script);
    ~ScriptedInternet() override;

    std::vector<std::string> Calls() const;

    HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                            DWORD flags) override;
    HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT port,
                               LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                               DWORD_PTR context) override;
    HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                               LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags,
                               DWORD_PTR context) override;
    BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                          DWORD optionalLength) override;
    BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                        LPDWORD index) override;
    BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead,
                          LPDWORD bytesRead) override;
    BOOL InternetCloseHandle(HINTERNET handle) override;
    BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer,
                              LPDWORD bufferLength) override;

private:
    void Log(std::string call);

    Script script_;
    HttpResponseHeaders headers_;
    InternetBackend* previous_;
    std::string requestedUrl_;
    bool sent_ = false;
    std::size_t nextChunk_ = 0;
    std::size_t chunkOffset_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};
