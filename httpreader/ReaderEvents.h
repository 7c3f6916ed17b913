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

// Sender is the worker; Try the try that comes next (2 for the first retry) of Tries at
// most; Reason why the last one failed; WaitSeconds how long until the next one.
using TReadRetry = vcl::TEvent<vcl::TObject* /*Sender*/, int /*Try*/, int /*Tries*/,
                               const std::string& /*Reason*/, std::int64_t /*WaitSeconds*/>;
