/*
 * Wraps MemoryDataObject so that GetData answers each offer as recorded in answers_, whose entries
 * line up by index with the base's offers. Every block handed out with S_OK by the Block and
 * Discarded answers gets a MediumOwner set as pUnkForRelease. owners_ keeps each owner for the
 * data object's whole lifetime, and MediaHeld and ExtraReleases read their counts back. Each owner
 * holds a reference on the data object until its first release, so the object outlives the media
 * it gave out. EnumFormatEtc can fail outright, or wrap the base enumerator in one whose Reset
 * returns S_FALSE.
 */
#include "tests/support/ScriptedDataObject.h"

#include <utility>

#include "platform/ole/GlobalMemory.h"

namespace {

// A stream medium: something that is not a global block.
IStream* OtherMedium() {
#ifdef _WIN32
    // On Windows this is a real empty stream over a fresh global block that the caller can
    // release; it is nullptr if creation failed.
    IStream* stream = nullptr;
    return SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ? stream : nullptr;
#else
    // Off Windows this is an object of an empty class derived from TComObject<IStream>; GetData
    // only stores the pointer in pstm.
    class EmptyStream : public TComObject<IStream> {};
    return new EmptyStream;
#endif
}

// Lists what the enumerator it wraps lists, but its Reset reports failure.
class ResetFailingEnumerator : public TComObject<IEnumFORMATETC> {
public:
    explicit ResetFailingEnumerator(IEnumFORMATETC* inner) : inner_(inner) {}

    HRESULT Next(ULONG count, FORMATETC* records, ULONG* fetched) override {
        return inner_->Next(count, records, fetched);
    }
    HRESULT Skip(ULONG count) override { return inner_->Skip(count); }
    // Resets the inner enumerator, so later Next calls still list from the start, but returns
    // S_FALSE, which a caller expecting S_OK takes as failure.
    HRESULT Reset() override {
        inner_->Reset();
        return S_FALSE;
    }
    // The copy wraps the inner enumerator's clone, so clones fail Reset too. Any inner result
    // other than S_OK is passed on unchanged.
    HRESULT Clone(IEnumFORMATETC** copy) override {
        if (!copy) {
            return E_POINTER;
        }
        IEnumFORMATETC* innerCopy = nullptr;
        const HRESULT result = inner_->Clone(&innerCopy);
        if (result != S_OK) {
            return result;
        }
        *copy = new ResetFailingEnumerator(innerCopy);
        return S_OK;
    }

private:
    // Private, so the object goes only through its reference count. It drops the reference to
    // inner_ that the constructor took over.
    ~ResetFailingEnumerator() override { inner_->Release(); }

    IEnumFORMATETC* inner_;  // owned
};

}  // namespace

// Frees its block at its first release, and holds the data object until then, as the
// medium of a real source does. Lives as long as the data object, so that a release too
// many is counted rather than freeing anything twice.
class ScriptedDataObject::MediumOwner : public IUnknown {
public:
    // Starts with one reference, owned by whoever receives the medium. It takes one on the data
    // object, so the object cannot be destroyed while a medium is still out.
    MediumOwner(ScriptedDataObject& data, HGLOBAL block) : data_(&data), block_(block) {
        data_->AddRef();
    }
    // This frees the block only if no release ever came, because the first release nulls block_.
    ~MediumOwner() { GlobalFree(block_); }
    MediumOwner(const MediumOwner&) = delete;
    MediumOwner& operator=(const MediumOwner&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceOf<IUnknown>(this, iid, object);
    }
    ULONG AddRef() override { return static_cast<ULONG>(++references_); }
    // The release that brings the count to zero frees the block and lets go of the data object.
    // Later releases make the count negative and are only counted. For example, three releases of
    // one medium leave Held false and ExtraReleases at 2.
    ULONG Release() override {
        if (--references_ < 0) {
            ++extraReleases_;
            return 0;
        }
        if (references_ == 0) {
            // Nulling block_ keeps the destructor from freeing the same block again.
            GlobalFree(std::exchange(block_, nullptr));
            // The data object may go with this, and this with it.
            std::exchange(data_, nullptr)->Release();
        }
        return 0;
    }

    bool Held() const { return references_ > 0; }
    std::size_t ExtraReleases() const { return extraReleases_; }

private:
    ScriptedDataObject* data_;
    HGLOBAL block_;
    long references_ = 1;
    std::size_t extraReleases_ = 0;
};

ScriptedDataObject::ScriptedDataObject() = default;
ScriptedDataObject::~ScriptedDataObject() = default;

std::size_t ScriptedDataObject::MediaHeld() const {
    std::size_t held = 0;
    for (const auto& owner : owners_) {
        held += owner->Held() ? 1 : 0;
    }
    return held;
}

std::size_t ScriptedDataObject::ExtraReleases() const {
    std::size_t extra = 0;
    for (const auto& owner : owners_) {
        extra += owner->ExtraReleases();
    }
    return extra;
}

void ScriptedDataObject::Add(CLIPFORMAT format, std::string bytes, LONG lindex) {
    MemoryDataObject::Add(format, std::move(bytes), lindex);
    // Keeps answers_ aligned with the base's offers: one answer per Add, in the same order.
    answers_.push_back(Offer::Answer::Block);
}

void ScriptedDataObject::Add(Offer offer) {
    // Only the format and bytes go to the base; the answer stays here at the matching index.
    MemoryDataObject::Add({offer.format, std::move(offer.bytes)});
    answers_.push_back(offer.answer);
}

HRESULT ScriptedDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) {
        return E_POINTER;
    }
    // Recorded before the lookup, so formats that are not offered appear in Asked too.
    asked_.push_back(format->cfFormat);
    const MemoryDataObject::Offer* offer = Find(*format);
    if (!offer) {
        return DV_E_FORMATETC;
    }
    // Attaches an owner only when the base produced a block; failures pass through without one.
    const auto owned = [&](HRESULT result) {
        if (result == S_OK) {
            owners_.push_back(std::make_unique<MediumOwner>(*this, medium->hGlobal));
            medium->pUnkForRelease = owners_.back().get();
        }
        return result;
    };
    // The offer's position within Offers() picks its answer, which requires Find to return a
    // pointer into that same array.
    switch (answers_[static_cast<std::size_t>(offer - Offers().data())]) {
        case Offer::Answer::Block:
            return owned(MemoryDataObject::GetData(format, medium));
        case Offer::Answer::Fail:
            return DV_E_FORMATETC;
        case Offer::Answer::OtherMedium:
            *medium = STGMEDIUM{};
            medium->tymed = TYMED_ISTREAM;
            medium->pstm = OtherMedium();
            return S_OK;
        case Offer::Answer::Discarded: {
            const HRESULT result = MemoryDataObject::GetData(format, medium);
            if (result == S_OK) {
                // Discarding leaves a handle that cannot be locked. It still gets an owner, so the
                // handle is freed at release.
                GlobalDiscard(medium->hGlobal);
            }
            return owned(result);
        }
    }
    // Reached only for a value outside the enum.
    return E_FAIL;
}

HRESULT ScriptedDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    // With a null out-pointer, the failure switch is passed over and the base handles the call.
    if (formats && FailEnumeration) {
        *formats = nullptr;
        return E_NOTIMPL;
    }
    const HRESULT result = MemoryDataObject::EnumFormatEtc(direction, formats);
    // The base enumerator's reference passes to the wrapper, which releases it when the wrapper
    // goes.
    if (result == S_OK && FailEnumeratorReset) {
        *formats = new ResetFailingEnumerator(*formats);
    }
    return result;
}
