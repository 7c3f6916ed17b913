#pragma once

#include <string>
#include <vector>

#include "platform/ole/ObjIdl.h"

// A data object that holds its formats in memory and gives each on a fresh global
// block. Drags from other programs arrive as one; tests build their own, including
// broken ones, through the Offer's failure modes.
class MemoryDataObject : public TComObject<IDataObject> {
public:
    struct Offer {
        FORMATETC format;
        std::string bytes;
        // How GetData answers for this format.
        enum class Answer {
            Block,        // S_OK with an HGLOBAL holding `bytes`
            Fail,         // DV_E_FORMATETC although the format is listed
            OtherMedium,  // S_OK with a TYMED_ISTREAM medium
            Discarded,    // S_OK with an HGLOBAL that cannot be locked
        } answer = Answer::Block;
    };

    static ComPtr<MemoryDataObject> Create() {
        return ComPtr<MemoryDataObject>::Adopt(new MemoryDataObject);
    }

    // Offers `bytes` as `format` with the usual descriptor (no device, content,
    // the given lindex, TYMED_HGLOBAL).
    void Add(CLIPFORMAT format, std::string bytes, LONG lindex = -1);
    void Add(Offer offer) { offers_.push_back(std::move(offer)); }

    // Tests: EnumFormatEtc fails, or the enumerator's Reset does not return S_OK.
    bool FailEnumeration = false;
    bool FailEnumeratorReset = false;

    // The formats GetData was asked for, in order.
    const std::vector<CLIPFORMAT>& Asked() const { return asked_; }
    const std::vector<Offer>& Offers() const { return offers_; }

    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(const FORMATETC* format) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;

private:
    MemoryDataObject() = default;
    const Offer* Find(const FORMATETC& format) const;

    std::vector<Offer> offers_;
    std::vector<CLIPFORMAT> asked_;
};

// Copies `bytes` into a new global block; null when memory is short.
HGLOBAL GlobalBlockFrom(const std::string& bytes);
