#include "platform/wininet/curl/DesktopProxy.h"

#include <proxy.h>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/base/StopToken.h"
#include "platform/desktop/qt/SessionBus.h"

namespace {

constexpr int LookupTimeoutMs = 5000;

std::vector<std::string> AskPortal(const std::string& url) {
    if (!desktop::SessionBus::Named()) {
        return {};
    }
    desktop::SessionBus bus;
    if (!bus.Connected()) {
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.ProxyResolver"), QStringLiteral("Lookup"));
    call << QString::fromStdString(url);
    // Asked without blocking, so that a stop does not wait for a portal that thinks long.
    QDBusPendingCall pending = bus.Connection().asyncCall(call, LookupTimeoutMs);
    for (auto wait = std::chrono::milliseconds(1); !pending.isFinished();
         wait = std::min(2 * wait, std::chrono::milliseconds(20))) {
        if (!platform::WaitUnlessStopped(wait)) {
            return {};
        }
    }
    const QDBusMessage reply = pending.reply();
    // No portal, or one without a resolver: the next source answers.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return {};
    }
    std::vector<std::string> proxies;
    for (const QString& proxy : reply.arguments().front().toStringList()) {
        proxies.push_back(proxy.toStdString());
    }
    return proxies;
}

struct FactoryDeleter {
    void operator()(pxProxyFactory* factory) const { px_proxy_factory_free(factory); }
};

std::vector<std::string> AskLibproxy(const std::string& url) {
    // A factory of its own for each question: it is cheap, and keeps no thread or file
    // open between downloads.
    const std::unique_ptr<pxProxyFactory, FactoryDeleter> factory(px_proxy_factory_new());
    if (!factory) {
        return {};
    }
    char** answers = px_proxy_factory_get_proxies(factory.get(), url.c_str());
    std::vector<std::string> proxies;
    for (char** answer = answers; answer && *answer; ++answer) {
        proxies.emplace_back(*answer);
    }
    if (answers) {
        px_proxy_factory_free_proxies(answers);
    }
    return proxies;
}

}  // namespace

std::vector<std::string> AskDesktopForProxies(const std::string& url) {
    std::vector<std::string> proxies = AskPortal(url);
    if (proxies.empty()) {
        proxies = AskLibproxy(url);
    }
    return proxies;
}
