#pragma once
// Read-only key = value settings from "resources/defaults.txt". Keys match without regard to
// letter case; every typed lookup reports whether the key was present, and the caller keeps its
// own value when it was not.

#include <map>
#include <string>
#include <string_view>
#include <vector>

class Settings {
public:
    static Settings& instance();

    Settings() = default;
    ~Settings();  // prints the table of keys asked for and not found
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    static void load(std::string path);
    // Reads the file again: values as it says now, missing emptied. Unchanged text over unchanged
    // values is not parsed again.
    bool reload();
    // Parses settings text as the file would hold it (used by reload and by the fuzz target).
    void parse(std::string_view text);

    bool getValue(std::string key, int& out);
    bool getValue(std::string key, char& out);
    bool getValue(std::string key, float& out);
    bool getValue(std::string key, bool& out);
    bool getValue(std::string key, std::string& out);

    void checkForEarlySettingRequest();
    // The exit report as text (what the destructor prints).
    std::string exitReport() const;

    std::string fileName;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> missing;
    bool loadAttempted = false;
    bool fileFound = false;

private:
    const std::string* find(const std::string& key, const char* typeName);

    // The text the last reading parsed and the values it gave (while mParsedValid).
    std::string mParsedText;
    std::map<std::string, std::string> mParsedValues;
    bool mParsedValid = false;
};

// Upper-cases the ASCII letters a..z in place.
void toUpper(std::string& text);
// The non-empty runs of text between characters of delimiters, in order.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters);
