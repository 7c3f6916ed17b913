#include "platform/desktop/Notifier.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <map>

#include "platform/base/HandlerGuard.h"
#include "platform/desktop/qt/SessionBus.h"

namespace desktop {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The names of the program's installed icon and desktop entry, and the entry's Name.
const QString kProgram = QStringLiteral("zelk-downloader");
const QString kProgramName = QStringLiteral("Zelk HTTP Downloader");

QDBusMessage NotificationsCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

QStringList Capabilities(SessionBus& bus) {
    const QDBusMessage reply = bus.Call(NotificationsCall(QStringLiteral("GetCapabilities")));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().constFirst().toStringList()
               : QStringList();
}

}  // namespace

// The notifications on screen whose buttons the notifier answers, by the server's id,
// until the server closes them. Qt hands the server's signals to this object on the
// thread that made it, and only those that the owner of the service's name sends.
class OpenNotifications : public QObject {
    Q_OBJECT

public:
    std::map<uint, Notification> byId;

public slots:
    void ActionInvoked(uint id, const QString& key) {
        const auto found = byId.find(id);
        if (found == byId.end() || !found->second.OnAction) {
            return;
        }
        // A handler may show notifications or even end the notifier: it runs from a copy,
        // and nothing here is touched after it.
        const auto handler = found->second.OnAction;
        const std::string pressed = key.toStdString();
        platform::Guarded([&] { handler(pressed); });
    }

    void NotificationClosed(uint id, uint /*reason*/) { byId.erase(id); }
};

struct Notifier::Impl {
    bool Connected();

    std::unique_ptr<SessionBus> bus;  // from the first notification on
    OpenNotifications open;           // declared after bus: it leaves the connection first
};

bool Notifier::Impl::Connected() {
    if (bus && bus->Connected()) {
        return true;
    }
    // Ids of a connection that dropped name nothing on a new one.
    open.byId.clear();
    bus = std::make_unique<SessionBus>();
    if (!bus->Connected()) {
        return false;
    }
    QDBusConnection& connection = bus->Connection();
    connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), &open,
                       SLOT(ActionInvoked(uint, QString)));
    connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), &open,
                       SLOT(NotificationClosed(uint, uint)));
    return true;
}

Notifier::Notifier() : impl_(std::make_unique<Impl>()) {
}

Notifier::~Notifier() {
    if (!impl_->bus || !impl_->bus->Connected()) {
        return;
    }
    for (const auto& [id, notification] : impl_->open.byId) {
        QDBusMessage close = NotificationsCall(QStringLiteral("CloseNotification"));
        close << id;
        impl_->bus->Call(close);
    }
}

bool Notifier::Show(Notification notification) {
    if (!impl_->Connected()) {
        return false;
    }
    SessionBus& bus = *impl_->bus;

    const QStringList capabilities = Capabilities(bus);
    QStringList actions;
    if (!notification.Actions().empty() && capabilities.contains(QStringLiteral("actions"))) {
        for (const NotificationAction& action : notification.Actions()) {
            actions << QString::fromStdString(action.key) << QString::fromStdString(action.label);
        }
    }
    // A server that draws markup would take a file name's "<" and "&" for its own.
    QString body = QString::fromStdString(notification.Body());
    if (capabilities.contains(QStringLiteral("body-markup"))) {
        body = body.toHtmlEscaped();
    }
    QDBusMessage notify = NotificationsCall(QStringLiteral("Notify"));
    notify << kProgramName << uint{0} /* replaces none */ << kProgram
           << QString::fromStdString(notification.Summary()) << body << actions
           << QVariantMap{{QStringLiteral("desktop-entry"), kProgram}}
           << int{-1} /* the server's own timeout */;
    const QDBusMessage reply = bus.Call(notify);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return false;
    }
    // Signals are handed over by the event loop, so none for this id has been missed.
    if (!actions.isEmpty()) {
        impl_->open.byId.insert_or_assign(reply.arguments().constFirst().toUInt(),
                                          std::move(notification));
    }
    return true;
}

}  // namespace desktop

#include "Notifier.moc"
