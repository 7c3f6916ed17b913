#include "platform/vcl/EventDispatcherChoice.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QtGlobal>

#include "platform/base/StartupEnvironment.h"

namespace vcl {

namespace {

constexpr char NoGlib[] = "QT_NO_GLIB";

// Qt's GTK theme is the one part of Qt that brings GTK into the process, and Qt picks
// it by rules of its own (the desktop's name, older session variables); what it
// loaded is the answer.
bool GtkLoaded() {
    void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!gtk) {
        return false;
    }
    dlclose(gtk);
    return true;
}

}  // namespace

EventDispatcherChoice::EventDispatcherChoice() {
    if (qEnvironmentVariableIsSet(NoGlib)) {
        return;
    }
    if (qputenv(NoGlib, "1")) {
        platform::NoteChosenVariable(NoGlib);
    }
}

void EventDispatcherChoice::Applied() {
    if (GtkLoaded()) {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
}

}  // namespace vcl
