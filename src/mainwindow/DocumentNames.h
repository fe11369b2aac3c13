#pragma once
// The names the document flows compare and show.
#include <QString>

#include <string>

namespace DocumentNames {

// The extension of the file name (after its last '/'), without the dot; empty when it has none.
std::string extensionOf(const std::string& path);
// The window title of a document: its file name without folder and extension.
QString documentTitle(const std::string& path);
// A custom shape (".zsp" or SVG, any case) rather than a document.
bool isShapeFile(const std::string& path);

}  // namespace DocumentNames
