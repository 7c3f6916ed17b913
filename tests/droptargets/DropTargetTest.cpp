// The drop-target base: the drag sequence, the choice of effect, registration on a
// control's window, the file-name reader and the file drop target.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "droptargets/DropTarget.h"
#include "droptargets/DropURLTarget.h"
#include "platform/ole/MemoryDataObject.h"
#include "platform/ole/ShlObj.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/ScriptedDataObject.h"
#include "tests/support/TempDir.h"

using vcl::TObject;

namespace {

// Writes down what the base asks of its subclass and which events it raises.
class RecordingTarget : public TDropTarget {
public:
    using TDropTarget::ChooseDropEffect;
    using TDropTarget::TDropTarget;

    // What HasAcceptedFormat answers: false makes the base refuse the drag, as the refused-drag
    // test shows.
    bool accepts = true;
    // What ReadDropData answers: false at the drop gives DROPEFFECT_NONE and no OnDrop.
    bool reads = true;
    // Every call of the overrides and every event, in order; tests compare it whole, so an extra
    // or missing "clear" fails them.
    std::vector<std::string> log;

    void RecordEvents() {
        // Each event logs its name and the effect it was handed, as a number: DROPEFFECT_COPY is
        // 1, MOVE 2 and LINK 4, so "OnDragOver 2" means the base chose a move.
        const auto record = [this](const char* name) {
            return TDropTargetEvent(
                this, [this, name](TObject*, vcl::TShiftState, vcl::TPoint, int& effect) {
                    log.push_back(std::string(name) + " " + std::to_string(effect));
                });
        };
        OnEnter = record("OnEnter");
        OnDragOver = record("OnDragOver");
        OnDrop = record("OnDrop");
        OnLeave = vcl::TNotifyEvent(this, [this](TObject*) { log.push_back("OnLeave"); });
    }

protected:
    bool HasAcceptedFormat() override {
        // Logs whether the data object is already set when the format is asked about; the tests
        // expect "accept?", so the base stores the object before asking.
        log.push_back(DataObject() ? "accept?" : "accept? without data");
        return accepts;
    }
    bool ReadDropData() override {
        log.push_back("read");
        return reads;
    }
    // The expected logs show a clear at the start of every DragEnter and another when the drag
    // ends, by leaving, dropping or being refused.
    void ClearDropData() override { log.push_back("clear"); }
};

// A source allowing every effect: 1 | 2 | 4, so All is 7.
constexpr DWORD All = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// A CF_HDROP block: the header, then the names with their NULs, then one more NUL.
std::string DropFilesBlock(const std::vector<std::u16string>& names, bool wide) {
    DROPFILES header{};
    // pFiles is the offset of the first name from the start of the block, so the names follow the
    // header directly.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = wide;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::u16string& name : names) {
        // A wide list takes each UTF-16 unit as its two bytes in memory order; an 8-bit list keeps
        // only each unit's low byte, which holds the name unchanged only for units below 256.
        for (const char16_t unit : name) {
            if (wide) {
                block.append(reinterpret_cast<const char*>(&unit), 2);
            } else {
                block += static_cast<char>(unit);
            }
        }
        // Each name's own terminator, then the list's: {"/x/y", "/z"} in 8 bits gives the header,
        // then /x/y, NUL, /z, NUL, NUL.
        block.append(wide ? 2 : 1, '\0');
    }
    block.append(wide ? 2 : 1, '\0');
    return block;
}

// What a drag was answered with: on entering, and at the drop.
struct DragEffects {
    DWORD entered;
    DWORD dropped;
};

// Enters a drag of `data` that allows every effect, without keys, then drops it with
// `dropKeys`.
DragEffects EnterThenDrop(TDropTarget& target, IDataObject* data, DWORD dropKeys = 0) {
    // Both start at All, as if the source allowed every effect; no DragOver comes between, so the
    // dropped effect is chosen from dropKeys.
    DragEffects effects{All, All};
    target.DragEnter(data, 0, {}, &effects.entered);
    target.Drop(data, dropKeys, {}, &effects.dropped);
    return effects;
}

std::vector<std::string> NamesIn(const std::string& block) {
    // The block is copied into global memory so the reader gets a handle as a real drop gives one;
    // only the names appended are returned, not ReadFileNames' answer.
    HGLOBAL memory = GlobalBlockFrom(block);
    std::vector<std::string> names;
    ReadFileNames(memory, names);
    GlobalFree(memory);
    return names;
}

}  // namespace

