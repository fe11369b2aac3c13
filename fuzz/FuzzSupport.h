#pragma once
// Shared by the fuzz targets: a folder set of their own, a quiet logger, and blob checks.
//
// Every target begins each input with fuzzsupport::startInput(). The first call points home,
// configuration and state at a temporary folder of this run (so nothing of the user's is read or
// written), keeps log lines in memory only and sends standard output to /dev/null: the core
// writes lines for every document it reads, and a fuzzer reads thousands a second. Each call
// then empties the in-memory log, so a long run does not grow with it. Crash reports go to
// standard error as before.

#include "foundation/Loggin.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzsupport {

// Home, configuration and state in a temporary folder of this run (under $TMPDIR when set),
// removed at a normal exit; scripts/fuzz removes its $TMPDIR after a crash too.
struct FuzzFolders {
    std::string root;
    FuzzFolders() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zonels-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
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

// The folder set of this run, made on first use (before anything reads those variables).
inline FuzzFolders& folders() {
    static FuzzFolders set;
    return set;
}

inline void startInput() {
    static const bool quiet = [] {
        folders();
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        Loggin::instance().setMemoryOnly(true);
        return true;
    }();
    (void)quiet;
    Loggin::instance().clearSessionLog();
}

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
