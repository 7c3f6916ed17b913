#pragma once

#include <memory>

#include "platform/vcl/TComponent.h"
#include "platform/vcl/TEvent.h"

namespace vcl {

// Raises OnTimer every Interval milliseconds while Enabled, from the user-interface
// thread's message loop. Enabling a timer that is enabled already changes nothing: its
// current period runs on. A new Interval starts a new period.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int interval);

    TNotifyEvent OnTimer;

private:
    void UpdateTimer();

    bool enabled_ = true;
    int interval_ = 1000;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl
