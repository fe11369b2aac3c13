/*
 * Declares the string helpers; the reference parameters are changed in place, and the printf
 * attribute lets the compiler check format arguments.
 */
#pragma once
#include <string>

namespace Util {

std::string stringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void toLower(std::string& text);
bool CICompare(std::string a, std::string b);
size_t CIFind(std::string text, std::string what);
bool replaceInString(std::string& text, std::string from, std::string to, bool all);
std::string convertShortcut(std::string shortcut);

}  // namespace Util
