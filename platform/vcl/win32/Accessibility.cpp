#include "platform/vcl/win32/Accessibility.h"

// After windows.h; initguid.h makes this file define the service's identifiers.
#include <initguid.h>
#include <oleacc.h>

namespace vcl {

void SetAccessibleDescription(HWND window, const std::wstring& description) {
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
        return;
    }
    MSAAPROPID property = PROPID_ACC_DESCRIPTION;
    if (description.empty()) {
        services->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, &property, 1);
    } else {
        services->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, property, description.c_str());
    }
    services->Release();
}

}  // namespace vcl
