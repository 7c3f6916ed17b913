#pragma once

// The OLE, shell and clipboard declarations that drop targets are written against. On
// Windows the system's own serve; elsewhere the stand-ins in qt/, which keep their
// names, numbers and layouts and do the work over Qt's drag events.

#ifdef _WIN32
#include <ole2.h>
#include <shlobj.h>
#include <windows.h>
#else
#include "platform/ole/qt/ClipboardFormats.h"
#include "platform/ole/qt/GlobalMemory.h"
#include "platform/ole/qt/ObjIdl.h"
#include "platform/ole/qt/OleIdl.h"
#include "platform/ole/qt/ShlObj.h"
#include "platform/ole/qt/Unknown.h"
#endif
