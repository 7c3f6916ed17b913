#pragma once

#include <string>
#include <vector>

#include "platform/ole/ClipboardFormats.h"
#include "platform/ole/OleIdl.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/TComponent.h"
#include "platform/vcl/TEvent.h"

// What a drop target lets a drag do to the data.
enum TDragType : unsigned { dtCopy = 1, dtMove = 2, dtLink = 4 };
using TDragTypes = unsigned;  // a set of TDragType

// Sender, the keys and buttons held, the point in the target control's coordinates,
// and the effect, which the handler may change.
using TDropTargetEvent = vcl::TEvent<vcl::TObject* /*Sender*/, vcl::TShiftState /*ShiftState*/,
                                     vcl::TPoint /*Point*/, int& /*Effect*/>;

// The drop formats registered when the program starts, before any window exists.
extern const CLIPFORMAT CF_FILECONTENTS;
extern const CLIPFORMAT CF_FILEGROUPDESCRIPTOR;
extern const CLIPFORMAT CF_IDLIST;
extern const CLIPFORMAT CF_PREFERREDDROPEFFECT;
extern const CLIPFORMAT CF_URL;
extern const CLIPFORMAT CF_FILENAMEMAP;
extern const CLIPFORMAT CF_FILENAMEMAPW;

// A component that is also a reference-counted interface. References are counted
// for the interface's users, but the component's owner frees it.
class TInterfacedComponent : public vcl::TComponent, public IDropTarget {
public:
    using vcl::TComponent::TComponent;

    HRESULT QueryInterface(REFIID Iid, void** Object) override {
        return QueryInterfaceOf<IDropTarget>(this, Iid, Object);
    }
    ULONG AddRef() override { return ++FRefCount; }
    ULONG Release() override { return --FRefCount; }

private:
    ULONG FRefCount = 0;
};

// Makes a window control a drop target. A subclass says which drags it accepts and
// reads their data; this class runs the drag: enter, over, leave and drop, the choice
// of effect, and the events.
class TDropTarget : public TInterfacedComponent {
public:
    explicit TDropTarget(vcl::TComponent* AOwner);
    ~TDropTarget() override;

    TDragTypes Dragtypes = dtCopy;
    bool GetDataOnEnter = false;
    bool ShowImage = true;

    TDropTargetEvent OnEnter;
    TDropTargetEvent OnDragOver;
    TDropTargetEvent OnDrop;
    TDropTargetEvent OnGetDropEffect;
    vcl::TNotifyEvent OnLeave;

    // The data object of the drag in progress; null outside a drag.
    IDataObject* DataObject() const { return FDataObject.Get(); }

    // Takes drags on `Control`'s window instead of the previous control's. Raises
    // "Failed to Register " followed by the control's name when the window refuses.
    void Register(vcl::TWinControl* Control);
    // Stops taking drags; call it before the control goes. Raises "Failed to
    // Unregister " followed by the control's name when the window refuses.
    void Unregister();
    vcl::TWinControl* Target() const { return FTarget; }

    HRESULT DragEnter(IDataObject* DataObj, DWORD KeyState, POINTL Point, DWORD* Effect) override;
    HRESULT DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* DataObj, DWORD KeyState, POINTL Point, DWORD* Effect) override;

protected:
    virtual bool HasAcceptedFormat() = 0;
    virtual bool ReadDropData() = 0;
    virtual void ClearDropData() = 0;

    // The effects the source allows, less those Dragtypes does not name; then
    // OnGetDropEffect decides if assigned, else the keys held do.
    virtual DWORD ChooseDropEffect(DWORD KeyState, vcl::TPoint Point, DWORD AllowedEffects);
    // The effect the drop reports, from the one chosen for it; a subclass may
    // change it before OnDrop is raised.
    virtual DWORD DropEffect(DWORD Chosen, DWORD /*AllowedEffects*/) { return Chosen; }

private:
    vcl::TPoint ClientPoint(POINTL Point) const;

    vcl::TWinControl* FTarget = nullptr;
    HWND FTargetWindow = nullptr;  // kept: the control may be gone by Unregister
    ComPtr<IDataObject> FDataObject;
    bool FAccepted = false;
};

// Adds the names of a CF_HDROP block to List, in order: a DROPFILES header, then
// NUL-ended names (UTF-16 when its fWide is set, converted), then one more NUL.
// Reads nothing outside the block. True when List holds a name.
bool ReadFileNames(HGLOBAL Block, std::vector<std::string>& List);

// Takes files dragged from a file manager: FileList holds the whole paths of the dragged
// files and folders that are on disk, in the order of the drag; names of nothing on disk
// are left out, and a drag that lists none is refused.
class TDropFileTarget : public TDropTarget {
public:
    explicit TDropFileTarget(vcl::TComponent* AOwner);

    std::vector<std::string> FileList;

protected:
    bool HasAcceptedFormat() override;
    bool ReadDropData() override;
    void ClearDropData() override;
};
