#pragma once

#include <string>

#include "droptargets/DropTarget.h"
#include "platform/ole/ObjIdl.h"

// Takes a URL from what another program drags onto a control: a browser's link, a
// piece of text, the contents of a dragged Internet shortcut, or a ".url" file from
// the file manager; and a title for it. Take them in OnDrop: the data is cleared after
// the drop and when the drag leaves.
class TDropURLTarget : public TDropTarget {
public:
    explicit TDropURLTarget(vcl::TComponent* AOwner);

    // The URL the last read found; empty outside an accepted drag.
    const std::string& LinkUrl() const { return FLinkUrl; }
    // A title for it: the dragged item's name, else the URL. Kept after the drag.
    const std::string& LinkTitle() const { return FLinkTitle; }

protected:
    bool HasAcceptedFormat() override;
    bool ReadDropData() override;
    void ClearDropData() override;
    DWORD DropEffect(DWORD Chosen, DWORD AllowedEffects) override;

private:
    FORMATETC FURLFormatEtc;
    FORMATETC FFileContentsFormatEtc;
    FORMATETC FFileGroupFormatEtc;
    std::string FLinkUrl;
    std::string FLinkTitle;
};
