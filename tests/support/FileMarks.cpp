/*
 * Plants and reads a download's file marks through platform::files, and lists a folder as a user
 * sees it. KeepsMarks tests a folder with a throwaway file. SetMark and HoldAsAnotherInstance open
 * an existing file through its parent Folder, while MarkOf reads by path.
 */
#include "tests/support/FileMarks.h"

#include <algorithm>

#include "platform/files/Folder.h"
#include "platform/files/Paths.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Opens the parent folder, then the file by name inside it. It gives an empty File when the folder
// will not open. Errors land in a local DiskError that is not returned.
platform::files::File OpenInItsFolder(const fs::path& file) {
    platform::DiskError error;
    const platform::files::Folder folder =
        platform::files::Folder::Open(Utf8Path(file.parent_path()), error);
    if (!folder.IsOpen()) {
        return {};
    }
    return folder.OpenExisting(Utf8Path(file.filename()), error);
}

}  // namespace

bool KeepsMarks(const fs::path& folder) {
    const fs::path probe = folder / "zelk-marks-probe";
    bool kept = false;
    {
        platform::DiskError error;
        const platform::files::Folder opened =
            platform::files::Folder::Open(Utf8Path(folder), error);
        platform::files::File file = opened.CreateNew("zelk-marks-probe", error);
        kept = file.IsOpen() && !file.SetMark("user.zelk-downloader.probe", "1").Failed();
    }
    std::error_code ignored;
    fs::remove(probe, ignored);
    // Any entry whose name begins with the probe's own name is also removed, so nothing the probe
    // made stays in the folder.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with("zelk-marks-probe")) {
            fs::remove(entry.path(), ignored);
        }
    }
    return kept;
}

bool SetMark(const fs::path& file, const char* name, const std::string& value) {
    const platform::files::File opened = OpenInItsFolder(file);
    return opened.IsOpen() && !opened.SetMark(name, value).Failed();
}

std::optional<std::string> MarkOf(const fs::path& file, const char* name) {
    return platform::files::ReadMark(Utf8Path(file), name);
}

platform::files::File HoldAsAnotherInstance(const fs::path& file) {
    return OpenInItsFolder(file);
}

std::vector<std::string> VisibleEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = Utf8Path(entry.path().filename());
        // Side files are dropped. The names are sorted so that a comparison does not depend on the
        // directory's order. This iterator throws on error, unlike the one in KeepsMarks.
        if (!IsProgramSideFile(name)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}
