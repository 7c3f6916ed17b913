#pragma once

#include <string>
#include <vector>

#include "platform/ole/ObjIdl.h"

// A data object that holds its formats in memory and gives each on a fresh global
// block. Drags from other programs arrive as one.
class MemoryDataObject : public TComObject<IDataObject> {
public:
    struct Offer {
        FORMATETC format;
        std::string bytes;
    };

    static ComPtr<MemoryDataObject> Create() {
        return ComPtr<MemoryDataObject>::Adopt(new MemoryDataObject);
    }

    // Offers `bytes` as `format` with the usual descriptor (no device, content,
    // the given lindex, TYMED_HGLOBAL).
    void Add(CLIPFORMAT format, std::string bytes, LONG lindex = -1);

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;

    // What a drag source that only offers its data does not do.
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override;
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** advises) override;

protected:
    // Subclasses may offer other descriptors and change how an offer is answered.
    MemoryDataObject() = default;
    void Add(Offer offer) { offers_.push_back(std::move(offer)); }
    // The offer GetData answers `format` with, or null.
    const Offer* Find(const FORMATETC& format) const;
    const std::vector<Offer>& Offers() const { return offers_; }

private:
    std::vector<Offer> offers_;
};

// Copies `bytes` into a new global block; null when memory is short.
HGLOBAL GlobalBlockFrom(const std::string& bytes);
