#pragma once

#include <memory>
#include <string>

#include "platform/wininet/curl/ProxyRules.h"

// The proxy that the host's settings give the requests to the server of `url`: the
// environment's where it names one, else the desktop's. The desktop is asked once for
// a server while anyone holds its answer, so the connections of one download share one.
std::shared_ptr<const ProxyChoice> SystemProxyFor(const std::string& url);
