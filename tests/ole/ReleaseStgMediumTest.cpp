// Releasing a data medium frees what it carries exactly once, or hands it back to
// the object that owns it.
#include <gtest/gtest.h>

#include "platform/ole/ObjIdl.h"

namespace {

// Counts its references without ever freeing itself; it stands for an owner and for a
// stream alike.
class CountedOwner : public IStream {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceOf<IStream>(this, iid, object);
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

}  // namespace

TEST(ReleaseStgMedium, FreesAGlobalBlockOnceAndEmptiesTheMedium) {
    const std::size_t before = GlobalBlocksInUse();
    STGMEDIUM medium;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalAlloc(GHND, 32);
    ASSERT_EQ(GlobalBlocksInUse(), before + 1);

    ReleaseStgMedium(&medium);
    EXPECT_EQ(GlobalBlocksInUse(), before);
    EXPECT_EQ(medium.tymed, TYMED_NULL);
    EXPECT_EQ(medium.hGlobal, nullptr);

    ReleaseStgMedium(&medium);  // an empty medium: nothing left to free
    EXPECT_EQ(GlobalBlocksInUse(), before);
    ReleaseStgMedium(nullptr);
}

TEST(ReleaseStgMedium, GivesAnOwnedMediumBackToItsOwner) {
    const std::size_t before = GlobalBlocksInUse();
    CountedOwner owner;
    STGMEDIUM medium;
    medium.tymed = TYMED_HGLOBAL;
    HGLOBAL block = GlobalAlloc(GHND, 32);
    medium.hGlobal = block;
    medium.pUnkForRelease = &owner;

    ReleaseStgMedium(&medium);
    EXPECT_EQ(owner.references, 0u);
    EXPECT_EQ(GlobalBlocksInUse(), before + 1);  // the owner's to free
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    GlobalFree(block);
}

TEST(ReleaseStgMedium, ReleasesAStream) {
    CountedOwner stream;
    STGMEDIUM medium;
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = &stream;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(stream.references, 0u);
    EXPECT_EQ(medium.pstm, nullptr);
}
