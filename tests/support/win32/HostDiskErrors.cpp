/*
 * Pairs Windows error codes that a write can fail with to the message expected for each; several
 * codes share one text.
 */
#include "tests/support/HostDiskErrors.h"

#include <windows.h>

std::vector<HostDiskError> HostDiskErrors() {
    // The entries with nullptr carry no expected text.
    return {
        {ERROR_DISK_FULL, "The disk is full: /media/usb"},
        {ERROR_HANDLE_DISK_FULL, "The disk is full: /media/usb"},
        {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, "The disk is full: /media/usb"},
        {ERROR_WRITE_PROTECT, "The folder /media/usb is on a read-only disk"},
        {ERROR_ACCESS_DENIED, "No permission to write in /media/usb"},
        {ERROR_PATH_NOT_FOUND, "The folder /media/usb does not exist"},
        {ERROR_FILE_NOT_FOUND, "The folder /media/usb does not exist"},
        {ERROR_BAD_NETPATH, "The folder /media/usb does not exist"},
        // The rest in the system's own words, which differ between Windows and Wine.
        {ERROR_CRC, nullptr},
        {ERROR_FILENAME_EXCED_RANGE, nullptr},
    };
}
