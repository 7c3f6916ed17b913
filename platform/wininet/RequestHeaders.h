#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The header lines a caller adds to a request, "Name: value" each, separated by CR LF
// (a last line end may be missing). Null when any line is not a well-formed header: a
// name must be an HTTP token and a value must hold no control character, so a line
// cannot end early and start a header or a request of its own.
std::optional<std::vector<std::string>> ParseRequestHeaders(std::string_view text);
