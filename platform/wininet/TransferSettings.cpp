/*
 * Keeps the process-wide transfer settings behind one mutex. Current returns a copy, so a transfer
 * keeps one consistent set while the setters later change single fields.
 */
#include "platform/wininet/TransferSettings.h"

#include <mutex>
#include <utility>

namespace {

std::mutex mutex;
TransferSettings settings;

}  // namespace

TransferSettings TransferSettings::Current() {
    std::lock_guard lock(mutex);
    return settings;
}

void SetConnectTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex);
    settings.connectTimeout = timeout;
}

void SetReceiveTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex);
    settings.receiveTimeout = timeout;
}

void SetTrustedCertificates(std::shared_ptr<const std::string> certificates) {
    std::lock_guard lock(mutex);
    settings.trustedCertificates = std::move(certificates);
}
