#include "platform/desktop/win32/ComApartment.h"

#include <objbase.h>

namespace desktop {

ComApartment::ComApartment() {
    const HRESULT result =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // S_FALSE too counts a reference to be given back.
    entered_ = SUCCEEDED(result);
    usable_ = entered_ || result == RPC_E_CHANGED_MODE;
}

ComApartment::~ComApartment() {
    if (entered_) {
        CoUninitialize();
    }
}

}  // namespace desktop