TEST(ChooseDropEffect, KeysAllowedEffectsAndDragTypes) {
    RecordingTarget target(nullptr);
    // Each row gives the target's Dragtypes, the keys held, the effects the source allows and the
    // effect expected. Without keys the rows pick copy, then move, then link, the first both sides
    // allow; Shift asks for move, Shift with Control for link, Control alone for copy. When the
    // asked-for effect is not allowed the rows fall back, so Shift with only copy allowed gives
    // copy, and with nothing in common the answer is DROPEFFECT_NONE.
    const struct {
        TDragTypes dragtypes;
        DWORD keys;
        DWORD allowed;
        DWORD chosen;
    } cases[] = {
        {dtCopy | dtMove | dtLink, 0, All, DROPEFFECT_COPY},
        {dtCopy | dtMove | dtLink, MK_SHIFT, All, DROPEFFECT_MOVE},
        {dtCopy | dtMove | dtLink, MK_SHIFT | MK_CONTROL, All, DROPEFFECT_LINK},
        {dtCopy | dtMove | dtLink, MK_CONTROL, All, DROPEFFECT_COPY},
        {dtCopy | dtMove | dtLink, MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {dtCopy | dtMove | dtLink, MK_SHIFT | MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
        {dtMove | dtLink, 0, All, DROPEFFECT_MOVE},
        {dtMove | dtLink, MK_SHIFT | MK_CONTROL, All, DROPEFFECT_LINK},
        {dtLink, 0, All, DROPEFFECT_LINK},
        {dtLink, MK_SHIFT, All, DROPEFFECT_LINK},
        {dtCopy, 0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_NONE},
        {dtCopy | dtMove | dtLink, 0, DROPEFFECT_NONE, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        // One target serves every row, so each row sets its own Dragtypes before choosing.
        target.Dragtypes = c.dragtypes;
        EXPECT_EQ(target.ChooseDropEffect(c.keys, {}, c.allowed), c.chosen)
            << "types " << c.dragtypes << " keys " << c.keys << " allowed " << c.allowed;
    }
}

TEST(ChooseDropEffect, OnGetDropEffectDecides) {
    RecordingTarget target(nullptr);
    target.Dragtypes = dtCopy | dtMove;
    int offered = -1;
    target.OnGetDropEffect =
        TDropTargetEvent(nullptr, [&](TObject*, vcl::TShiftState shift, vcl::TPoint, int& effect) {
            // The handler sees the effect the base would have chosen, here DROPEFFECT_MOVE for
            // Shift with copy and move allowed, and what it writes back is what ChooseDropEffect
            // returns.
            offered = effect;
            // Key flags reach the handler as shift state: MK_SHIFT as ssShift, MK_LBUTTON as
            // ssLeft.
            EXPECT_EQ(shift, vcl::ssShift | vcl::ssLeft);
            effect = DROPEFFECT_LINK;
        });
    EXPECT_EQ(target.ChooseDropEffect(MK_SHIFT | MK_LBUTTON, {}, All), DROPEFFECT_LINK);
    EXPECT_EQ(offered, int(DROPEFFECT_MOVE));
}

TEST(TDropTarget, EnterOverLeaveAndDropWithDataReadOnEnter) {
    RecordingTarget target(nullptr);
    target.Dragtypes = dtCopy | dtMove | dtLink;
    // With data read on enter, "read" follows "accept?" before OnEnter, and nothing is read again
    // at the drop.
    target.GetDataOnEnter = true;
    target.RecordEvents();
    auto data = MemoryDataObject::Create();

    DWORD effect = All;
    target.DragEnter(data.Get(), 0, {}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // The target holds the dragged object from DragEnter until the drag leaves or drops.
    EXPECT_EQ(target.DataObject(), data.Get());
    effect = All;
    target.DragOver(MK_SHIFT, {}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    target.DragLeave();
    EXPECT_EQ(target.DataObject(), nullptr);
    // DragLeave clears the data before raising OnLeave.
    EXPECT_EQ(target.log, (std::vector<std::string>{"clear", "accept?", "read", "OnEnter 1",
                                                    "OnDragOver 2", "clear", "OnLeave"}));

    target.log.clear();
    // Shift with Control held at the drop gives a link, though the drag entered without keys.
    EXPECT_EQ(EnterThenDrop(target, data.Get(), MK_SHIFT | MK_CONTROL).dropped, DROPEFFECT_LINK);
    EXPECT_EQ(target.DataObject(), nullptr);
    EXPECT_EQ(target.log, (std::vector<std::string>{"clear", "accept?", "read", "OnEnter 1",
                                                    "OnDrop 4", "clear"}));
}

TEST(TDropTarget, DataReadAtTheDropWhenNotOnEnter) {
    RecordingTarget target(nullptr);
    target.RecordEvents();
    auto data = MemoryDataObject::Create();
    // Without GetDataOnEnter the read comes at the drop, right before OnDrop, which sees
    // DROPEFFECT_COPY.
    EXPECT_EQ(EnterThenDrop(target, data.Get()).dropped, DROPEFFECT_COPY);
    EXPECT_EQ(target.log, (std::vector<std::string>{"clear", "accept?", "OnEnter 1", "read",
                                                    "OnDrop 1", "clear"}));

    // Nothing read: no effect and no OnDrop.
    target.reads = false;
    target.log.clear();
    // A failed read ends the drag with no effect, and the data is still cleared.
    EXPECT_EQ(EnterThenDrop(target, data.Get()).dropped, DROPEFFECT_NONE);
    EXPECT_EQ(target.log,
              (std::vector<std::string>{"clear", "accept?", "OnEnter 1", "read", "clear"}));
}

TEST(TDropTarget, RefusedDragGetsNoEffectAndNoEvents) {
    RecordingTarget target(nullptr);
    target.accepts = false;
    target.GetDataOnEnter = true;
    target.RecordEvents();
    auto data = MemoryDataObject::Create();
    DWORD effect = All;
    target.DragEnter(data.Get(), 0, {}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    effect = All;
    target.DragOver(0, {}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    effect = All;
    target.Drop(data.Get(), 0, {}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    // Once refused, neither DragOver nor Drop asks about the format again, reads or raises an
    // event.
    EXPECT_EQ(target.log, (std::vector<std::string>{"clear", "accept?", "clear"}));
}

TEST(TDropTarget, ThrowingDropHandlerStillEndsTheDrag) {
    RecordingTarget target(nullptr);
    target.GetDataOnEnter = true;
    target.OnDrop = TDropTargetEvent(nullptr, [](TObject*, vcl::TShiftState, vcl::TPoint, int&) {
        throw std::runtime_error("handler failed");
    });
    auto data = MemoryDataObject::Create();
    // The handler's exception passes out of Drop, yet the target has let go of the data object and
    // cleared as its last step.
    EXPECT_THROW(EnterThenDrop(target, data.Get()), std::runtime_error);
    EXPECT_EQ(target.DataObject(), nullptr);
    EXPECT_EQ(target.log.back(), "clear");
}

TEST(TDropTarget, RegistrationFailuresNameTheControl) {
    vcl::TForm form(nullptr);
    auto* edit = new vcl::TEdit(&form);
    edit->SetName("Edit1");
    edit->SetParent(&form);
    auto* other = new vcl::TEdit(&form);
    other->SetName("Edit2");
    other->SetParent(&form);

    RecordingTarget first(nullptr);
    RecordingTarget second(nullptr);
    // Register puts the target on the control's window and remembers the control in Target().
    first.Register(edit);
    EXPECT_EQ(first.Target(), edit);
    try {
        second.Register(edit);  // a window takes one target
        FAIL() << "registered twice";
    } catch (const vcl::Exception& e) {
        // A failed registration throws a vcl::Exception naming the control and leaves the second
        // target registered nowhere.
        EXPECT_EQ(e.Message(), "Failed to Register Edit1");
    }
    EXPECT_EQ(second.Target(), nullptr);

    // Moving to another control lets the first window go.
    first.Register(other);
    EXPECT_EQ(first.Target(), other);
    // The first window is free again, so the second target now gets it.
    second.Register(edit);
    EXPECT_EQ(second.Target(), edit);

    // Revoked behind the target's back: its own unregistering is refused.
    ASSERT_EQ(RevokeDragDrop(other->Handle()), S_OK);
    try {
        // The refused revoke throws, naming the control, but the target forgets the control all
        // the same.
        first.Unregister();
        FAIL() << "unregistered a window that was not registered";
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "Failed to Unregister Edit2");
    }
    EXPECT_EQ(first.Target(), nullptr);
    second.Unregister();
    // Unregister revoked the window itself, so revoking it again reports that nothing is
    // registered.
    EXPECT_EQ(RevokeDragDrop(edit->Handle()), DRAGDROP_E_NOTREGISTERED);
}

TEST(TDropTarget, UnregisteringAfterTheControlWentLetsGoOfTheTarget) {
    vcl::TForm form(nullptr);
    auto* edit = new vcl::TEdit(&form);
    edit->SetParent(&form);
    {
        RecordingTarget target(nullptr);
        target.Register(edit);
        // The control goes before the target unregisters; Unregister must then let go without
        // throwing.
        delete edit;
        EXPECT_NO_THROW(target.Unregister());
    }
    // Nothing registered may still point at the destroyed target (the sanitized run
    // catches a release of freed memory here).
    OleUninitialize();
    // OLE is initialized again so the tests after this one still have it.
    OleInitialize(nullptr);
}

TEST(ReadFileNames, WideAndAnsiLists) {
    const std::vector<std::u16string> names{u"/home/ann/a.txt", u"/home/ann/Stra\u00dfe.url",
                                            u"/tmp/c"};
    // Wide names come out as UTF-8: the unit U+00DF becomes the two bytes C3 9F.
    EXPECT_EQ(NamesIn(DropFilesBlock(names, true)),
              (std::vector<std::string>{"/home/ann/a.txt",
                                        "/home/ann/Stra\xC3\x9F"
                                        "e.url",
                                        "/tmp/c"}));
    EXPECT_EQ(NamesIn(DropFilesBlock({u"/x/y", u"/z"}, false)),
              (std::vector<std::string>{"/x/y", "/z"}));

    // Names are added to what the list holds.
    HGLOBAL memory = GlobalBlockFrom(DropFilesBlock({u"/b"}, true));
    std::vector<std::string> list{"/a"};
    // ReadFileNames reports success and appends after what the list already holds, clearing
    // nothing.
    EXPECT_TRUE(ReadFileNames(memory, list));
    EXPECT_EQ(list, (std::vector<std::string>{"/a", "/b"}));
    GlobalFree(memory);
}

TEST(ReadFileNames, BrokenBlocksStayWithinTheBlock) {
    const std::string good = DropFilesBlock({u"/one", u"/two"}, true);
    std::string offsetOutside = good;
    const DWORD farAway = 1 << 20;
    // pFiles is the header's first field, so these bytes move where the names are said to start: 1
    // << 20 points far past the block's end, 2 into the header itself.
    std::memcpy(offsetOutside.data(), &farAway, sizeof farAway);
    std::string offsetIntoHeader = good;
    const DWORD inHeader = 2;
    std::memcpy(offsetIntoHeader.data(), &inHeader, sizeof inHeader);
    // A wide list ends with two NUL units, four bytes: cutting them leaves /two unterminated and
    // the list without its end, so only /one is taken.
    const std::string noTerminator = good.substr(0, good.size() - 4);  // "/two" loses its NULs
    // One byte more leaves the last unit of /two half there.
    const std::string oddLength = good.substr(0, good.size() - 5);
    const std::string headerOnly = good.substr(0, sizeof(DROPFILES));
    // Seven bytes hold less than a DROPFILES header.
    const std::string tooShort = good.substr(0, 7);

    const struct {
        const char* name;
        std::string block;
        std::vector<std::string> names;
    } cases[] = {
        {"offset outside the block", offsetOutside, {}},
        {"offset into the header", offsetIntoHeader, {}},
        {"list without its terminator", noTerminator, {"/one"}},
        {"odd length", oddLength, {"/one"}},
        {"header only", headerOnly, {}},
        {"shorter than the header", tooShort, {}},
        {"empty block", "", {}},
    };
    for (const auto& c : cases) {
        // An exact-size heap copy, so a read past the end is caught under the sanitizers.
        EXPECT_EQ(NamesIn(c.block), c.names) << c.name;
    }

    HGLOBAL discarded = GlobalBlockFrom(good);
    // A discarded block has lost its contents, and ReadFileNames answers false for it as for a
    // null handle.
    GlobalDiscard(discarded);
    std::vector<std::string> list;
    EXPECT_FALSE(ReadFileNames(discarded, list));
    GlobalFree(discarded);
    EXPECT_FALSE(ReadFileNames(nullptr, list));
}

namespace {

// What a file drop gave: the effects, and FileList as OnDrop saw it, or nothing without
// an OnDrop. Every medium the target took must be released, once.
struct FileDrop {
    DragEffects effects;
    std::optional<std::vector<std::string>> dropped;
};

// FileList is copied inside OnDrop because the target empties it once the drop is over, which the
// check below holds it to.
FileDrop DropFiles(IDataObject* data, const ScriptedDataObject* scripted = nullptr) {
    TDropFileTarget target(nullptr);
    // Copy is the only effect offered, so a taken list gives DROPEFFECT_COPY with no keys.
    target.Dragtypes = dtCopy;
    FileDrop drop;
    target.OnDrop = TDropTargetEvent(nullptr, [&](TObject*, vcl::TShiftState, vcl::TPoint, int&) {
        drop.dropped = target.FileList;
    });
    drop.effects = EnterThenDrop(target, data);
    EXPECT_TRUE(target.FileList.empty()) << "cleared after the drop";
    // Only a scripted object counts the media it hands out; the memory object used for text is not
    // checked.
    if (scripted) {
        EXPECT_EQ(scripted->MediaHeld(), 0u) << "a medium was kept";
        EXPECT_EQ(scripted->ExtraReleases(), 0u) << "a medium was released twice";
    }
    return drop;
}

FileDrop DropFileList(const std::string& block) {
    const ComPtr<ScriptedDataObject> data = ScriptedDataObject::Create();
    // The list is offered as CF_HDROP by a scripted object, so the drop also checks how its media
    // were released.
    data->Add(CF_HDROP, block);
    return DropFiles(data.Get(), data.Get());
}

std::string Utf8(const std::filesystem::path& path) {
    // u8string holds char8_t; its bytes are copied into a std::string to compare with the names
    // the target gives.
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace

TEST(TDropFileTarget, ReadsTheFileListOfAFileDrag) {
    TempDir dir;
    const std::vector<std::filesystem::path> files{dir / "a.txt", dir / "b c.txt",
                                                   dir.Path() / u8"Stra\u00dfe.bin"};
    std::vector<std::u16string> listed;
    std::vector<std::string> expected;
    for (const std::filesystem::path& file : files) {
        WriteWholeFile(file, "x");
        // Each path goes in as UTF-16, as a wide list holds it, and is expected back as UTF-8.
        listed.push_back(file.u16string());
        expected.push_back(Utf8(file));
    }
    const FileDrop drop = DropFileList(DropFilesBlock(listed, true));
    EXPECT_EQ(drop.effects.entered, DROPEFFECT_COPY);
    EXPECT_EQ(drop.effects.dropped, DROPEFFECT_COPY);
    EXPECT_EQ(drop.dropped, expected);

    // Text alone is not a file drag; a list on another medium reads nothing.
    auto text = MemoryDataObject::Create();
    // Four bytes: the text with its NUL.
    text->Add(CF_TEXT, std::string("abc", 4));
    const FileDrop textDrop = DropFiles(text.Get());
    EXPECT_EQ(textDrop.effects.entered, DROPEFFECT_NONE);
    EXPECT_EQ(textDrop.dropped, std::nullopt);

    auto stream = ScriptedDataObject::Create();
    ScriptedDataObject::Offer offer;
    offer.format = GlobalFormatEtc(CF_HDROP);
    // CF_HDROP is listed, but the answer comes on another medium: nothing is read, so the drag is
    // refused on entering and at the drop.
    offer.answer = ScriptedDataObject::Offer::Answer::OtherMedium;
    stream->Add(offer);
    const FileDrop streamDrop = DropFiles(stream.Get(), stream.Get());
    EXPECT_EQ(streamDrop.effects.entered, DROPEFFECT_NONE);
    EXPECT_EQ(streamDrop.effects.dropped, DROPEFFECT_NONE);
    EXPECT_EQ(streamDrop.dropped, std::nullopt);
}

// Sources list names of nothing on disk too: Wine lists the URL of a link dragged from
// an X11 program as a file, a broken source anything. Only files and folders that are
// there count; a list of none is no file drag at all.
TEST(TDropFileTarget, TakesOnlyNamesOfFilesAndFoldersOnDisk) {
    TempDir dir;
    WriteWholeFile(dir / "file.txt", "x");
    std::filesystem::create_directory(dir / "folder");
    const std::u16string file = (dir / "file.txt").u16string();
    const std::u16string folder = (dir / "folder").u16string();
    const std::u16string missing = (dir / "missing.txt").u16string();
    const std::string fileName = Utf8(dir / "file.txt");
    const std::string folderName = Utf8(dir / "folder");

    struct Case {
        const char* name;
        std::vector<std::u16string> listed;
        bool wide;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {"an existing file", {file}, true, {fileName}},
        {"a folder", {folder}, true, {folderName}},
        {"8-bit names", {file}, false, {fileName}},
        {"a missing name", {missing}, true, {}},
        {"missing names are left out, the order stays",
         {missing, folder, missing, file},
         true,
         {folderName, fileName}},
        {"a file's name inside it", {file + u"/inner"}, true, {}},
        {"a link's URL as Wine lists it", {u"http://example.com/files/setup.zip"}, true, {}},
        {"a relative name, even of the current folder", {u"."}, true, {}},
        // Windows opens a device by this name in every folder, and a stream of a file by
        // the second: neither is a file of the folder.
        {"a device name", {(dir / "NUL").u16string()}, true, {}},
        {"a stream of a file", {file + u":stream"}, true, {}},
        {"garbage units", {u"\xD800\x0001\xFFFF\x7F garbage", u"\xDFFF"}, true, {}},
        {"garbage bytes", {u"\xFF\xFE\x80\x01\x7F"}, false, {}},
        {"a wildcard that matches the file", {(dir / "fil?.txt").u16string()}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileDrop drop = DropFileList(DropFilesBlock(c.listed, c.wide));
        // The same answer is expected on entering as at the drop, so a list naming nothing on disk
        // is refused before any drop.
        const DWORD effect = c.taken.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        EXPECT_EQ(drop.effects.entered, effect);
        EXPECT_EQ(drop.effects.dropped, effect);
        if (c.taken.empty()) {
            // A refused drop raises no OnDrop, so nothing was recorded.
            EXPECT_EQ(drop.dropped, std::nullopt);
        } else {
            EXPECT_EQ(drop.dropped, c.taken);
        }
    }
}

// What Wine makes of a link dragged from an X11 browser: the link, and a file list that
// names no file. The URL field's target takes the link; the window's file target refuses.
TEST(TDropFileTarget, LeavesALinkWithAListOfNoFileToTheUrlTarget) {
    const std::string url = "http://example.com/files/setup.zip";
    const ComPtr<ScriptedDataObject> data = ScriptedDataObject::Create();
    data->Add(CF_URL, url);
    data->Add(CF_TEXT, url);
    data->Add(CF_HDROP, DropFilesBlock({u"/tmp/http:/example.com/files/setup.zip",
                                        u"Z:\\tmp\\http:\\example.com\\files\\setup.zip",
                                        u"http://example.com/files/setup.zip"},
                                       true));

    // The file target reads CF_HDROP, finds none of the three names on disk and refuses, though
    // the object also offers the URL.
    const FileDrop fileDrop = DropFiles(data.Get(), data.Get());
    EXPECT_EQ(fileDrop.effects.entered, DROPEFFECT_NONE);
    EXPECT_EQ(fileDrop.dropped, std::nullopt);

    TDropURLTarget urlTarget(nullptr);
    urlTarget.Dragtypes = dtMove | dtLink;
    std::string dropped;
    urlTarget.OnDrop = TDropTargetEvent(nullptr, [&](TObject*, vcl::TShiftState, vcl::TPoint,
                                                     int&) { dropped = urlTarget.LinkUrl(); });
    // The URL target answers the drop with DROPEFFECT_LINK and gives back the URL as it was
    // offered.
    EXPECT_EQ(EnterThenDrop(urlTarget, data.Get()).dropped, DROPEFFECT_LINK);
    EXPECT_EQ(dropped, url);
    // After both drops the object holds no medium and none was released twice.
    EXPECT_EQ(data->MediaHeld(), 0u);
    EXPECT_EQ(data->ExtraReleases(), 0u);
}
