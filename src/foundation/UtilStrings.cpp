/*
 * Small text helpers on std::string: printf-style formatting, ASCII case handling and replacement.
 * The comparing and finding functions take their arguments by value, so the caller's strings keep
 * their case.
 */
#include "foundation/UtilStrings.h"

#include "foundation/Settings.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Util {

std::string stringWithFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This measuring pass uses up the copied argument list, which leaves args fresh for the pass
    // that writes.
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        std::vector<char> buffer(size_t(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        out.assign(buffer.data(), size_t(needed));
    }
    va_end(args);
    return out;
}

void toLower(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

bool CICompare(std::string a, std::string b) {
    if (a.size() != b.size()) return false;
    toUpper(a);
    toUpper(b);
    return a == b;
}

size_t CIFind(std::string text, std::string what) {
    toUpper(text);
    toUpper(what);
    return text.find(what);
}

bool replaceInString(std::string& text, std::string from, std::string to, bool all) {
    // An empty pattern matches at every position, so the loop below would not end.
    if (from.empty()) return false;
    bool replaced = false;
    size_t pos = text.find(from);
    while (pos != std::string::npos) {
        text = text.substr(0, pos) + to + text.substr(pos + from.size());
        replaced = true;
        if (!all) break;
        // The search resumes behind the inserted text: replacing "a" with "aa" in "a" goes on at 2
        // and stops.
        pos = text.find(from, pos + to.size());
    }
    return replaced;
}

// Shortcuts are shown as Qt writes them on this desktop: Ctrl stays Ctrl.
std::string convertShortcut(std::string shortcut) { return shortcut; }

}  // namespace Util
