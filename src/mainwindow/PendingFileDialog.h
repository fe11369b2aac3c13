#pragma once
// TEMPORARY until the shared file dialog arrives from main; removed at that merge.
#include <string>
class QWidget;
namespace Util {
enum class FileDialogKind { Open, Save };
std::string runFileDialog(QWidget* parent, FileDialogKind kind, const std::string& title, const std::string& startPath,
                          const std::string& filters, std::string* selectedFilter = nullptr);
}  // namespace Util
