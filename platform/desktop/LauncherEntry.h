#pragma once

#include <optional>

namespace desktop {

// The progress bar that docks and task managers show on a launcher, through the
// com.canonical.Unity.LauncherEntry signal on the session bus. The entry is the one
// the application's desktop-file name names; without that name, or without a session
// bus, nothing is sent.
class LauncherEntry {
public:
    // Sends the bar's new look, in whole percent, when it differs from the last one sent.
    void Show(bool visible, int percent);

private:
    bool BusReachable();

    std::optional<bool> busReachable_;  // learnt at the first signal
    bool visible_ = false;
    int percent_ = -1;
};

}  // namespace desktop
