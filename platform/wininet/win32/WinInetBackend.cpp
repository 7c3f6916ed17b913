#include "platform/wininet/InternetBackend.h"
#include "platform/wininet/LastError.h"

// The backend over the system's WinInet is being written; until it lands, every call
// fails plainly rather than pretending to fetch.
namespace {

class UnavailableBackend final : public InternetBackend {
public:
    HINTERNET InternetOpenA(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) override { return Refuse(); }
    HINTERNET InternetConnectA(HINTERNET, LPCSTR, INTERNET_PORT, LPCSTR, LPCSTR, DWORD, DWORD,
                               DWORD_PTR) override {
        return Refuse();
    }
    HINTERNET HttpOpenRequestA(HINTERNET, LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPCSTR*, DWORD,
                               DWORD_PTR) override {
        return Refuse();
    }
    BOOL HttpSendRequestA(HINTERNET, LPCSTR, DWORD, LPVOID, DWORD) override {
        return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    }
    BOOL HttpQueryInfoA(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD) override {
        return Fail(ERROR_INVALID_HANDLE);
    }
    BOOL InternetReadFile(HINTERNET, LPVOID, DWORD, LPDWORD) override {
        return Fail(ERROR_INVALID_HANDLE);
    }
    BOOL InternetCloseHandle(HINTERNET) override { return Fail(ERROR_INVALID_HANDLE); }
    BOOL InternetQueryOptionA(HINTERNET, DWORD, LPVOID, LPDWORD) override {
        return Fail(ERROR_INVALID_HANDLE);
    }

private:
    static HINTERNET Refuse() {
        Fail(ERROR_INTERNET_INTERNAL_ERROR);
        return nullptr;
    }
};

}  // namespace

InternetBackend& DefaultInternetBackend() {
    static UnavailableBackend backend;
    return backend;
}
