#include "platform/desktop/LauncherEntry.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QVariantMap>

namespace desktop {

namespace {

// Only a bus that the session names is tried: with none, the D-Bus library would
// otherwise try to launch one, which costs a process and a wait for nothing.
bool SessionBusNamed() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

// A name as one element of an object path: letters, digits and "_" only.
QString ObjectPathElement(const QString& name) {
    QString element;
    for (const QChar c : name) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        element += kept ? c : QLatin1Char('_');
    }
    return element.isEmpty() ? QStringLiteral("_") : element;
}

}  // namespace

void LauncherEntry::Show(bool visible, int percent) {
    if (visible == visible_ && (!visible || percent == percent_)) {
        return;
    }
    visible_ = visible;
    percent_ = percent;

    const QString desktopFile = QGuiApplication::desktopFileName();
    if (desktopFile.isEmpty() || !BusReachable()) {
        return;
    }
    // Listeners tell entries apart by the application URI, not by the path, which only
    // has to be the program's own.
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/") + ObjectPathElement(desktopFile),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << QStringLiteral("application://") + desktopFile + QStringLiteral(".desktop")
           << QVariantMap{{QStringLiteral("progress"), percent / 100.0},
                          {QStringLiteral("progress-visible"), visible}};
    QDBusConnection::sessionBus().send(update);
}

bool LauncherEntry::BusReachable() {
    if (!busReachable_) {
        busReachable_ = SessionBusNamed() && QDBusConnection::sessionBus().isConnected();
    }
    return *busReachable_;
}

}  // namespace desktop
