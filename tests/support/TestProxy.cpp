/*
 * Starts the Python proxy as a child process and reads its port from the first line it prints. The
 * proxy writes a JSON-lines log into this object's own temporary folder. Log can be called at any
 * time and parses whatever the file holds then.
 */
#include "tests/support/TestProxy.h"

#include <stdlib.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// The PATH the tests started with: a test may empty its own so that the code under test
// finds no programs, but the proxy still runs.
const std::string kStartPath = ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin";

constexpr char kLogName[] = "proxy-log.jsonl";

std::string Text(const QJsonObject& entry, const char* field) {
    return entry.value(QLatin1String(field)).toString().toStdString();
}

}  // namespace

TestProxy::TestProxy(const Options& options) {
    // env restores the PATH the tests started with, so timeout and Python are found even when a
    // test emptied its own. timeout gets ten seconds more than the proxy's own lifetime, so it
    // ends the proxy only if the proxy did not stop by itself.
    std::vector<std::string> command = {"/usr/bin/env",
                                        "PATH=" + kStartPath,
                                        "timeout",
                                        std::to_string(options.lifetime.count() + 10),
                                        ZELK_PYTHON,
                                        "-u",
                                        ZELK_SOURCE_DIR "/tests/support/test_proxy.py",
                                        "--lifetime=" + std::to_string(options.lifetime.count()),
                                        "--log=" + Utf8Path(folder_ / kLogName)};
    if (!options.credentials.empty()) {
        command.push_back("--credentials=" + options.credentials);
    }
    if (options.refuseConnect) {
        command.push_back("--refuse-connect");
    }
    // The port comes from the first line the process prints; if that line does not match the form,
    // sscanf leaves port_ at 0.
    process_.emplace(std::move(command));
    // "Proxying on port 43210"
    std::sscanf(process_->FirstLine().c_str(), "Proxying on port %d", &port_);
}

std::string TestProxy::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<TestProxy::Entry> TestProxy::Log() const {
    std::vector<Entry> entries;
    const QList<QByteArray> lines =
        QByteArray::fromStdString(ReadWholeFile(folder_ / kLogName)).split('\n');
    for (const QByteArray& line : lines) {
        // Each line is one JSON object. A line that does not parse as an object gives an empty one
        // and is skipped, like the empty piece after the last newline.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty()) {
            continue;  // the empty end after the last line
        }
        Entry entry;
        entry.method = Text(object, "method");
        entry.target = Text(object, "target");
        entry.host = Text(object, "host");
        entry.authorized = object.value(QLatin1String("authorized")).toBool();
        const QJsonValue authorization = object.value(QLatin1String("proxy_authorization"));
        // A field that is absent or not a string leaves proxyAuthorization empty.
        if (authorization.isString()) {
            entry.proxyAuthorization = authorization.toString().toStdString();
        }
        entry.status = object.value(QLatin1String("status")).toInt();
        entries.push_back(std::move(entry));
    }
    return entries;
}
