/*
 * Turns a text of key = value lines into a map under upper-cased keys and answers typed lookups
 * from it. load() has to come before the first getValue(), because find() aborts the process when
 * no reading was attempted. The getValue() overloads share find(), which notes absent keys in
 * missing; exitReport() makes a table of them, printed when the object is destroyed. reload()
 * parses again only when the text or the values differ from the last reading.
 */
#include "foundation/Settings.h"

#include "foundation/Profiler.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

constexpr std::string_view kLineLeading = " \t\n";
constexpr std::string_view kLineTrailing = " \t\n\r";
constexpr std::string_view kBlanks = " \t\n\r";

std::string_view trimmed(std::string_view text, std::string_view leading, std::string_view trailing) {
    size_t begin = text.find_first_not_of(leading);
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(trailing);
    // The two sets may differ: in " \r" the '\r' at index 1 is a beginning for kLineLeading, yet
    // kLineTrailing covers the whole text, so there is no end.
    if (end == std::string_view::npos || end < begin) return {};
    return text.substr(begin, end - begin + 1);
}

// The next non-empty run of characters other than '=' at or after `pos`; empty when none is left.
std::string_view nextRun(std::string_view line, size_t& pos) {
    size_t begin = line.find_first_not_of('=', pos);
    if (begin == std::string_view::npos) {
        pos = line.size();
        return {};
    }
    size_t end = line.find('=', begin);
    if (end == std::string_view::npos) end = line.size();
    pos = end;
    return line.substr(begin, end - begin);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The measuring pass uses up its argument list, so it works on a copy and the writing pass
    // gets the original.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        // vsnprintf also writes a closing NUL; room for it is added here and cut off again below.
        // A negative length, its sign of failure, leaves the result empty.
        out.resize(size_t(length) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(size_t(length));
    }
    va_end(args);
    return out;
}

// Reads the leading integer as "%i" does (sign, then decimal, "0x" hexadecimal or "0" octal),
// clamped to the range of int. False when the text does not begin with a number.
bool parseInteger(const std::string& text, long long& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // Base 0 picks the notation from the prefix: "0x1F" gives 31, "010" gives 8, and "3.7" stops
    // at the point and gives 3.
    long long value = std::strtoll(begin, &end, 0);
    if (end == begin) return false;
    out = value;  // on overflow strtoll already answers LLONG_MAX or LLONG_MIN
    return true;
}

int clampToInt(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// Reads the leading decimal number as "%f" does, independent of the process locale. Numbers
// beyond the range of float are clamped to it; "nan" is not taken as a number.
bool parseFloat(const std::string& text, float& out) {
    // Created once and kept for the whole process. Under a locale with a decimal comma, plain
    // strtod would read "1.5" as 1; it serves only when newlocale fails.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    const char* begin = text.c_str();
    char* end = nullptr;
    double value = cLocale ? strtod_l(begin, &end, cLocale) : std::strtod(begin, &end);
    if (end == begin || std::isnan(value)) return false;
    // Converting a double outside float's range is undefined, so the limit comes before the cast.
    // "inf" and "1e400" both end as FLT_MAX.
    if (value > FLT_MAX) value = FLT_MAX;
    if (value < -FLT_MAX) value = -FLT_MAX;
    out = float(value);
    return true;
}

}  // namespace

void toUpper(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
}

// Neighbouring delimiters yield no empty pieces: "a,,b" split at "," gives "a" and "b". With no
// delimiters the whole text is one run.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> runs;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t begin = text.find_first_not_of(delimiters, pos);
        if (begin == std::string::npos) break;
        size_t end = text.find_first_of(delimiters, begin);
        if (end == std::string::npos) end = text.size();
        runs.emplace_back(text, begin, end - begin);
        pos = end;
    }
    return runs;
}

Settings& Settings::instance() {
    // Built on first use and destroyed at normal program exit, which is when the report is
    // printed; std::abort() skips that.
    static Settings settings;
    return settings;
}

Settings::~Settings() {
    std::string report = exitReport();
    if (!report.empty()) {
        std::fputs(report.c_str(), stdout);
        std::fflush(stdout);
    }
}

void Settings::load(std::string path) {
    Settings& settings = instance();
    settings.fileName = std::move(path);
    settings.reload();
}

bool Settings::reload() {
    ScopedBlock block("reload");
    // Set before the file is opened, so that after a failed reading lookups merely miss instead of
    // aborting.
    loadAttempted = true;
    missing.clear();

    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    std::string text;
    bool readable = file != nullptr;
    if (file) {
        char buffer[16384];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
        // fread returns 0 at the end of the file as well as on an error; ferror tells the two
        // apart.
        readable = !std::ferror(file);  // a folder opens but cannot be read
        std::fclose(file);
    }
    if (!readable) {
        values.clear();
        // Forgetting the last reading makes the next successful one parse afresh, even if the file
        // comes back with the same text.
        mParsedValid = false;
        std::printf("Unable to find settings file %s\n", fileName.c_str());
        fileFound = false;
        return false;
    }
    fileFound = true;
    // The same text gives the same values. (Core reads the file for every new document.)
    if (mParsedValid && text == mParsedText && values == mParsedValues) return true;
    // values is public and may have been altered since the last parse. It must be emptied first
    // because parse() does not overwrite a key that is already there.
    values.clear();
    parse(text);
    mParsedText = std::move(text);
    mParsedValues = values;
    mParsedValid = true;
    return true;
}

