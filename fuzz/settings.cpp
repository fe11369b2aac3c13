// Feeds arbitrary bytes to the settings parser and asks for what it found with every type.
#include "foundation/Settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"

namespace {

void askWithEveryType(Settings& settings, const std::string& key) {
    int i = 0;
    char c = 0;
    float f = 0.0f;
    bool b = false;
    std::string s;
    const bool present = settings.getValue(key, i);
    if (settings.getValue(key, c) != present || settings.getValue(key, f) != present ||
        settings.getValue(key, b) != present || settings.getValue(key, s) != present)
        std::abort();
    if (present && s.empty()) std::abort();  // an empty value never counts as present
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Settings settings;
    settings.fileName = "fuzz input";
    settings.loadAttempted = true;
    settings.fileFound = true;
    settings.parse(text);

    std::vector<std::string> keys;
    for (const auto& [key, value] : settings.values) {
        for (char ch : key)
            if (ch >= 'a' && ch <= 'z') std::abort();  // keys are stored upper-cased
        if (keys.size() < 64) keys.push_back(key);
    }
    for (std::string key : keys) {
        askWithEveryType(settings, key);
        for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        askWithEveryType(settings, key);
    }
    // Pieces of the input as keys, most of them missing: exercises the exit report.
    const std::vector<std::string> pieces = tokenize(std::string(text), "=\n");
    for (size_t n = 0; n < pieces.size() && n < 16; ++n) askWithEveryType(settings, pieces[n]);
    std::string upper(text);
    toUpper(upper);
    (void)settings.exitReport();
    settings.missing.clear();  // keep the destructor quiet
    return 0;
}
