// Cases against misbehaving servers that need the Linux side: TLS servers run by
// python3 as children of the test, which a Windows program under Wine cannot start, and
// a listener whose full queue leaves a connection unanswered, where Windows refuses it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/httpreader/HostileServer.h"
#include "tests/support/PythonServer.h"

using namespace hostile;

namespace {

// Owns one IPv4 TCP socket descriptor and closes it when destroyed; copying is deleted so that
// only one object ever closes a given descriptor.
class Socket {
public:
    // SOCK_CLOEXEC keeps the descriptor out of any program that a child process runs after exec.
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            throw std::runtime_error("no socket");
        }
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The implicit conversion lets the object go straight into bind, listen, connect and
    // getsockname.
    operator int() const { return fd_; }

private:
    int fd_;
};

TEST_F(HostileServer, ConnectionThatIsNeverAcceptedEndsAtTheConnectTimeout) {
    // A listener that accepts nobody, with its queue already full: the next connection
    // attempt gets no answer at all.
    const Socket listener;
    const Socket filler;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads this as the buffer size and writes back the size it filled.
    socklen_t length = sizeof address;
    // The zeroed address has port 0, so bind picks a free port; getsockname below reads that port
    // back into address.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The filler's connection occupies the queue of a listener that never accepts, so the
    // download's own attempt is the one left unanswered.
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ShortenTimeouts();
    TempDir dir;
    WriteWholeFile(dir / "file", Existing);

    const DownloadOutcome outcome = Download("http://" + server + "/file", dir.Folder(), Guarded);

    // Nothing arrives, so the copy already in the folder must be left exactly as it was.
    ExpectEnding(outcome, {false, File::Untouched, {}}, dir / "file", true);
    // The same wait through the client itself: it is the timeout that ends it.
    using Handle = std::unique_ptr<void, decltype(&InternetCloseHandle)>;
    const Handle internet(InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0),
                          &InternetCloseHandle);
    const Handle connection(InternetConnectA(internet.get(), server.c_str(), 0, nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0),
                            &InternetCloseHandle);
    const Handle request(
        HttpOpenRequestA(connection.get(), "GET", "file", nullptr, nullptr, nullptr, 0, 0),
        &InternetCloseHandle);
    // The send must fail, and the error must be a timeout rather than a refusal or a reset.
    EXPECT_FALSE(HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
}

// An authority, a server certificate it signed and one signed by nobody, all for
// 127.0.0.1, made afresh for the run.
class Certificates {
public:
    // The steps run in order: the authority must exist before it can sign the request made from
    // the signed key. Every key is a P-256 EC key and every certificate is valid for one day.
    Certificates() {
        Run("req -x509 -nodes -days 1 -subj /CN=zelk-test-authority " + NewKey("authority") +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign" +
            " -out " + Pem("authority"));
        // Without this subjectAltName, the certificate signed by the authority would not name
        // 127.0.0.1.
        WriteWholeFile(dir_ / "server.ext", "subjectAltName=IP:127.0.0.1\n");
        Run("req -new -nodes -subj /CN=127.0.0.1 " + NewKey("signed") + " -out " +
            Path("signed.csr"));
        Run("x509 -req -days 1 -set_serial 1 -in " + Path("signed.csr") + " -CA " +
            Pem("authority") + " -CAkey " + Path("authority.key") + " -extfile " +
            Path("server.ext") + " -out " + Pem("signed"));
        Run("req -x509 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 " +
            NewKey("selfsigned") + " -out " + Pem("selfsigned"));
    }

    std::string Pem(const std::string& name) const { return Path(name + ".pem"); }
    std::string KeyOf(const std::string& name) const { return Path(name + ".key"); }

private:
    // All files live in dir_, so the paths stay valid only while this object exists.
    std::string Path(const std::string& file) const { return (dir_ / file).string(); }
    std::string NewKey(const std::string& name) const {
        return "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -keyout " + KeyOf(name);
    }
    // stderr is discarded, and any nonzero exit throws with the full command line.
    static void Run(const std::string& arguments) {
        const std::string command = "openssl " + arguments + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
    }

    TempDir dir_;
};

