#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/TEvent.h"

// The total of a body whose length the server did not announce.
inline constexpr std::int64_t UnknownLength = -1;

// Sender is the worker; TotalSize the announced length, or UnknownLength; Readed the
// bytes received so far; FileName the file they go to.
using TReadProgress = vcl::TEvent<vcl::TObject* /*Sender*/, std::int64_t /*TotalSize*/,
                                  std::int64_t /*Readed*/, const std::string& /*FileName*/>;

// Sender is the reader; FileSize the bytes of the file saved as FileName.
using TReadFinish = vcl::TEvent<vcl::TObject* /*Sender*/, std::int64_t /*FileSize*/,
                                const std::string& /*FileName*/>;