void Settings::parse(std::string_view text) {
    size_t lineStart = 0;
    // Using <= lets lineStart equal the size, where substr gives an empty line that is skipped.
    // For "a=b" lineEnd is 3 and lineStart becomes 4, which ends the loop.
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view line = trimmed(text.substr(lineStart, lineEnd - lineStart), kLineLeading, kLineTrailing);
        lineStart = lineEnd + 1;

        if (line.empty()) continue;
        unsigned char first = static_cast<unsigned char>(line[0]);
        // A key has to begin in the range 'A' to 'z', which also takes in '_' and '['. Lines that
        // start with a digit or a non-ASCII byte are passed over like comments.
        if (first == '/' || first == '#' || first < 'A' || first > 'z') continue;

        size_t pos = 0;
        std::string_view keyRun = nextRun(line, pos);
        // Just the first two runs count, so "PATH=a=b" stores "a" and "key==v" stores "v".
        std::string_view valueRun = nextRun(line, pos);
        if (keyRun.empty() || valueRun.empty()) continue;

        std::string key(trimmed(keyRun, kBlanks, kBlanks));
        std::string_view value = trimmed(valueRun, kBlanks, kBlanks);
        // A value of blanks only ("key= =x") is as good as none: the key stays missing.
        if (key.empty() || value.empty()) continue;
        toUpper(key);
        // The first entry of a key wins: after "size=1" a later "SIZE=2" changes nothing.
        values.try_emplace(std::move(key), value);
    }
}

void Settings::checkForEarlySettingRequest() {
    if (loadAttempted) return;
    std::fputs("\n\n********Internal Error********\n"
               "Requested a setting before we even tried to load a file.\n"
               "Please contact the support for this software.\n"
               "******************************\n",
               stdout);
    // abort() need not flush stdio buffers, so the message could be lost without this.
    std::fflush(stdout);
    // A programming error: stop in every build rather than run on without settings.
    std::abort();
}

const std::string* Settings::find(const std::string& key, const char* typeName) {
    checkForEarlySettingRequest();
    std::string upper = key;
    toUpper(upper);
    auto it = values.find(upper);
    if (it != values.end()) return &it->second;
    // The key is noted as the caller spelled it, so two spellings of one absent key make two rows.
    // The type is that of the latest request.
    missing[key] = typeName;
    return nullptr;
}

// True means that the key is present, not that its text was a number: for "abc" the result is true
// and out keeps the caller's value. The float and bool forms behave likewise.
bool Settings::getValue(std::string key, int& out) {
    const std::string* value = find(key, "Integer Value");
    if (!value) return false;
    long long number = 0;
    if (parseInteger(*value, number)) out = clampToInt(number);
    return true;
}

bool Settings::getValue(std::string key, char& out) {
    const std::string* value = find(key, "Single Character");
    if (!value) return false;
    if (!value->empty()) out = (*value)[0];
    return true;
}

bool Settings::getValue(std::string key, float& out) {
    const std::string* value = find(key, "Decimal Value");
    if (!value) return false;
    float number = 0.0f;
    if (parseFloat(*value, number)) out = number;
    return true;
}

bool Settings::getValue(std::string key, bool& out) {
    const std::string* value = find(key, "Boolean (true or false)");
    if (!value) return false;
    std::string upper = *value;
    toUpper(upper);
    if (upper == "FALSE" || upper == "NO") {
        out = false;
    } else if (upper == "TRUE" || upper == "YES") {
        out = true;
    } else {
        long long number = 0;
        // Other text counts by its number: "2" is true, "0x0" is false, and "on" leaves out as it
        // was.
        if (parseInteger(upper, number)) out = number != 0;
    }
    return true;
}

bool Settings::getValue(std::string key, std::string& out) {
    const std::string* value = find(key, "Text String");
    if (!value) return false;
    out = *value;
    return true;
}

std::string Settings::exitReport() const {
    std::string report;
    if (!missing.empty()) {
        report += "\n--------Settings Summary--------\n";
        report += "The following settings were requested by the program, but\n";
        report += format("were not found in the file %s:\n\n", fileName.c_str());
        report += " ___________________________________.____________________________ \n";
        report += "|               Name                |        Data Type           |\n";
        report += "|___________________________________|____________________________|\n";
        // Names are padded to 35 characters but not cut, so a longer one pushes its row wider than
        // the frame.
        for (const auto& [key, typeName] : missing) report += format("|%-35s|     %-23s|\n", key.c_str(), typeName.c_str());
        report += "|___________________________________|____________________________|\n";
        report += "\n";
    }
    // Without an attempted reading there is no file name to complain about, so both flags are
    // needed.
    if (loadAttempted && !fileFound) {
        report += format("Warning!  The settings file\n \"%s\" \nwasn't found. ", fileName.c_str());
        report += " Please make sure it exists.\n";
    }
    return report;
}
