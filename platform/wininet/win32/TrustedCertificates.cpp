#include "platform/wininet/TransferSettings.h"

// The system's WinInet trusts the authorities of the system's store alone, and adding
// one there for a process is not to be done behind the user's back; so the extra
// authorities have no room here yet, and naming some fails.
bool TrustExtraCertificates(const std::string& path) {
    if (!path.empty()) {
        return false;
    }
    SetTrustedCertificates(nullptr);
    return true;
}
