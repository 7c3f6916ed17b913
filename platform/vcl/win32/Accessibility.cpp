/*
 * Sets or clears a window's accessible name or description through the Accessibility Property
 * Service, annotating the window's client object; an empty string clears the annotation instead of
 * setting an empty one.
 */
#include "platform/vcl/win32/Accessibility.h"

// After windows.h; initguid.h makes this file define the service's identifiers.
#include <initguid.h>
#include <oleacc.h>

namespace vcl {

namespace {

void SetAccessibleText(HWND window, MSAAPROPID property, const std::wstring& text) {
    IAccPropServices* services = nullptr;
    // A fresh service object on each call, which needs COM initialised on this thread; if it
    // cannot be created, the property stays as it was and the caller hears nothing.
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
        return;
    }
    if (text.empty()) {
        services->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, &property, 1);
    } else {
        services->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, property, text.c_str());
    }
    services->Release();
}

}  // namespace

void SetAccessibleDescription(HWND window, const std::wstring& description) {
    SetAccessibleText(window, PROPID_ACC_DESCRIPTION, description);
}

void SetAccessibleName(HWND window, const std::wstring& name) {
    SetAccessibleText(window, PROPID_ACC_NAME, name);
}

}  // namespace vcl
