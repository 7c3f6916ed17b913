/*
 * Serves in-memory offers through IDataObject. Add appends them in order, Find takes the first one
 * whose format, aspect, lindex and storage match, and GetData copies its bytes into a new global
 * block on each call. EnumFormatEtc lists a copy of the descriptors through FormatEnumerator,
 * whose cursor Next and Skip advance. Writing, rendering in place and advise sinks are refused.
 */
#include "platform/ole/MemoryDataObject.h"

#include <algorithm>
#include <cstring>

namespace {

class FormatEnumerator : public TComObject<IEnumFORMATETC> {
public:
    explicit FormatEnumerator(std::vector<FORMATETC> formats) : formats_(std::move(formats)) {}

    HRESULT Next(ULONG count, FORMATETC* records, ULONG* fetched) override {
        // One record may be asked for without a count pointer; more than one needs it to report
        // how many came.
        if (!records || (count > 1 && !fetched)) {
            return E_POINTER;
        }
        ULONG given = 0;
        while (given < count && next_ < formats_.size()) {
            records[given++] = formats_[next_++];
        }
        if (fetched) {
            *fetched = given;
        }
        // Example: four formats with the cursor at 3, so Next(2) gives one record, sets fetched to
        // 1 and returns S_FALSE.
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        const std::size_t left = formats_.size() - next_;
        // next_ never passes the size, so left cannot wrap; Skip(5) with 2 left stops at the end
        // and returns S_FALSE.
        next_ += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC** copy) override {
        if (!copy) {
            return E_POINTER;
        }
        auto* clone = new FormatEnumerator(formats_);
        // The clone continues from the same position over its own copy.
        clone->next_ = next_;
        *copy = clone;
        return S_OK;
    }

private:
    std::vector<FORMATETC> formats_;
    std::size_t next_ = 0;
};

}  // namespace

HGLOBAL GlobalBlockFrom(const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GHND, bytes.size());
    // Empty bytes leave the block as allocated, with no copy made.
    if (block && !bytes.empty()) {
        ScopedGlobalLock lock(block);
        std::memcpy(lock.Data(), bytes.data(), bytes.size());
    }
    return block;
}

void MemoryDataObject::Add(CLIPFORMAT format, std::string bytes, LONG lindex) {
    // Duplicates are kept, and Find answers with the one added first.
    offers_.push_back(Offer{GlobalFormatEtc(format, lindex), std::move(bytes)});
}

const MemoryDataObject::Offer* MemoryDataObject::Find(const FORMATETC& format) const {
    for (const Offer& offer : offers_) {
        // A request with lindex -1 accepts any offer's lindex, so the contents offer added with 0
        // answers it too; tymed needs just one shared bit.
        if (offer.format.cfFormat == format.cfFormat && offer.format.dwAspect == format.dwAspect &&
            (format.lindex == -1 || offer.format.lindex == format.lindex) &&
            (offer.format.tymed & format.tymed)) {
            return &offer;
        }
    }
    return nullptr;
}

HRESULT MemoryDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) {
        return E_POINTER;
    }
    const Offer* offer = Find(*format);
    if (!offer) {
        return DV_E_FORMATETC;
    }
    *medium = STGMEDIUM{};
    // A fresh copy each call leaves the offer's bytes for later requests.
    HGLOBAL block = GlobalBlockFrom(offer->bytes);
    if (!block) {
        return E_OUTOFMEMORY;
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
}

HRESULT MemoryDataObject::QueryGetData(FORMATETC* format) {
    if (!format) {
        return E_POINTER;
    }
    return Find(*format) ? S_OK : DV_E_FORMATETC;
}

HRESULT MemoryDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    if (!formats) {
        return E_POINTER;
    }
    *formats = nullptr;
    // Only the formats GetData can give are listed.
    if (direction != DATADIR_GET) {
        return E_NOTIMPL;
    }
    std::vector<FORMATETC> listed;
    for (const Offer& offer : offers_) {
        listed.push_back(offer.format);
    }
    *formats = new FormatEnumerator(std::move(listed));
    return S_OK;
}

HRESULT MemoryDataObject::GetDataHere(FORMATETC* /*format*/, STGMEDIUM* /*medium*/) {
    return E_NOTIMPL;
}

HRESULT MemoryDataObject::GetCanonicalFormatEtc(FORMATETC* /*format*/, FORMATETC* canonical) {
    if (!canonical) {
        return E_POINTER;
    }
    // The output is cleared before refusing, so no stale device pointer is read.
    canonical->ptd = nullptr;
    return E_NOTIMPL;
}

HRESULT MemoryDataObject::SetData(FORMATETC* /*format*/, STGMEDIUM* /*medium*/, BOOL /*release*/) {
    return E_NOTIMPL;
}

HRESULT MemoryDataObject::DAdvise(FORMATETC* /*format*/, DWORD /*flags*/, IAdviseSink* /*sink*/,
                                  DWORD* /*connection*/) {
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT MemoryDataObject::DUnadvise(DWORD /*connection*/) {
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT MemoryDataObject::EnumDAdvise(IEnumSTATDATA** advises) {
    if (advises) {
        *advises = nullptr;
    }
    return OLE_E_ADVISENOTSUPPORTED;
}
