#include "platform/desktop/PortalFolderChooser.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include "platform/desktop/qt/SessionBus.h"

namespace desktop {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// Folders are offered from this version of the interface on; an older portal would
// let the user pick files only.
constexpr uint kFoldersSince = 3;
// The request's last path element. The connection is this object's own, so one token
// is unique for it.
const QString kToken = QStringLiteral("zelk_folder");

uint ChooserVersion(SessionBus& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kChooser << QStringLiteral("version");
    const QDBusMessage reply = bus.Call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return 0;
    }
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toUInt();
}

// Where the portal puts the request it makes for this connection and token, so that
// its answer can be awaited before the call that starts it.
QString RequestPath(SessionBus& bus) {
    QString sender = bus.Connection().baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, kToken);
}

QStringList Uris(const QVariant& value) {
    // Qt hands over an array inside a variant as it came, unless it knows its type.
    if (value.canConvert<QDBusArgument>()) {
        QStringList uris;
        qvariant_cast<QDBusArgument>(value) >> uris;
        return uris;
    }
    return value.toStringList();
}

// A local folder's path from the chooser's answer, else "".
std::string LocalFolder(const QStringList& uris) {
    if (uris.size() != 1) {
        return {};
    }
    const QUrl url(uris.constFirst());
    if (!url.isLocalFile()) {
        return {};
    }
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isDir()) {
        return {};
    }
    return path.toStdString();
}

}  // namespace

// Takes the portal's answer; Qt hands it over on the thread that made this object, and
// only from the owner of the portal's name.
class FolderChooserResponse : public QObject {
    Q_OBJECT

public:
    bool finished = false;
    std::string folder;

public slots:
    void Response(uint response, const QVariantMap& results) {
        constexpr uint kChosen = 0;
        if (response == kChosen) {
            folder = LocalFolder(Uris(results.value(QStringLiteral("uris"))));
        }
        finished = true;
    }
};

struct PortalFolderChooser::Impl {
    void Listen(const QString& path) {
        bus->Connection().connect(kService, path, kRequest, QStringLiteral("Response"), &response,
                                  SLOT(Response(uint, QVariantMap)));
        request = path;
    }
    void StopListening() {
        bus->Connection().disconnect(kService, request, kRequest, QStringLiteral("Response"),
                                     &response, SLOT(Response(uint, QVariantMap)));
        request.clear();
    }

    std::unique_ptr<SessionBus> bus;
    QString request;  // the open request's path, or empty
    FolderChooserResponse response;
    // A portal that goes takes its dialog with it, and no answer comes.
    std::unique_ptr<QDBusServiceWatcher> portalGone;
};

PortalFolderChooser::PortalFolderChooser() : impl_(std::make_unique<Impl>()) {
}

PortalFolderChooser::~PortalFolderChooser() {
    if (impl_->request.isEmpty() || impl_->response.finished) {
        return;
    }
    impl_->bus->Call(QDBusMessage::createMethodCall(kService, impl_->request, kRequest,
                                                    QStringLiteral("Close")));
}

bool PortalFolderChooser::Open(const std::string& title, const std::string& startFolder,
                               const std::string& parentWindow) {
    impl_->bus = std::make_unique<SessionBus>();
    if (!impl_->bus->Connected() || ChooserVersion(*impl_->bus) < kFoldersSince) {
        return false;
    }
    impl_->Listen(RequestPath(*impl_->bus));
    impl_->portalGone = std::make_unique<QDBusServiceWatcher>(
        kService, impl_->bus->Connection(), QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(impl_->portalGone.get(), &QDBusServiceWatcher::serviceUnregistered,
                     &impl_->response, [this] { impl_->response.finished = true; });

    QVariantMap options{{QStringLiteral("handle_token"), kToken},
                        {QStringLiteral("modal"), true},
                        {QStringLiteral("directory"), true}};
    if (!startFolder.empty()) {
        // A path as bytes, ending in NUL; portals that know no start folder skip it.
        options.insert(
            QStringLiteral("current_folder"),
            QByteArray(startFolder.c_str(), static_cast<qsizetype>(startFolder.size() + 1)));
    }
    QDBusMessage open =
        QDBusMessage::createMethodCall(kService, kPath, kChooser, QStringLiteral("OpenFile"));
    open << QString::fromStdString(parentWindow) << QString::fromStdString(title) << options;
    const QDBusMessage reply = impl_->bus->Call(open);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        impl_->StopListening();
        return false;
    }
    // A portal that names the request otherwise answers there.
    const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (!handle.isEmpty() && handle != impl_->request) {
        impl_->StopListening();
        impl_->Listen(handle);
    }
    return true;
}

bool PortalFolderChooser::Finished() const {
    return impl_->response.finished;
}

const std::string& PortalFolderChooser::Folder() const {
    return impl_->response.folder;
}

}  // namespace desktop

#include "PortalFolderChooser.moc"
