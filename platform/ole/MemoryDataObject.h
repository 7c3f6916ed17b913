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

    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(const FORMATETC* format) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;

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
