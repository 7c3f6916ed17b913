#include "tests/support/FileMarks.h"

// Linux keeps marks in extended attributes: no file beside another is the program's.
bool IsProgramSideFile(const std::string&) {
    return false;
}
