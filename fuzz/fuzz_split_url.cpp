// SplitURL on any text: the object name is exactly what follows the last separator,
// and the server name is what precedes it, with "/" for "\", less one trailing "/", and
// less its first seven characters when it holds "http://" in any letter case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "httpreader/SplitURL.h"

namespace {

bool HoldsHttpScheme(std::string_view text) {
    constexpr std::string_view Scheme = "http://";
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower.find(Scheme) != std::string::npos;
}

void CheckReplaceChar(const std::string& text, char from, char to) {
    const std::string replaced = ReplaceChar(text, from, to);
    FUZZ_CHECK(replaced.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        FUZZ_CHECK(replaced[i] == (text[i] == from ? to : text[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);

    // Stale values must not survive into the results.
    std::string serverName = "stale server";
    std::string objectName = "stale object";
    SplitURL(url, serverName, objectName);

    const std::size_t last = url.find_last_of("/\\:");
    const std::size_t objectStart = last == std::string::npos ? 0 : last + 1;
    FUZZ_CHECK(objectName == std::string_view(url).substr(objectStart));
    FUZZ_CHECK(objectName.find_first_of("/\\:") == std::string::npos);

    // The server part as the rule builds it, step by step.
    std::string head = ReplaceChar(url.substr(0, objectStart), '\\', '/');
    if (!head.empty() && head.back() == '/') {
        head.pop_back();
    }
    if (HoldsHttpScheme(head)) {
        FUZZ_CHECK(serverName == std::string_view(head).substr(7));
    } else {
        FUZZ_CHECK(serverName == head);
    }
    FUZZ_CHECK(serverName.find('\\') == std::string::npos);

    if (size >= 2) {
        CheckReplaceChar(url.substr(2), static_cast<char>(data[0]), static_cast<char>(data[1]));
    }
    return 0;
}
