#include "platform/vcl/FileCtrl.h"

#include <QFileDialog>

#include "platform/vcl/Forms.h"
#include "platform/vcl/KnownFolders.h"
#include "platform/vcl/QtConvert.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TWidget.h"

namespace vcl {

bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory) {
    std::string start = Root;
    if (start.empty()) {
        start = DirectoryExists(DesktopFolder()) ? DesktopFolder() : HomeFolder();
    }
    QWidget* owner =
        Application && Application->MainForm() ? WidgetOf(*Application->MainForm()) : nullptr;
    // The desktop's own dialog where the platform has one that runs on the program's
    // loop; Qt's otherwise.
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, ToQString(Caption), ToQString(start), QFileDialog::ShowDirsOnly);
    Directory = FromQString(chosen);
    return !Directory.empty();
}

}  // namespace vcl
