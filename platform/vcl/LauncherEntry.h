#pragma once

#include <optional>

namespace vcl {

// The progress bar that docks and task managers show on a launcher, through the
// com.canonical.Unity.LauncherEntry signal on the session bus. The entry is the one
// the application's desktop-file name names; without that name, or without a session
// bus, nothing is sent.
class LauncherEntry {
public:
    // Sends the bar's new look when it differs from the last one sent: a fraction
    // counts in whole percent, a step a dock's bar can show.
    void Show(bool visible, double fraction);

private:
    bool BusReachable();

    std::optional<bool> busReachable_;  // learnt at the first signal
    bool visible_ = false;
    int percent_ = -1;
};

}  // namespace vcl
