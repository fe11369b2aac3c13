#pragma once
// Shared by the fuzz targets that run the document core.

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace fuzzsupport
