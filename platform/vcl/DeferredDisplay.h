#pragma once

#include "platform/vcl/FrameClock.h"

namespace vcl {

// Something whose look on screen follows its state. A change calls RequestDisplay;
// UpdateDisplay then runs at the next tick of the frame clock, once for every change
// made since, so a flood of changes costs one update per frame, not one each.
class TDeferredDisplay {
public:
    TDeferredDisplay() = default;
    TDeferredDisplay(const TDeferredDisplay&) = delete;
    TDeferredDisplay& operator=(const TDeferredDisplay&) = delete;

    void RequestDisplay();

protected:
    ~TDeferredDisplay();
    virtual void UpdateDisplay() = 0;

private:
    friend class DisplayFrames;
    bool displayPending_ = false;
};

// Brings every pending display up to date at once; each frame of the clock ends so.
void UpdateDisplaysNow();

}  // namespace vcl
