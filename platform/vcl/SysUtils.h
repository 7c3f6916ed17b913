#pragma once

namespace vcl {

// The host's folder separator.
inline constexpr char PathDelim = '/';

}  // namespace vcl
