#include "platform/desktop/OpenFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <filesystem>
#include <optional>

#include "platform/base/StartupEnvironment.h"
#include "platform/desktop/qt/SessionBus.h"

namespace desktop {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// The path made absolute, without "." and ".." steps or a closing "/"; none when nothing
// is there.
std::optional<std::filesystem::path> ExistingAbsolute(const std::string& path) {
    std::error_code error;
    if (path.empty()) {
        return std::nullopt;
    }
    std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error || !std::filesystem::exists(absolute, error)) {
        return std::nullopt;
    }
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

// A file: URI naming exactly the path's bytes: all but unreserved characters and "/"
// percent-encoded.
QString FileUri(const std::filesystem::path& absolute) {
    QString uri = QStringLiteral("file://");
    for (const char byte : absolute.native()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += QChar(c);
        } else {
            uri += QStringLiteral("%%1").arg(c, 2, 16, QChar('0')).toUpper();
        }
    }
    return uri;
}

// A portal that does not run already is not started for one file: xdg-open serves there
// without the wait.
bool OpenThroughPortal(SessionBus& bus, const std::filesystem::path& absolute) {
    QDBusConnection& connection = bus.Connection();
    if (!bus.Connected() ||
        !(connection.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) ||
        !connection.interface() || !connection.interface()->isServiceRegistered(kPortal).value()) {
        return false;
    }
    // The portal takes the file itself, not its name, which it might not see as we do.
    const int descriptor = ::open(absolute.c_str(), O_PATH | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const QDBusUnixFileDescriptor file(descriptor);  // holds a duplicate
    ::close(descriptor);

    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortal, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    call << QString() /* no parent window */ << QVariant::fromValue(file) << QVariantMap();
    return bus.Call(call).type() == QDBusMessage::ReplyMessage;
}

bool Open(SessionBus& bus, const std::filesystem::path& absolute) {
    if (OpenThroughPortal(bus, absolute)) {
        return true;
    }
    // Started directly, never through a shell, with the path as its one argument; being
    // absolute, it never reads as an option.
    // It starts the desktop's programs, which make choices of their own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& name : platform::ChosenVariables()) {
        environment.remove(QString::fromStdString(name));
    }
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({QFile::decodeName(absolute.c_str())});
    opener.setProcessEnvironment(environment);
    return opener.startDetached();
}

}  // namespace

bool OpenWithDefaultApplication(const std::string& path) {
    const std::optional<std::filesystem::path> absolute = ExistingAbsolute(path);
    if (!absolute) {
        return false;
    }
    SessionBus bus;
    return Open(bus, *absolute);
}

bool ShowInFolder(const std::string& path) {
    const std::optional<std::filesystem::path> absolute = ExistingAbsolute(path);
    if (!absolute) {
        return false;
    }
    SessionBus bus;
    if (bus.Connected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{FileUri(*absolute)} << QString() /* no start-up id */;
        if (bus.Call(call).type() == QDBusMessage::ReplyMessage) {
            return true;
        }
    }
    return Open(bus, absolute->parent_path());
}

}  // namespace desktop
