#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/TEvent.h"

// Sender is the worker; TotalSize the announced length; Readed the bytes received so far.
using TReadProgress = vcl::TEvent<vcl::TObject* /*Sender*/, std::int64_t /*TotalSize*/,
                                  std::int64_t /*Readed*/, const std::string& /*FileName*/>;

// Sender is the reader; FileSize the announced length.
using TReadFinish = vcl::TEvent<vcl::TObject* /*Sender*/, std::int64_t /*FileSize*/,
                                const std::string& /*FileName*/>;
