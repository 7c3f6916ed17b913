#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ole/MemoryDataObject.h"

// A data object for tests that can also behave as broken drag sources do: answer a
// listed format with a failure, another medium or a block that cannot be locked, or
// fail to list its formats. It notes every format GetData is asked for, and counts the
// releases of the blocks it hands out: each comes with an owner (pUnkForRelease) that
// frees it, as a source that keeps its data does, so that a test sees a medium kept or
// released twice on any system, without counting the system's own blocks.
class ScriptedDataObject : public MemoryDataObject {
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

    static ComPtr<ScriptedDataObject> Create() {
        return ComPtr<ScriptedDataObject>::Adopt(new ScriptedDataObject);
    }

    // Offers `bytes` as `format` with the usual descriptor, answered with a block.
    void Add(CLIPFORMAT format, std::string bytes, LONG lindex = -1);
    void Add(Offer offer);

    // EnumFormatEtc fails, or the enumerator's Reset does not return S_OK.
    bool FailEnumeration = false;
    bool FailEnumeratorReset = false;

    // The formats GetData was asked for, in order.
    const std::vector<CLIPFORMAT>& Asked() const { return asked_; }

    // Blocks handed out and not released yet; releases of a block after its first.
    std::size_t MediaHeld() const;
    std::size_t ExtraReleases() const;

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;

private:
    class MediumOwner;

    ScriptedDataObject();
    ~ScriptedDataObject() override;

    std::vector<Offer::Answer> answers_;  // one per offer, in the order of adding
    std::vector<CLIPFORMAT> asked_;
    std::vector<std::unique_ptr<MediumOwner>> owners_;
};
