/*
 * Starts desktop_services.py as a child process with the flags the Offer asks for, then reads the
 * bus address it prints once the services are up. It then opens its own Qt D-Bus connection to
 * that bus, under a name unique to the object. Every other method goes through Control, a blocking
 * call to the script's control interface on that connection. The destructor closes the connection.
 */
#include "tests/desktop/DesktopServices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>
#include <vector>

namespace {

// The PATH the tests started with: a test may change its own to choose the programs the
// code under test finds, but the services always run on the machine's.
const std::string kStartPath = ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin";

}  // namespace

DesktopServices::DesktopServices(const Offer& offer) {
    // env sets PATH back to the one the tests started with, so the script runs on the machine's
    // programs. timeout ends it after 60 seconds if the object never stops it. Python's -u leaves
    // output unbuffered, so the address line arrives as soon as it is printed.
    std::vector<std::string> command = {"/usr/bin/env",
                                        "PATH=" + kStartPath,
                                        "timeout",
                                        "60",
                                        ZELK_PYTHON,
                                        "-u",
                                        ZELK_SOURCE_DIR "/tests/desktop/desktop_services.py",
                                        "--capabilities=" + offer.capabilities};
    if (offer.notifications) {
        command.push_back("--notifications");
    }
    if (offer.fileManager) {
        command.push_back("--file-manager");
    }
    if (offer.portal) {
        command.push_back("--portal");
    }
    // A fileChooser of 0 passes no flag, so the portal offers no FileChooser.
    if (offer.fileChooser > 0) {
        command.push_back("--file-chooser=" + std::to_string(offer.fileChooser));
    }
    if (!offer.proxyResolver.empty()) {
        command.push_back("--proxy-resolver=" + offer.proxyResolver);
    }
    process_.emplace(std::move(command));
    // The script prints the bus's address once every service is there.
    address_ = process_->FirstLine();
    // On failure control_ stays empty, so the destructor has no connection to close.
    if (address_.empty()) {
        ADD_FAILURE() << "the desktop services did not start";
        return;
    }
    // Qt names connections per process, so each object needs its own name: the first is
    // desktop-test-control-0, the second desktop-test-control-1.
    static int count = 0;
    control_ = QStringLiteral("desktop-test-control-%1").arg(count++);
    QDBusConnection::connectToBus(QString::fromStdString(address_), control_);
}

DesktopServices::~DesktopServices() {
    if (!control_.isEmpty()) {
        QDBusConnection::disconnectFromBus(control_);
    }
}

std::string DesktopServices::SocketPath() const {
    // unix:path=/tmp/zelk-bus-.../bus,guid=...
    const std::string prefix = "unix:path=";
    const std::size_t end = address_.find(',');
    // For "unix:path=/tmp/b/bus,guid=x" this gives "/tmp/b/bus". With no comma, end is npos and
    // substr runs to the end of the string. Any address that does not start with the prefix gives
    // "".
    return address_.rfind(prefix, 0) == 0 ? address_.substr(prefix.size(), end - prefix.size())
                                          : std::string();
}

QVariantList DesktopServices::Control(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.zelk.TestDesktop"), QStringLiteral("/org/zelk/TestDesktop"),
        QStringLiteral("org.zelk.TestDesktop"), method);
    call.setArguments(arguments);
    // Blocks for at most 10000 ms. An error reply adds a test failure, but its arguments are still
    // returned.
    const QDBusMessage reply = QDBusConnection(control_).call(call, QDBus::Block, 10000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments();
}

QJsonArray DesktopServices::Calls(const QString& method) {
    const QVariantList reply = Control(QStringLiteral("Calls"));
    QJsonArray calls;
    if (reply.isEmpty()) {
        return calls;
    }
    // The script sends every recorded call as JSON array text in the reply's first argument; only
    // those whose "method" matches are kept, in order.
    const QJsonArray all = QJsonDocument::fromJson(reply.constFirst().toString().toUtf8()).array();
    for (const QJsonValue& call : all) {
        if (call.toObject().value(QStringLiteral("method")).toString() == method) {
            calls.append(call);
        }
    }
    return calls;
}

void DesktopServices::PressButton(unsigned id, const std::string& key) {
    Control(QStringLiteral("PressButton"), {id, QString::fromStdString(key)});
}

void DesktopServices::PressButtonAsStranger(unsigned id, const std::string& key) {
    Control(QStringLiteral("PressButtonAsStranger"), {id, QString::fromStdString(key)});
}

void DesktopServices::Close(unsigned id) {
    Control(QStringLiteral("Close"), {id});
}

void DesktopServices::AnswerChooser(unsigned response, const QStringList& uris) {
    Control(QStringLiteral("AnswerChooser"), {response, uris});
}

void DesktopServices::StopPortal() {
    Control(QStringLiteral("StopPortal"));
}
