#pragma once

#include "platform/base/HandlerGuard.h"

namespace vcl {

// Handlers the toolkit calls run guarded: an exception that leaves one goes to the
// application's report (by default the error box) and the program goes on.
using platform::Guarded;

}  // namespace vcl
