#include "platform/vcl/EventDispatcherChoice.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

namespace vcl {

namespace {

constexpr char NoGlib[] = "QT_NO_GLIB";

// The desktops for which Qt picks its GTK theme when the user names none.
bool OnGtkDesktop() {
    const QByteArray desktops = qgetenv("XDG_CURRENT_DESKTOP").toLower();
    for (const QByteArray& desktop : desktops.split(':')) {
        if (desktop == "gnome" || desktop == "unity" || desktop == "x-cinnamon" ||
            desktop == "mate" || desktop == "xfce" || desktop == "lxde") {
            return true;
        }
    }
    return false;
}

bool GtkThemeInUse() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME")) {
        return qgetenv("QT_QPA_PLATFORMTHEME").toLower().contains("gtk");
    }
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platformthemes/libqgtk3.so");
    return OnGtkDesktop() && QFileInfo::exists(plugin);
}

}  // namespace

EventDispatcherChoice::EventDispatcherChoice() {
    if (qEnvironmentVariableIsSet(NoGlib) || GtkThemeInUse()) {
        return;
    }
    chosen_ = qputenv(NoGlib, "1");
}

void EventDispatcherChoice::Applied() {
    if (chosen_) {
        qunsetenv(NoGlib);
        chosen_ = false;
    }
}

}  // namespace vcl
