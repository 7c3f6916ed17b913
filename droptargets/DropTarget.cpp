#include "droptargets/DropTarget.h"

#include <cstring>
#include <string_view>

#include "platform/files/Paths.h"
#include "platform/ole/ShlObj.h"
#include "platform/vcl/SysUtils.h"

namespace {

// Drag and drop starts with the program: OLE before any window exists, and the
// drop formats registered; OLE ends with the program.
struct DragDropUnit {
    DragDropUnit() { OleInitialize(nullptr); }
    ~DragDropUnit() { OleUninitialize(); }
} Unit;

// Runs `action` when the scope ends, however it ends.
template <typename Action>
class Finally {
public:
    explicit Finally(Action action) : action_(std::move(action)) {}
    ~Finally() { action_(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    Action action_;
};

}  // namespace

const CLIPFORMAT CF_FILECONTENTS = RegisterClipboardFormat(CFSTR_FILECONTENTS);
const CLIPFORMAT CF_FILEGROUPDESCRIPTOR = RegisterClipboardFormat(CFSTR_FILEDESCRIPTORA);
const CLIPFORMAT CF_IDLIST = RegisterClipboardFormat(CFSTR_SHELLIDLIST);
const CLIPFORMAT CF_PREFERREDDROPEFFECT = RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT);
const CLIPFORMAT CF_URL = RegisterClipboardFormat(CFSTR_INETURLA);
const CLIPFORMAT CF_FILENAMEMAP = RegisterClipboardFormat(CFSTR_FILENAMEMAPA);
const CLIPFORMAT CF_FILENAMEMAPW = RegisterClipboardFormat(CFSTR_FILENAMEMAPW);

TDropTarget::TDropTarget(vcl::TComponent* AOwner) : TInterfacedComponent(AOwner) {
}

TDropTarget::~TDropTarget() {
    try {
        Unregister();
    } catch (const vcl::Exception&) {
        // Nothing is left to report to on the way out.
    }
}

void TDropTarget::Register(vcl::TWinControl* Control) {
    if (Control == FTarget) {
        return;
    }
    Unregister();
    if (!Control) {
        return;
    }
    if (RegisterDragDrop(Control->Handle(), this) != S_OK) {
        throw vcl::Exception("Failed to Register " + Control->Name());
    }
    FTarget = Control;
    FTargetWindow = Control->Handle();
}

void TDropTarget::Unregister() {
    vcl::TWinControl* const Control = std::exchange(FTarget, nullptr);
    if (!Control) {
        return;
    }
    // A window that is gone took its control with it: the revoke still lets go of
    // this target, and there is no control left to name.
    const HRESULT Result = RevokeDragDrop(std::exchange(FTargetWindow, nullptr));
    if (Result != S_OK && Result != DRAGDROP_E_INVALIDHWND) {
        throw vcl::Exception("Failed to Unregister " + Control->Name());
    }
}

vcl::TPoint TDropTarget::ClientPoint(POINTL Point) const {
    const vcl::TPoint Screen{Point.x, Point.y};
    return FTarget ? FTarget->ScreenToClient(Screen) : Screen;
}

HRESULT TDropTarget::DragEnter(IDataObject* DataObj, DWORD KeyState, POINTL Point, DWORD* Effect) {
    ClearDropData();
    FDataObject = ComPtr<IDataObject>::Share(DataObj);
    FAccepted = HasAcceptedFormat();
    if (!FAccepted) {
        *Effect = DROPEFFECT_NONE;
        return S_OK;
    }
    if (GetDataOnEnter) {
        ReadDropData();
    }
    const vcl::TPoint Where = ClientPoint(Point);
    int Chosen = static_cast<int>(ChooseDropEffect(KeyState, Where, *Effect));
    *Effect = static_cast<DWORD>(Chosen);
    OnEnter(this, vcl::KeysToShiftState(KeyState), Where, Chosen);
    *Effect = static_cast<DWORD>(Chosen);
    return S_OK;
}

HRESULT TDropTarget::DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) {
    if (!FAccepted) {
        *Effect = DROPEFFECT_NONE;
        return S_OK;
    }
    const vcl::TPoint Where = ClientPoint(Point);
    int Chosen = static_cast<int>(ChooseDropEffect(KeyState, Where, *Effect));
    *Effect = static_cast<DWORD>(Chosen);
    OnDragOver(this, vcl::KeysToShiftState(KeyState), Where, Chosen);
    *Effect = static_cast<DWORD>(Chosen);
    return S_OK;
}

HRESULT TDropTarget::DragLeave() {
    ClearDropData();
    FDataObject.Reset();
    FAccepted = false;
    OnLeave(this);
    return S_OK;
}

HRESULT TDropTarget::Drop(IDataObject* DataObj, DWORD KeyState, POINTL Point, DWORD* Effect) {
    FDataObject = ComPtr<IDataObject>::Share(DataObj);
    // The drag ends here whatever a handler does.
    const Finally EndOfDrag([this] {
        ClearDropData();
        FDataObject.Reset();
        FAccepted = false;
    });
    const DWORD Allowed = *Effect;
    *Effect = DROPEFFECT_NONE;
    if (!FAccepted) {
        return S_OK;
    }
    const vcl::TPoint Where = ClientPoint(Point);
    DWORD Chosen = ChooseDropEffect(KeyState, Where, Allowed);
    if (!GetDataOnEnter && !ReadDropData()) {
        return S_OK;
    }
    int Reported = static_cast<int>(DropEffect(Chosen, Allowed));
    *Effect = static_cast<DWORD>(Reported);
    OnDrop(this, vcl::KeysToShiftState(KeyState), Where, Reported);
    *Effect = static_cast<DWORD>(Reported);
    return S_OK;
}

