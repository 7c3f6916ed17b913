#pragma once

#include <cstdint>

class QWidget;

namespace desktop {

// The progress that XApp's task lists (Cinnamon, MATE, Xfce) read from a window: the
// _NET_WM_XAPP_PROGRESS property, a percentage from 0 to 100, removed when there is no
// bar. Outside X nothing is set.
class XAppProgress {
public:
    // Sets or removes the property when the whole percentage or the visibility
    // differs from what the window carries.
    void Show(QWidget* window, bool visible, int percent);

private:
    std::uint32_t atom_ = 0;
    int percent_ = -1;  // none on the window
};

}  // namespace desktop
