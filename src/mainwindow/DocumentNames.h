#pragma once
// The names the document and export flows complete, compare and show.
#include <QString>

#include <string>

namespace DocumentNames {

// A Save As answer as the document's path: ".znl" appended unless the name already ends in
// ".znl" (any case). An empty answer stays empty.
std::string withDocumentSuffix(const std::string& path);
// The extension a file-dialog filter offers, e.g. "png" for "PNG Image (*.png)"; empty when it
// names none (or only "*").
std::string filterExtension(const std::string& filter);
// The path with "." + extension appended when its file name has no extension of its own (only
// the extension when the name ends in a dot).
std::string withExtension(const std::string& path, const std::string& extension);
// The extension of the file name (after its last '/'), without the dot; empty when it has none.
std::string extensionOf(const std::string& path);
// The window title of a document: its file name without folder and extension.
QString documentTitle(const std::string& path);
// A custom shape (".zsp" or SVG, any case) rather than a document.
bool isShapeFile(const std::string& path);

}  // namespace DocumentNames
