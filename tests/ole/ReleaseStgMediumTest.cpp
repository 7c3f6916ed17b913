// Releasing a data medium frees what it carries exactly once, or hands it back to
// the object that owns it.
#include <gtest/gtest.h>

#include "platform/ole/ObjIdl.h"
#include "tests/ole/OleHost.h"

namespace {

// Counts its references without ever freeing itself.
class CountedOwner : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceOf<IUnknown>(this, iid, object);
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

// A stream with two references, the caller's and one for a medium: on Windows one of
// the system's, whose interface has more to it than the stand-in's.
IStream* StreamWithTwoReferences() {
    IStream* stream = nullptr;
#ifdef _WIN32
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        return nullptr;
    }
#else
    class Stream : public TComObject<IStream> {};
    stream = new Stream;
#endif
    stream->AddRef();
    return stream;
}

}  // namespace

TEST(ReleaseStgMedium, FreesAGlobalBlockOnceAndEmptiesTheMedium) {
    const BlockCount blocks;
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalAlloc(GHND, 32);
    blocks.ExpectChange(1);

    ReleaseStgMedium(&medium);
    blocks.ExpectChange(0);
    EXPECT_EQ(medium.tymed, TYMED_NULL);
    if (OleStandIn) {
        EXPECT_EQ(medium.hGlobal, nullptr);
    }

    ReleaseStgMedium(&medium);  // an empty medium: nothing left to free
    blocks.ExpectChange(0);
    ReleaseStgMedium(nullptr);
}

TEST(ReleaseStgMedium, GivesAnOwnedMediumBackToItsOwner) {
    const BlockCount blocks;
    CountedOwner owner;
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    HGLOBAL block = GlobalAlloc(GHND, 32);
    medium.hGlobal = block;
    medium.pUnkForRelease = &owner;

    ReleaseStgMedium(&medium);
    EXPECT_EQ(owner.references, 0u);
    blocks.ExpectChange(1);  // the owner's to free
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    GlobalFree(block);
}

TEST(ReleaseStgMedium, ReleasesAStream) {
    IStream* stream = StreamWithTwoReferences();
    ASSERT_NE(stream, nullptr);
    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = stream;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(stream->Release(), 0u);  // the caller's was the last
    EXPECT_EQ(medium.tymed, TYMED_NULL);
    if (OleStandIn) {
        EXPECT_EQ(medium.pstm, nullptr);
    }
}
