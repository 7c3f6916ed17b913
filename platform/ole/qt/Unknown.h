#pragma once

// The root of the reference-counted interfaces, as the system declares it: whoever
// keeps a pointer holds a reference and gives it back with Release; QueryInterface
// asks an object for another of its interfaces by number.

#include <cstdint>

#include "platform/base/WinTypes.h"

using ULONG = std::uint32_t;

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    constexpr bool operator==(const GUID& other) const {
        if (Data1 != other.Data1 || Data2 != other.Data2 || Data3 != other.Data3) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            if (Data4[i] != other.Data4[i]) {
                return false;
            }
        }
        return true;
    }
};
using IID = GUID;
using REFIID = const IID&;

inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);

// The system's own numbers for the interfaces, so that objects answer as there.
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
