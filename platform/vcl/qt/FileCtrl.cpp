#include "platform/vcl/FileCtrl.h"

#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <optional>

#include "platform/desktop/KnownFolders.h"
#include "platform/desktop/PortalFolderChooser.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/QtConvert.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

namespace {

// While the folder browser is open, the window it belongs to takes no input, as a
// window whose dialog is open: no clicks, keys or drops. It still repaints, shows the
// transfer's reports and closes, which a modal dialog of Qt's would not let it do.
class OwnerInputBlock : public QObject {
public:
    explicit OwnerInputBlock(QWidget* owner) : owner_(owner) {
        if (owner_) {
            qApp->installEventFilter(this);
        }
    }
    ~OwnerInputBlock() override {
        if (owner_) {
            qApp->removeEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == owner_ && IsInput(event->type());
    }

private:
    static bool IsInput(QEvent::Type type) {
        switch (type) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }

    QWidget* owner_;
};

// Runs the application's loop until `done`, so that the window goes on with its
// messages meanwhile; the end of the program ends the wait too.
template <typename Done>
void WaitUntil(const Done& done) {
    while (!done() && !Application->Terminated()) {
        Application->HandleMessage();
    }
}

// The owner as the desktop portal names a window: only X11 windows can be named so
// without asking the compositor first.
std::string PortalParent(QWidget* owner) {
    if (!owner || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return {};
    }
    return "x11:" + QString::number(owner->winId(), 16).toStdString();
}

// The portal's dialog; nothing when no portal offers one.
std::optional<std::string> ChooseThroughPortal(const std::string& caption, const std::string& start,
                                               QWidget* owner) {
    desktop::PortalFolderChooser chooser;
    if (!chooser.Open(caption, start, PortalParent(owner))) {
        return std::nullopt;
    }
    WaitUntil([&] { return chooser.Finished(); });
    return chooser.Folder();
}

// Qt's dialog: the platform's own where Qt has one (GTK's under Qt's GTK theme), else
// Qt's. Shown without Qt's modality, which would hold back the owner's close.
std::string ChooseThroughQt(const std::string& caption, const std::string& start, QWidget* owner) {
    QFileDialog dialog(owner, ToQString(caption), ToQString(start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
    dialog.show();
    WaitUntil([&] { return finished; });
    if (!finished || dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return FromQString(dialog.selectedFiles().constFirst());
}

}  // namespace

bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory) {
    Directory.clear();
    if (!Application) {
        return false;
    }
    std::string start = Root;
    if (start.empty()) {
        start = DirectoryExists(desktop::DesktopFolder()) ? desktop::DesktopFolder()
                                                          : desktop::HomeFolder();
    }
    QWidget* owner = Application->MainForm() ? WidgetOf(*Application->MainForm()) : nullptr;
    const OwnerInputBlock block(owner);
    std::optional<std::string> chosen = ChooseThroughPortal(Caption, start, owner);
    if (!chosen) {
        chosen = ChooseThroughQt(Caption, start, owner);
    }
    Directory = *chosen;
    return !Directory.empty();
}

}  // namespace vcl
