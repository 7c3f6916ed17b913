// The shell's drag blocks that the project builds, read by the system's own shell and
// laid over its own structures: what the Linux bridge offers and the drop targets read
// must be what Windows programs make and read.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ole/MemoryDataObject.h"
#include "platform/ole/ShellDragBlocks.h"
#include "platform/ole/ShlObj.h"
// clang-format off
#include <shellapi.h>  // after windows.h, which the line above brings in
// clang-format on

static_assert(sizeof(FILEDESCRIPTORA) == FILEDESCRIPTORA_SIZE);
static_assert(sizeof(FILEDESCRIPTORW) == FILEDESCRIPTORW_SIZE);
static_assert(offsetof(FILEDESCRIPTORA, cFileName) == FILEDESCRIPTORA_NAME_OFFSET);
static_assert(offsetof(FILEDESCRIPTORW, cFileName) == FILEDESCRIPTORW_NAME_OFFSET);
static_assert(offsetof(FILEGROUPDESCRIPTORA, fgd) == FILEGROUPDESCRIPTOR_COUNT_SIZE);

TEST(ShellDragBlocks, TheShellReadsTheFileListAsItWasMade) {
    const std::vector<std::u16string> paths{u"C:\\a.txt", u"C:\\Stra\u00dfe\\b c.url",
                                            u"\\\\host\\share\\\u65e5\u672c.bin"};
    HGLOBAL block = GlobalBlockFrom(DropFilesBlock(paths));
    ASSERT_NE(block, nullptr);
    const auto drop = static_cast<HDROP>(block);
    ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), paths.size());
    for (UINT i = 0; i < paths.size(); ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        ASSERT_EQ(DragQueryFileW(drop, i, name.data(), length + 1), length);
        name.resize(length);
        EXPECT_EQ(std::u16string(name.begin(), name.end()), paths[i]) << "name " << i;
    }
    GlobalFree(block);
}

TEST(ShellDragBlocks, AShortcutDescriptorIsTheSystemsOwnRecord) {
    const std::string block = ShortcutDescriptorBlock("Example: Page?");
    ASSERT_EQ(block.size(), sizeof(FILEGROUPDESCRIPTORA));
    FILEGROUPDESCRIPTORA group;
    std::memcpy(&group, block.data(), sizeof group);
    EXPECT_EQ(group.cItems, 1u);
    EXPECT_STREQ(group.fgd[0].cFileName, "Example Page.url");
}
