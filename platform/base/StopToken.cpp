/*
 * Each thread's own pointer, null until a ScopedStopToken sets it.
 */
#include "platform/base/StopToken.h"

namespace platform::detail {

const std::stop_token*& CurrentStopTokenSlot() {
    thread_local const std::stop_token* token = nullptr;
    return token;
}

}  // namespace platform::detail
