#include "platform/desktop/qt/SessionBus.h"

#include <QByteArray>
#include <QFileInfo>
#include <atomic>

namespace desktop {

namespace {

constexpr int kCallTimeoutMs = 5000;

// A D-Bus address value: bytes other than [-0-9A-Za-z_/.\*] as %XX.
QString AddressValue(const QString& text) {
    QString value;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*') {
            value += QChar(c);
        } else {
            value += QStringLiteral("%%1").arg(c, 2, 16, QChar('0'));
        }
    }
    return value;
}

// The bus that DBUS_SESSION_BUS_ADDRESS names, else the one at $XDG_RUNTIME_DIR/bus, as
// the D-Bus library finds it; empty when the session names none.
QString NamedAddress() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (runtime.isEmpty() || !QFileInfo::exists(socket)) {
        return {};
    }
    return QStringLiteral("unix:path=") + AddressValue(socket);
}

// Each object has a connection of its own: Qt shares connections by name.
QString UniqueName() {
    static std::atomic<unsigned> count{0};
    return QStringLiteral("zelk-desktop-%1").arg(count++);
}

QDBusConnection Connect(const QString& name) {
    const QString address = NamedAddress();
    if (address.isEmpty()) {
        return QDBusConnection(name);  // a connection by a name never used: not connected
    }
    return QDBusConnection::connectToBus(address, name);
}

}  // namespace

bool SessionBus::Named() {
    return !NamedAddress().isEmpty();
}

SessionBus::SessionBus() : name_(UniqueName()), connection_(Connect(name_)) {
}

SessionBus::~SessionBus() {
    // Closes once connection_, the last reference, goes too.
    QDBusConnection::disconnectFromBus(name_);
}

QDBusMessage SessionBus::Call(const QDBusMessage& call) {
    return connection_.call(call, QDBus::Block, kCallTimeoutMs);
}

}  // namespace desktop
