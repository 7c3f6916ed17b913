#pragma once

#include <chrono>
#include <memory>
#include <string>

// What every transfer of the Internet client starts with. The timeouts are the
// process-wide defaults that InternetSetOptionA sets with a null handle; the extra
// trusted authorities have no WinInet option and are set here. Only tests change them.
struct TransferSettings {
    static constexpr std::chrono::milliseconds DefaultTimeout{60000};

    std::chrono::milliseconds connectTimeout = DefaultTimeout;
    // A server silent for at least this long loses its transfer.
    std::chrono::milliseconds receiveTimeout = DefaultTimeout;
    // The PEM certificates a transfer trusts for HTTPS: the system's bundle followed by
    // the extra ones; null while there are no extra ones, so the default stands.
    std::shared_ptr<const std::string> trustedCertificates;

    // The settings now in force; a transfer reads them once, when it starts.
    static TransferSettings Current();
};

void SetConnectTimeout(std::chrono::milliseconds timeout);
void SetReceiveTimeout(std::chrono::milliseconds timeout);

// What TrustExtraCertificates keeps, for the backend to read.
void SetTrustedCertificates(std::shared_ptr<const std::string> certificates);

// Trusts the authorities in the PEM file `path` for HTTPS, besides the system's, in
// transfers started from now on; an empty path goes back to the system's alone. False,
// with nothing changed, when the file cannot be read.
bool TrustExtraCertificates(const std::string& path);
