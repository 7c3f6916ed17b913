#include <curl/curl.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/wininet/TransferSettings.h"

namespace {

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

// The bundle libcurl reads when nobody names one; empty when it has none.
std::string SystemBundlePath() {
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    char* path = nullptr;
    if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &path) != CURLE_OK || !path) {
        return {};
    }
    return path;
}

}  // namespace

bool TrustExtraCertificates(const std::string& path) {
    std::shared_ptr<const std::string> certificates;
    if (!path.empty()) {
        const auto extra = ReadFile(path);
        if (!extra) {
            return false;
        }
        // Certificates handed over in memory replace libcurl's bundle, so the system's
        // go in first.
        const std::string system = ReadFile(SystemBundlePath()).value_or("");
        certificates = std::make_shared<const std::string>(system + "\n" + *extra);
    }
    SetTrustedCertificates(std::move(certificates));
    return true;
}
