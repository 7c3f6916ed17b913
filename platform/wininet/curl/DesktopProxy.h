#pragma once

#include <string>
#include <vector>

// What the desktop's settings say of `url` (GNOME's, KDE's, an automatic configuration
// script's): the proxies to try, in order, as URIs ("direct://", "http://proxy:3128",
// "socks5://host:1080"). Asks the XDG desktop portal where one answers on the session
// bus, else libproxy; empty when neither answers. Blocks while the desktop thinks, a
// few seconds at most.
std::vector<std::string> AskDesktopForProxies(const std::string& url);
