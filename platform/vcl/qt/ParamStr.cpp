#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

#include "platform/vcl/SysUtils.h"

namespace vcl {

// QApplication takes out the options it knows from the argv it is given, and its list of
// arguments is that argv's.
int ParamCount() {
    return std::max(0, static_cast<int>(QCoreApplication::arguments().size()) - 1);
}

std::string ParamStr(int index) {
    const QStringList arguments = QCoreApplication::arguments();
    if (index < 0 || index >= arguments.size()) {
        return {};
    }
    return arguments[index].toStdString();
}

}  // namespace vcl
