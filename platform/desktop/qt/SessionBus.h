#pragma once

// For the platform rooms that speak Qt: desktop/, and the Internet client asking the
// desktop for its proxies.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace desktop {

// A connection of its own to the session bus, closed with the object. The bus is read
// from the session's variables when the object is made, so a test can name one of its
// own. Only a bus that the session names is tried: with none, the D-Bus library would
// otherwise try to launch one, which costs a process and a wait for nothing.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();

    // Whether the session names a bus at all; asking costs no thread of the D-Bus library.
    static bool Named();

    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool Connected() const { return connection_.isConnected(); }
    QDBusConnection& Connection() { return connection_; }

    // Sends a method call and waits for its answer, a few seconds at most: a desktop
    // service that D-Bus starts for the call answers well within that.
    QDBusMessage Call(const QDBusMessage& call);

private:
    QString name_;
    QDBusConnection connection_;
};

}  // namespace desktop
