#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// An HTTP date in its fixed form, "Sun, 06 Nov 1994 08:49:37 GMT", as the moment it names;
// null for anything else, or a day or time that no calendar has (31 Feb, a 25th hour).
// The day's name must be one, but need not be that date's.
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text);
