#pragma once

#include <string>

#include "httpreader/PartFile.h"
#include "platform/files/DiskError.h"

// Where a finished download goes in its folder. A name that the link itself gives may
// replace a file of that name, as the same download did before. A name that the server
// chose replaces only the earlier copy of the same link (the file whose origin is that
// link); any other file keeps its name, and the download takes the first free
// "name (1).ext", "name (2).ext", and so on.

// The path that the file `name` would take in `folder` (empty, or ending in the folder
// separator) now; empty when no name is free, or the folder cannot be looked at (`error`
// says why).
std::string ChooseSavedFile(const std::string& folder, const std::string& name, bool mayReplace,
                            const std::string& url, platform::DiskError& error);

// Renames the whole part with `move` to the path ChooseSavedFile gives, in one step: no
// one sees half of the old file or the new. A file that another program puts in the
// way meanwhile is not replaced; the next free name is taken. The path used, or empty
// when the rename failed (`error` says why).
std::string MoveToSavedFile(const PartFile::Move& move, const std::string& folder,
                            const std::string& name, bool mayReplace, const std::string& url,
                            platform::DiskError& error);
