/*
 * Implements InternetBackend's calls against a Script. Each call is first logged as text such as
 * InternetConnectA(internet, "host", 80, ...) and then answered from the script. The constructor
 * installs the object as the backend and the destructor restores the previous one, so nested
 * instances must end in reverse order of creation. The calls must come in order (open, connect,
 * open request, send, then query or read): each step checks the handle of the one before, and
 * sent_ gates the last ones. Only calls_ is guarded by mutex_, so Calls may be read from another
 * thread while a read blocks.
 */
#include "tests/support/ScriptedInternet.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <stop_token>
#include <thread>

#include "platform/base/StopToken.h"
#include "platform/wininet/LastError.h"

namespace {

// Three distinct non-null values serve as handles. The code here only compares them and never
// dereferences them.
HINTERNET const InternetHandle = reinterpret_cast<HINTERNET>(0x1001);
HINTERNET const ConnectionHandle = reinterpret_cast<HINTERNET>(0x2002);
HINTERNET const RequestHandle = reinterpret_cast<HINTERNET>(0x3003);

// These names are used in the log so a test can tell which handle a call got; a handle from
// elsewhere logs as unknown.
std::string NameOf(HINTERNET handle) {
    if (handle == InternetHandle)
        return "internet";
    if (handle == ConnectionHandle)
        return "connection";
    if (handle == RequestHandle)
        return "request";
    if (handle == nullptr)
        return "null";
    return "unknown";
}

// A null pointer logs as null, unquoted, so it is not mistaken for an empty string, which logs as
// "".
std::string Quoted(LPCSTR text) {
    return text ? "\"" + std::string(text) + "\"" : "null";
}

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// Flags and info levels are logged in hex; for example, Hex(255) gives 0xff.
std::string Hex(DWORD value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// The separator is empty before the first argument and ", " after it, so Call("X", {"1", "2"})
// gives X(1, 2).
std::string Call(const char* name, std::initializer_list<std::string> arguments) {
    std::string text = std::string(name) + "(";
    const char* separator = "";
    for (const std::string& argument : arguments) {
        text += separator + argument;
        separator = ", ";
    }
    return text + ")";
}

}  // namespace

// headers_ is filled once from responseLines, so every HttpQueryInfoA answers from the same
// headers. previous_ is captured while this object is installed.
ScriptedInternet::ScriptedInternet(Script script)
    : script_(std::move(script)), previous_(SetInternetBackend(this)) {
    for (const std::string& line : script_.responseLines) {
        headers_.AddLine(line);
    }
}

ScriptedInternet::~ScriptedInternet() {
    SetInternetBackend(previous_);
}

std::vector<std::string> ScriptedInternet::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void ScriptedInternet::Log(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

HINTERNET ScriptedInternet::InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy,
                                          LPCSTR proxyBypass, DWORD flags) {
    Log(Call("InternetOpenA", {Quoted(agent), Number(accessType), Quoted(proxy),
                               Quoted(proxyBypass), Number(flags)}));
    return script_.openFails ? nullptr : InternetHandle;
}

HINTERNET ScriptedInternet::InternetConnectA(HINTERNET internet, LPCSTR serverName,
                                             INTERNET_PORT port, LPCSTR userName, LPCSTR password,
                                             DWORD service, DWORD flags, DWORD_PTR context) {
    Log(Call("InternetConnectA",
             {NameOf(internet), Quoted(serverName), Number(port), Quoted(userName),
              Quoted(password), Number(service), Number(flags), Number(context)}));
    if (internet != InternetHandle || script_.connectFails) {
        return nullptr;
    }
    requestedUrl_ = "http://" + std::string(serverName ? serverName : "");
    return ConnectionHandle;
}

HINTERNET ScriptedInternet::HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName,
                                             LPCSTR version, LPCSTR referrer, LPCSTR* acceptTypes,
                                             DWORD flags, DWORD_PTR context) {
    Log(Call("HttpOpenRequestA",
             {NameOf(connection), Quoted(verb), Quoted(objectName), Quoted(version),
              Quoted(referrer), acceptTypes ? "types" : "null", Hex(flags), Number(context)}));
    if (connection != ConnectionHandle || script_.openRequestFails) {
        return nullptr;
    }
    requestedUrl_ += "/" + std::string(objectName ? objectName : "");
    return RequestHandle;
}

