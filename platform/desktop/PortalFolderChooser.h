#pragma once

#include <memory>
#include <string>

namespace desktop {

// The desktop's own folder dialog through the XDG desktop portal's FileChooser: GNOME's,
// KDE's or whichever the portal's backend draws, in a process of its own, so that this
// program's loop goes on while it is open.
//
// Made, used and destroyed on the user-interface thread. The answer comes in through
// the event loop: Finished() turns true as the loop hands it over.
class PortalFolderChooser {
public:
    PortalFolderChooser();
    // Takes the dialog down when it is still open.
    ~PortalFolderChooser();

    PortalFolderChooser(const PortalFolderChooser&) = delete;
    PortalFolderChooser& operator=(const PortalFolderChooser&) = delete;

    // Opens the dialog, titled `title`, at `startFolder`, over the window the portal knows
    // as `parentWindow` ("x11:<hex id>", or "" for none). False when no portal offers
    // a folder chooser: nothing is open then.
    bool Open(const std::string& title, const std::string& startFolder,
              const std::string& parentWindow);

    bool Finished() const;
    // The chosen folder's path, or "" when the dialog was cancelled, failed or gave
    // something other than a local folder.
    const std::string& Folder() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
