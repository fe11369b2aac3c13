#pragma once
// Shared by the fuzz targets that run the document core.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzzsupport {

// Home, configuration and state in a temporary folder of this run, removed at exit.
struct FuzzFolders {
    std::string root;
    FuzzFolders() {
        char pattern[] = "/tmp/zonels-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root = pattern;
        const char* vars[3][2] = {{"HOME", "/home"}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_STATE_HOME", "/state"}};
        for (const auto& v : vars) {
            std::filesystem::create_directories(root + v[1]);
            setenv(v[0], (root + v[1]).c_str(), 1);
        }
    }
    ~FuzzFolders() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

inline bool inRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Hands the bytes to a display mode as its state blob (an exactly sized copy, so that reads past
// the end are caught) and checks the framing: a refused blob leaves the position alone, an
// accepted one never reads past the end, and no blob shorter than `needed` bytes is accepted.
// Returns whether the mode took the blob.
template <class Mode>
bool loadBlobChecked(Mode& mode, const uint8_t* data, size_t size, size_t needed) {
    std::vector<char> bytes(data, data + size);
    int position = -7;
    const bool loaded = mode.loadData(bytes.empty() ? nullptr : bytes.data(), position, static_cast<int>(size));
    if (loaded && (position < 0 || static_cast<size_t>(position) > size)) std::abort();
    if (!loaded && position != -7) std::abort();
    if (loaded && size < needed) std::abort();
    return loaded;
}

}  // namespace fuzzsupport
