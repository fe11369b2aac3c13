#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Util {

std::string resourcesDirectory();
std::string getDefaultSaveDir();
std::string getDirectoryForFile(std::string path);
std::string getFileSansDirectory(std::string path);
std::string getFileExtension(std::string path);
std::string changeExtension(std::string path, std::string extension);
std::string relativePathForFile(std::string file, std::string directory);
std::vector<std::string> listDir(std::string directory);
bool fileExists(std::string path);
// Writes the text whole through a save file, or leaves the file at the path as it was; false when
// nothing was written.
bool writeWholeFile(const std::string& path, const std::string& text);
int64_t getFileModTime(std::string path);
bool weCanUseFile(std::string path);
std::string imageFiles();

}  // namespace Util
