#pragma once

#include <string>

#include "platform/ole/OleApi.h"

// The name a registered format was registered under, or "" for any other number.
std::string ClipboardFormatName(UINT format);
