#pragma once

// Drag and drop onto windows: the target interface a window registers, and the
// calls that register it.

#include "platform/ole/ObjIdl.h"
#include "platform/ole/OleApi.h"
