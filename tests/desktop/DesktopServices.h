#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>
#include <optional>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironment.h"

// A desktop of the test's own (desktop_services.py): a private session bus with only the
// services asked for, each recording the calls it gets. Stopped with the object, and by
// itself after a minute at most.
class DesktopServices {
public:
    struct Offer {
        bool notifications = false;
        std::string capabilities = "body,actions";  // what the notification server has
        bool fileManager = false;
        bool portal = false;
        unsigned fileChooser = 0;  // the portal's FileChooser at this version; 0 for none
        // The portal's ProxyResolver, answering as this JSON object says: keys are
        // prefixes of the URI looked up ("scheme://host:port", "scheme://host" for any
        // port, "scheme://" for any host) or "*"; values the lists of proxy URIs to
        // answer. The longest matching key wins, no match answers ["direct://"]. Empty:
        // no resolver. Each lookup is recorded as a "Lookup" call with its "uri".
        std::string proxyResolver{};
    };

    explicit DesktopServices(const Offer& offer);
    ~DesktopServices();

    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    const std::string& Address() const { return address_; }
    // The socket the address names.
    std::string SocketPath() const;

    // The calls of one method that the services got, in order, as the script recorded
    // them.
    QJsonArray Calls(const QString& method);
    // As the notification server does when the user presses a button.
    void PressButton(unsigned id, const std::string& key);
    // The same signal, from a client on the bus that is not the server.
    void PressButtonAsStranger(unsigned id, const std::string& key);
    // As the notification server does when the user dismisses a notification.
    void Close(unsigned id);
    // As the portal does when the user closes its newest file chooser: 0 chose `uris`,
    // 1 cancelled, 2 ended otherwise.
    void AnswerChooser(unsigned response, const QStringList& uris = {});
    // As when the portal's process ends with a dialog open.
    void StopPortal();

private:
    // Calls the script's control interface; the answer's arguments.
    QVariantList Control(const QString& method, const QVariantList& arguments = {});

    std::optional<ChildProcess> process_;
    std::string address_;
    QString control_;  // the test's own connection to the bus
};
