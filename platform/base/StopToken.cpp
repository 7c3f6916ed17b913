#include "platform/base/StopToken.h"

namespace platform::detail {

std::stop_token& CurrentStopTokenSlot() {
    thread_local std::stop_token token;
    return token;
}

}  // namespace platform::detail
