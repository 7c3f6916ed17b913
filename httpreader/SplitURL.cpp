#include "httpreader/SplitURL.h"

#include <algorithm>

#include "platform/base/AsciiText.h"

std::string ReplaceChar(std::string text, char from, char to) {
    std::ranges::replace(text, from, to);
    return text;
}

void SplitURL(const std::string& URL, std::string& ServerName, std::string& ObjectName) {
    const std::string copy = ReplaceChar(URL, '/', '\\');

    const auto last = copy.find_last_of("\\:");
    if (last == std::string::npos) {
        ServerName.clear();
        ObjectName = copy;
    } else {
        ServerName = copy.substr(0, last + 1);
        ObjectName = copy.substr(last + 1);
    }

    ServerName = ReplaceChar(ServerName, '\\', '/');
    ObjectName = ReplaceChar(ObjectName, '\\', '/');

    if (!ServerName.empty() && ServerName.back() == '/') {
        ServerName.pop_back();
    }

    if (platform::ContainsIgnoreAsciiCase(ServerName, "http://")) {
        ServerName.erase(0, 7);
    }
}
