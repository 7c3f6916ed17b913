#include "platform/vcl/EventDispatcherChoice.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

namespace vcl {

namespace {

constexpr char NoGlib[] = "QT_NO_GLIB";

// Where the user names no theme, Qt picks its GTK theme on GTK-based desktops, by
// rules of its own; any machine that has the theme is taken to use it.
bool GtkThemeInUse() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME")) {
        return qgetenv("QT_QPA_PLATFORMTHEME").toLower().contains("gtk");
    }
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platformthemes/libqgtk3.so"));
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
