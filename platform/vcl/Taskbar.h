#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/DeferredDisplay.h"
#include "platform/vcl/TComponent.h"

namespace vcl {

// Whether the program's task-bar entry shows a progress bar.
enum TTaskBarProgressState { tbpsNone, tbpsNormal };

// The progress bar on the program's entry in task bars and docks: ProgressValue of
// ProgressMaxValue while the state is tbpsNormal, no bar at tbpsNone.
//
// Desktops read it from two places, and both get it: the Unity launcher-entry signal
// on the session bus (KDE Plasma, Ubuntu's dock, Plank), for the application's desktop
// entry, and the XApp progress property on the main form's window (Cinnamon, MATE,
// Xfce). Like a control, it shows changes once per display frame, and only those that
// change what a bar shows. Without a session bus or an X server that part is left out.
class TTaskbar : public TComponent, private TDeferredDisplay {
public:
    explicit TTaskbar(TComponent* owner);
    ~TTaskbar() override;

    TTaskBarProgressState ProgressState() const { return state_; }
    void SetProgressState(TTaskBarProgressState state);
    std::int64_t ProgressValue() const { return value_; }
    void SetProgressValue(std::int64_t value);
    std::int64_t ProgressMaxValue() const { return maxValue_; }
    void SetProgressMaxValue(std::int64_t maxValue);

private:
    void UpdateDisplay() override;

    struct Shown;
    std::unique_ptr<Shown> shown_;
    TTaskBarProgressState state_ = tbpsNone;
    std::int64_t value_ = 0;
    std::int64_t maxValue_ = 100;
};

}  // namespace vcl
