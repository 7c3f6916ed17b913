/*
 * Defers to platform::files::win32::IsSideFileName to judge a file name.
 */
#include "platform/files/win32/Marks.h"
#include "tests/support/FileMarks.h"

bool IsProgramSideFile(const std::string& name) {
    return platform::files::win32::IsSideFileName(name);
}
