#pragma once

#include <vector>

// The host's own codes (errno on Linux, GetLastError's on Windows) for the troubles of
// a disk, with the reason a failure gives for each in a folder "/media/usb". A reason
// of nullptr: the system's own words for it, after "The file could not be written in
// /media/usb: ". Each build's room (posix/, win32/) has its host's table.
struct HostDiskError {
    int code;
    const char* reason;
};

std::vector<HostDiskError> HostDiskErrors();
