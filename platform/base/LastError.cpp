#include "platform/base/WinTypes.h"

// Linux only: on Windows the system keeps the last error.

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD error) {
    lastError = error;
}
