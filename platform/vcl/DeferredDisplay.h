#pragma once

#include <chrono>

namespace vcl {

// How often the screen may follow a flood of changes: about seven times a second,
// often enough for figures to look alive, and rarely enough that drawing them costs
// little next to the transfer they show.
inline constexpr std::chrono::milliseconds DisplayFrame(150);

// Something whose look on screen follows its state. A change calls RequestDisplay;
// UpdateDisplay then runs once for every change made within the same display frame,
// so a flood of changes costs one update per frame, not one each.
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

// Brings every pending display up to date at once.
void UpdateDisplaysNow();

}  // namespace vcl
