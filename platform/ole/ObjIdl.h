#pragma once

// Data on offer in a drag: the formats an object can give, and the media that carry
// each one.

#include "platform/ole/ClipboardFormats.h"
#include "platform/ole/GlobalMemory.h"
#include "platform/ole/Unknown.h"

struct DVTARGETDEVICE;

inline constexpr DWORD DVASPECT_CONTENT = 1;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
inline constexpr HRESULT DV_E_LINDEX = static_cast<HRESULT>(0x80040068);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069);
inline constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006B);

// Which data, in which form, on which kind of medium.
struct FORMATETC {
    CLIPFORMAT cfFormat = 0;
    DVTARGETDEVICE* ptd = nullptr;
    DWORD dwAspect = DVASPECT_CONTENT;
    LONG lindex = -1;
    DWORD tymed = TYMED_HGLOBAL;
};

// A medium that carries data. Whoever receives one releases it with
// ReleaseStgMedium, exactly once.
struct STGMEDIUM {
    DWORD tymed = TYMED_NULL;
    HGLOBAL hGlobal = nullptr;           // TYMED_HGLOBAL
    IUnknown* pstm = nullptr;            // TYMED_ISTREAM and TYMED_ISTORAGE
    IUnknown* pUnkForRelease = nullptr;  // when set, releasing gives it back instead
};

// Frees what the medium carries, and leaves it empty.
void ReleaseStgMedium(STGMEDIUM* medium);

class IEnumFORMATETC : public IUnknown {
public:
    // Fetches up to `count` records; S_OK when all were fetched, else S_FALSE.
    virtual HRESULT Next(ULONG count, FORMATETC* records, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

class IDataObject : public IUnknown {
public:
    // Gives the data on a new medium that the caller releases.
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;

protected:
    ~IDataObject() = default;
};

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
        return &medium_;
    }
    const STGMEDIUM* operator->() const { return &medium_; }

private:
    STGMEDIUM medium_;
};
