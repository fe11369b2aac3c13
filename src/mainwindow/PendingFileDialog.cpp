// TEMPORARY until the shared file dialog arrives from main; removed at that merge.
#include "mainwindow/PendingFileDialog.h"

#include "foundation/Loggin.h"

#include <QStringList>

#include <cstdlib>

namespace Util {
// Answers file prompts from the ZONELS_FILE_ANSWER environment variable without showing a dialog,
// one line per call, returning an empty string once it is unset or used up.
std::string runFileDialog(QWidget*, FileDialogKind, const std::string& title, const std::string&,
                          const std::string& filters, std::string* selectedFilter) {
    Loggin::instance()(LogLevel::Info, "FILE DIALOG: %s\n", title.c_str());
    static std::string lastValue;
    static int taken = 0;
    const char* env = std::getenv("ZONELS_FILE_ANSWER");
    // Filled in before the early returns, so an unanswered call still reports the first filter.
    if (selectedFilter) *selectedFilter = QString::fromStdString(filters).split(";;").value(0).toStdString();
    if (!env) return {};
    // Only a changed value restarts at the first line; lines a and b give a, b, then empty.
    if (lastValue != env) {
        lastValue = env;
        taken = 0;
    }
    const QStringList lines = QString::fromUtf8(env).split('\n');
    if (taken >= lines.size()) return {};
    return lines[taken++].toStdString();
}
}  // namespace Util
