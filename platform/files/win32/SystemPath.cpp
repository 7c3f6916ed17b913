/*
 * Widens a UTF-8 path for the W calls; when WidenExactly refuses it, gives none and sets the
 * caller's error to a refused name.
 */
#include "platform/files/win32/SystemPath.h"

#include <windows.h>

#include "platform/base/win32/WideText.h"

namespace platform::files::win32 {

std::optional<std::wstring> SystemPath(const std::string& path, DiskError& error) {
    std::optional<std::wstring> wide = WidenExactly(path);
    if (!wide) {
        error = DiskError::FromSystem(ERROR_INVALID_NAME);
    }
    return wide;
}

}  // namespace platform::files::win32