BOOL ScriptedInternet::HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                                        LPVOID optional, DWORD optionalLength) {
    Log(Call("HttpSendRequestA", {NameOf(request), Quoted(headers), Number(headersLength),
                                  optional ? "data" : "null", Number(optionalLength)}));
    if (request != RequestHandle) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // sent_ is what the later calls check, so after a scripted send failure, querying and reading
    // fail too.
    sent_ = !script_.sendFails;
    return sent_ ? true : Fail(ERROR_INTERNET_CANNOT_CONNECT);
}

BOOL ScriptedInternet::HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer,
                                      LPDWORD bufferLength, LPDWORD index) {
    Log(Call("HttpQueryInfoA",
             {NameOf(request), Hex(infoLevel), bufferLength ? Number(*bufferLength) : "null",
              index ? Number(*index) : "null"}));
    if (request != RequestHandle) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // Before a successful send there are no headers to query.
    if (!sent_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    return headers_.Query(infoLevel, buffer, bufferLength, index);
}

BOOL ScriptedInternet::InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead,
                                        LPDWORD bytesRead) {
    Log(Call("InternetReadFile", {NameOf(file), Number(bytesToRead)}));
    *bytesRead = 0;
    // bytesRead was zeroed first, so every failure path reports no bytes.
    if (file != RequestHandle || !sent_) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // Hands out the current chunk from chunkOffset_, at most bytesToRead of it, and moves on only
    // once the chunk is used up, so one read never spans two chunks. For example, chunks "abcde"
    // and "xy" read with bytesToRead 3 give "abc", then "de", then "xy".
    if (nextChunk_ < script_.bodyChunks.size()) {
        const std::string& chunk = script_.bodyChunks[nextChunk_];
        const std::size_t count = std::min<std::size_t>(bytesToRead, chunk.size() - chunkOffset_);
        std::memcpy(buffer, chunk.data() + chunkOffset_, count);
        chunkOffset_ += count;
        if (chunkOffset_ == chunk.size()) {
            ++nextChunk_;
            chunkOffset_ = 0;
        }
        *bytesRead = static_cast<DWORD>(count);
        return true;
    }
    // After the chunks, a read either blocks, fails, or returns true with zero bytes, which marks
    // the end of the body.
    if (script_.readBlocksUntilStopped) {
        // Stands for a network wait: only a stop request ends it.
        std::mutex waitMutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(waitMutex);
        // The predicate never holds, so the wait returns only when a stop is requested on the
        // token from platform::CurrentStopToken. The local mutex and condition variable exist only
        // for this wait.
        stopped.wait(lock, platform::CurrentStopToken(), [] { return false; });
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    }
    // With readFailsAtEnd, the end is reported as a reset connection; otherwise it is true with
    // *bytesRead at 0.
    return script_.readFailsAtEnd ? Fail(ERROR_INTERNET_CONNECTION_RESET) : true;
}

BOOL ScriptedInternet::InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer,
                                            LPDWORD bufferLength) {
    Log(Call("InternetQueryOptionA", {NameOf(internet), Number(option)}));
    // Only the request handle can be asked, only after a send, and only for INTERNET_OPTION_URL.
    if (internet != RequestHandle || !sent_) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (option != INTERNET_OPTION_URL || !bufferLength) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // An empty finalUrl means the URL built from the connect and open-request calls is reported.
    const std::string& url = script_.finalUrl.empty() ? requestedUrl_ : script_.finalUrl;
    // Too small a buffer, or none, gets back the length including the terminator and
    // ERROR_INSUFFICIENT_BUFFER. Success writes the terminator but reports the length without it.
    // For a 15-character URL, a length of 15 fails asking for 16, and 16 succeeds reporting 15.
    if (!buffer || *bufferLength <= url.size()) {
        *bufferLength = static_cast<DWORD>(url.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, url.c_str(), url.size() + 1);
    *bufferLength = static_cast<DWORD>(url.size());
    return true;
}

BOOL ScriptedInternet::InternetCloseHandle(HINTERNET handle) {
    Log(Call("InternetCloseHandle", {NameOf(handle)}));
    // Any non-null handle closes, even one this backend never gave out.
    return handle != nullptr ? true : Fail(ERROR_INVALID_HANDLE);
}
