#pragma once
// A copy of the program beside resources of its own: the shipped ones, with the update server set
// to a local folder that holds a version document of this same version, so that a start that
// checks for updates reaches nothing outside the test. A resource can be put in another's place
// (a damaged install).
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>

namespace zt {

inline const char* const kVersionReply = "<zonels_version_mac>1.2.0</zonels_version_mac>";

struct ProgramCopy {
    TempDir dir;
    std::string program = dir.file("zonels");
    std::string server = dir.file("server");
    ProgramCopy() {
        namespace fs = std::filesystem;
        const std::string shipped = std::string(ZONELS_SOURCE_DIR) + "/resources";
        fs::create_directories(dir.file("resources"));
        for (const auto& entry : fs::directory_iterator(shipped))
            if (entry.path().filename() != "defaults.txt")
                fs::create_symlink(entry.path(), dir.file("resources/" + entry.path().filename().string()));
        // The first line of a key counts: the shipped server's line is replaced.
        std::istringstream lines(readFile(shipped + "/defaults.txt"));
        std::string settings;
        for (std::string line; std::getline(lines, line);)
            settings += (line.rfind("UpdateServer", 0) == 0 ? "UpdateServer = file://" + server : line) + "\n";
        EXPECT_NE(settings.find("UpdateServer = file://"), std::string::npos);
        writeFile(dir.file("resources/defaults.txt"), settings);
        fs::create_symlink("resources", dir.file("Resources"));
        fs::copy_file(ZONELS_EXECUTABLE, program);
        fs::create_directories(server);
        writeFile(server + "/version.znv", kVersionReply);
    }

    // Writes `bytes` in place of the resource at `relative` (below resources/, e.g.
    // "ui/background.png"); the folders on its way become this copy's own, their other files
    // still the shipped ones.
    void replaceResource(const std::string& relative, const std::string& bytes) {
        namespace fs = std::filesystem;
        fs::path at = dir.file("resources");
        const fs::path inside(relative);
        for (auto part = inside.begin(); part != inside.end(); ++part) {
            at /= *part;
            if (std::next(part) == inside.end()) break;
            if (!fs::is_symlink(at)) continue;
            const fs::path shipped = fs::read_symlink(at);
            fs::remove(at);
            fs::create_directory(at);
            for (const auto& entry : fs::directory_iterator(shipped))
                fs::create_symlink(entry.path(), at / entry.path().filename());
        }
        fs::remove(at);
        writeFile(at.string(), bytes);
    }
};

}  // namespace zt
