/*
 * Pairs errno codes that a write on Linux can fail with to the message the user is expected to see
 * for each; several codes share one text.
 */
#include "tests/support/HostDiskErrors.h"

#include <cerrno>

std::vector<HostDiskError> HostDiskErrors() {
    return {
        {ENOSPC, "The disk is full: /media/usb"},
        {EDQUOT, "The disk is full: /media/usb"},
        {EROFS, "The folder /media/usb is on a read-only disk"},
        {EACCES, "No permission to write in /media/usb"},
        {ENOENT, "The folder /media/usb does not exist"},
        {ENOTDIR, "The folder /media/usb does not exist"},
        // The rest in the system's own words.
        {EIO, "The file could not be written in /media/usb: Input/output error"},
        {ENAMETOOLONG, "The file could not be written in /media/usb: File name too long"},
    };
}
