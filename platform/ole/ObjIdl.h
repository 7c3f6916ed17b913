#pragma once

// Data on offer in a drag: the formats an object can give, and the media that carry
// each one.

#include "platform/ole/GlobalMemory.h"
#include "platform/ole/OleApi.h"
#include "platform/ole/Unknown.h"

// The usual descriptor of data in a global block: no device, content, `lindex`.
constexpr FORMATETC GlobalFormatEtc(CLIPFORMAT format, LONG lindex = -1) {
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, lindex, TYMED_HGLOBAL};
}

// A medium received from GetData, released exactly once when the holder goes.
class ScopedStgMedium {
public:
    ScopedStgMedium() = default;
    ~ScopedStgMedium() { ReleaseStgMedium(&medium_); }
    ScopedStgMedium(const ScopedStgMedium&) = delete;
    ScopedStgMedium& operator=(const ScopedStgMedium&) = delete;

    // For GetData to fill; a medium held before is released first.
    STGMEDIUM* Receive() {
        ReleaseStgMedium(&medium_);
        medium_ = STGMEDIUM{};
        return &medium_;
    }
    const STGMEDIUM* operator->() const { return &medium_; }

private:
    STGMEDIUM medium_{};
};
