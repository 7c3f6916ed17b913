#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/File.h"

// The marks a download leaves on its files (origin, validator, map of ranges), read
// and planted the way the program itself keeps them: through the files seam, so in
// extended attributes on Linux and in streams or a side file on Windows.

// Whether files in `folder` can keep marks at all (Linux's tmpfs before 6.6 keeps none).
bool KeepsMarks(const std::filesystem::path& folder);

// Plants the mark `name` on the existing file `file`; false when it could not be made.
bool SetMark(const std::filesystem::path& file, const char* name, const std::string& value);
std::optional<std::string> MarkOf(const std::filesystem::path& file, const char* name);

// Holds `file` as another instance of the program would while it works on it: until
// the File goes.
platform::files::File HoldAsAnotherInstance(const std::filesystem::path& file);

// The names in `folder`, sorted, as a user sees them: without the program's own side
// files, which only hosts without a place for marks have.
std::vector<std::string> VisibleEntries(const std::filesystem::path& folder);

// Whether `name` is one of the program's own side files (from the build's room).
bool IsProgramSideFile(const std::string& name);
