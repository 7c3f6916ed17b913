#pragma once

#include <chrono>

namespace vcl {

// How often the screen may follow a flood of changes: ten times a second, often
// enough for figures to look alive, and rarely enough that drawing them costs little.
inline constexpr std::chrono::milliseconds DisplayFrame(100);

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
