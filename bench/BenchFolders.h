#pragma once
// A benchmark run's own temporary folder: home, configuration and log live there, so that a run
// leaves the user's files alone, and it is removed when the program ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// Home, configuration and state in a temporary folder, so that a run leaves the user's log and
// preferences alone, plus a folder for the files a benchmark writes. Set before anything asks
// for a folder; the whole folder is removed when the program ends.
class IsolatedFolders {
public:
    // answer: what the program's questions are answered with ("no" or "yes").
    explicit IsolatedFolders(const char* answer = "no") {
        char pattern[] = "/tmp/zonels-bench-XXXXXX";
        const char* root = mkdtemp(pattern);
        if (!root) return;
        mRoot = root;
        setenv("HOME", mRoot.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (mRoot + "/state").c_str(), 1);
        setenv("ZONELS_AUTO_ANSWER", answer, 1);
    }
    ~IsolatedFolders() {
        if (mRoot.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    IsolatedFolders(const IsolatedFolders&) = delete;
    IsolatedFolders& operator=(const IsolatedFolders&) = delete;

    // A path for a file of the benchmark's own (in a folder made on first use); empty when no
    // temporary folder could be made.
    std::string file(const std::string& name) const {
        if (mRoot.empty()) return {};
        const std::string folder = mRoot + "/files";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        return folder + "/" + name;
    }

    // The folder itself; empty when none could be made.
    const std::string& root() const { return mRoot; }

private:
    std::string mRoot;
};

}  // namespace bench