class HostileTls : public HostileServer {
protected:
    // The certificates are made once for the suite, shared by every HostileTls test, and dropped
    // after the last one.
    static void SetUpTestSuite() { certificates = std::make_unique<Certificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    static std::unique_ptr<Certificates> certificates;
};
std::unique_ptr<Certificates> HostileTls::certificates;

TEST_F(HostileTls, OnlyAServerThatTheClientTrustsGetsTheFile) {
    // trustAuthority chooses whether the authority's certificate is added to the trusted set;
    // copied says whether the download must succeed.
    struct TlsCase {
        const char* name;
        const char* certificate;
        bool trustAuthority;
        bool copied;
    };
    const TlsCase cases[] = {
        {"self-signed", "selfsigned", true, false},
        {"signed by an authority nobody trusts", "signed", false, false},
        {"signed by a trusted authority", "signed", true, true},
    };
    const std::string body = Body(300 * 1024 + 1);
    TempDir served;
    WriteWholeFile(served / "file", body);
    for (const TlsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Trust is set again in every case, before its server starts, so no case inherits the
        // previous case's choice.
        ASSERT_TRUE(TrustExtraCertificates(c.trustAuthority ? certificates->Pem("authority") : ""));
        // Each case gets a fresh server with its own certificate and key, serving the same folder.
        PythonServer server(PythonServer::HttpsServer(certificates->Pem(c.certificate),
                                                      certificates->KeyOf(c.certificate),
                                                      served.Path().string()));
        // A port of zero or less means the server did not start.
        ASSERT_GT(server.Port(), 0);
        TempDir dir;

        const DownloadOutcome outcome = Download(
            "https://127.0.0.1:" + std::to_string(server.Port()) + "/file", dir.Folder(), Guarded);

        // Only the trusted case may leave the whole body; the others must create nothing.
        ExpectEnding(
            outcome,
            c.copied ? Expected{true, File::Complete, body} : Expected{false, File::Untouched, {}},
            dir / "file", false);
    }
}

// A body without a length over TLS ends with the connection: it is whole only when the
// server said so with its close-notify, for a cut connection looks the same otherwise.
TEST_F(HostileTls, ABodyToTheCloseIsWholeOnlyAfterTheCloseNotify) {
    const std::string body = Body(200 * 1024 + 3);
    TempDir served;
    WriteWholeFile(served / "file", body);
    ASSERT_TRUE(TrustExtraCertificates(certificates->Pem("authority")));
    // The true case runs first; each case starts its own server and writes into its own folder.
    for (const bool closeNotify : {true, false}) {
        SCOPED_TRACE(closeNotify ? "close-notify" : "no close-notify");
        PythonServer server(PythonServer::HttpsServer(
            certificates->Pem("signed"), certificates->KeyOf("signed"), served.Path().string()));
        ASSERT_GT(server.Port(), 0);
        TempDir dir;

        // The query differs per case, naming how the server is asked to end the connection.
        const DownloadOutcome outcome =
            Download("https://127.0.0.1:" + std::to_string(server.Port()) + "/file?" +
                         (closeNotify ? "close-notify" : "no-close-notify"),
                     dir.Folder(), Guarded);

        // Without a close-notify, the same bytes are kept only as a partial file, never as
        // complete.
        ExpectEnding(outcome,
                     closeNotify ? Expected{true, File::Complete, body}
                                 : Expected{false, File::Partial, body},
                     dir / "file", false);
    }
}

TEST_F(HostileTls, RedirectFromHttpToTrustedHttpsDownloads) {
    const std::string body = Body(50000);
    TempDir served;
    WriteWholeFile(served / "there", body);
    ASSERT_TRUE(TrustExtraCertificates(certificates->Pem("authority")));
    PythonServer secure(PythonServer::HttpsServer(
        certificates->Pem("signed"), certificates->KeyOf("signed"), served.Path().string()));
    ASSERT_GT(secure.Port(), 0);
    TestServer plain;
    // The plain server answers /file only with a 302 pointing at the secure server's /there, with
    // an empty body.
    plain.Route("/file",
                Answer(302,
                       {"Location: https://127.0.0.1:" + std::to_string(secure.Port()) + "/there",
                        Length("0")},
                       ""));
    TempDir dir;
    WriteWholeFile(dir / "file", Existing);

    const DownloadOutcome outcome = Download(plain.Url("/file"), dir.Folder(), Guarded);

    // The download is saved under the redirect target's name, and the existing file of the first
    // name must stay unchanged.
    ExpectEnding(outcome, {true, File::Complete, body}, dir / "there", false);
    EXPECT_EQ(ReadWholeFile(dir / "file"), Existing);
}

}  // namespace