DWORD TDropTarget::ChooseDropEffect(DWORD KeyState, vcl::TPoint Point, DWORD AllowedEffects) {
    // The drag types carry the same bits as the effects they allow.
    const DWORD Allowed = AllowedEffects & Dragtypes;
    DWORD Chosen = DROPEFFECT_NONE;
    const bool Control = KeyState & MK_CONTROL;
    const bool Shift = KeyState & MK_SHIFT;
    if (Control && Shift && (Allowed & DROPEFFECT_LINK)) {
        Chosen = DROPEFFECT_LINK;
    } else if (Shift && !Control && (Allowed & DROPEFFECT_MOVE)) {
        Chosen = DROPEFFECT_MOVE;
    } else if (Allowed & DROPEFFECT_COPY) {
        Chosen = DROPEFFECT_COPY;
    } else if (Allowed & DROPEFFECT_MOVE) {
        Chosen = DROPEFFECT_MOVE;
    } else if (Allowed & DROPEFFECT_LINK) {
        Chosen = DROPEFFECT_LINK;
    }
    if (OnGetDropEffect) {
        int Decided = static_cast<int>(Chosen);
        OnGetDropEffect(this, vcl::KeysToShiftState(KeyState), Point, Decided);
        Chosen = static_cast<DWORD>(Decided);
    }
    return Chosen;
}

namespace {

// The NUL-ended names of a list that ends with an empty name. A name the block ends
// in before its NUL may be cut short, so it is left out.
template <typename Char, typename Convert>
void ReadNameList(const unsigned char* Names, std::size_t Bytes, std::vector<std::string>& List,
                  Convert ToText) {
    const std::size_t Count = Bytes / sizeof(Char);
    std::basic_string<Char> Name;
    for (std::size_t i = 0; i < Count; ++i) {
        Char Unit;
        std::memcpy(&Unit, Names + i * sizeof(Char), sizeof(Char));  // may be unaligned
        if (Unit != 0) {
            Name += Unit;
        } else if (Name.empty()) {
            return;
        } else {
            List.push_back(ToText(Name));
            Name.clear();
        }
    }
}

}  // namespace

bool ReadFileNames(HGLOBAL Block, std::vector<std::string>& List) {
    const ScopedGlobalLock Lock(Block);
    const auto* Data = static_cast<const unsigned char*>(Lock.Data());
    const std::size_t Size = Lock.Size();
    if (Data && Size >= sizeof(DROPFILES)) {
        DROPFILES Header;
        std::memcpy(&Header, Data, sizeof Header);
        if (Header.pFiles >= sizeof(DROPFILES) && Header.pFiles < Size) {
            const unsigned char* Names = Data + Header.pFiles;
            const std::size_t Bytes = Size - Header.pFiles;
            if (Header.fWide) {
                ReadNameList<char16_t>(Names, Bytes, List, [](const std::u16string& Name) {
                    return vcl::Utf16ToUtf8(Name);
                });
            } else {
                ReadNameList<char>(Names, Bytes, List,
                                   [](const std::string& Name) { return Name; });
            }
        }
    }
    return !List.empty();
}

namespace {

// Adds to List the names of the drag's file list that are files or folders on disk, in
// order, up to `Wanted` of them. Sources list other names too: Wine lists the URL of a
// link dragged from an X11 program as a file beside the link, a broken source anything.
// True when List holds a name.
bool ReadExistingFileNames(IDataObject* Data, std::vector<std::string>& List,
                           std::size_t Wanted = static_cast<std::size_t>(-1)) {
    FORMATETC Format = GlobalFormatEtc(CF_HDROP);
    ScopedStgMedium Medium;
    if (!Data || Data->GetData(&Format, Medium.Receive()) != S_OK ||
        Medium->tymed != TYMED_HGLOBAL) {
        return false;
    }
    std::vector<std::string> Names;
    ReadFileNames(Medium->hGlobal, Names);
    for (std::string& Name : Names) {
        if (List.size() == Wanted) {
            break;
        }
        if (platform::files::IsExistingFileOrFolder(Name)) {
            List.push_back(std::move(Name));
        }
    }
    return !List.empty();
}

}  // namespace

TDropFileTarget::TDropFileTarget(vcl::TComponent* AOwner) : TDropTarget(AOwner) {
}

// A drag whose list names nothing on disk carries no file: it is refused as it enters,
// not only at the drop.
bool TDropFileTarget::HasAcceptedFormat() {
    std::vector<std::string> Names;
    return ReadExistingFileNames(DataObject(), Names, 1);
}

bool TDropFileTarget::ReadDropData() {
    FileList.clear();
    return ReadExistingFileNames(DataObject(), FileList);
}

void TDropFileTarget::ClearDropData() {
    FileList.clear();
}
