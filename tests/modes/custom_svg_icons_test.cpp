// An outside check of the Custom mode's SVG import: every scalable icon of Debian's Adwaita
// icon theme imports as 3 to 512 finite points with their mesh, or gives one of the import's
// messages and leaves the mode as it was.

#include "drawers/DrawerFixture.h"

#include "modes/CustomDrawer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Namespace-scope constants are initialised in the order written, so the process folders are
// isolated before the settings are prepared, and both are done before the test body creates a
// drawer.
const bool kIsolated = zt::isolateProcessFolders();
const bool kSettingsReady = dt::settingsWithoutFile();

const char* kIconFolder = "/usr/share/icons/Adwaita/scalable";

// The whole state as bytes, so that a refused import can be compared with the state just before
// it.
std::vector<unsigned char> state(CustomDrawer& mode) { return dt::stateBytes(mode); }

TEST(CustomSvgIcons, EveryAdwaitaIconImportsOrIsRefused) {
    namespace fs = std::filesystem;
    // A missing theme fails the test instead of skipping it, since a skip would look like a check
    // that had run.
    if (!fs::is_directory(kIconFolder)) GTEST_FAIL() << kIconFolder << " is missing: install adwaita-icon-theme";
    std::vector<std::string> icons;
    for (const auto& entry : fs::recursive_directory_iterator(kIconFolder))
        if (entry.is_regular_file() && entry.path().extension() == ".svg") icons.push_back(entry.path().string());
    // Directory iteration has no specified order; sorting makes failures appear in the same order
    // on each run.
    std::sort(icons.begin(), icons.end());
    ASSERT_GT(icons.size(), 100u);

    // These are compared as whole strings, so rewording a message in the import means changing it
    // here too.
    const std::set<std::string> messages = {
        "Couldn't open the file", "No \"SVG\" tag found in document!",
        "Didn't find any Polygon elements in the SVG file.  We can't handle curved lines (paths) at the moment",
        "The SVG file's shapes sit inside a group.  Only a polygon or path placed directly in the svg element can be "
        "read: ungroup the shape and save the file again.",
        "Didn't find enough points in shape!", "Not enough values found in the file!",
        "The shape holds numbers that are too large or not numbers."};

    dt::TestGrid grid;
    // One mode serves all the icons. It is declared after the grid and is therefore destroyed
    // before it.
    CustomDrawer mode;
    // The import prints every token; keep the test's output readable.
    std::fflush(stdout);
    // Keeps a second descriptor to the real output, because freopen closes the one stdout was
    // using.
    const int saved = dup(1);
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    ASSERT_NE(null, nullptr);
    int imported = 0;
    for (const std::string& icon : icons) {
        mode.resetToNew();
        // Taken after the reset, so the comparison below covers the import alone and not what the
        // previous icon left behind.
        const auto before = state(mode);
        const std::string error = mode.importSVGShape(icon);
        if (!error.empty()) {
            EXPECT_EQ(messages.count(error), 1u) << icon << ": " << error;
            EXPECT_EQ(state(mode), before) << icon;
            continue;
        }
        ++imported;
        EXPECT_GE(mode.mNumPoints, 3) << icon;
        EXPECT_LE(mode.mNumPoints, 512) << icon;
        for (int i = 0; i < mode.mNumPoints; ++i)
            ASSERT_TRUE(std::isfinite(mode.mPoints[i].x) && std::isfinite(mode.mPoints[i].y)) << icon;
        // The mesh is a triangle list with three numbers per vertex: two triangles make 6 vertices
        // and 18 numbers.
        EXPECT_EQ(mode.mMeshVertexCount % 3, 0) << icon;
        EXPECT_EQ(mode.mMesh.size(), static_cast<std::size_t>(mode.mMeshVertexCount) * 3) << icon;
        // Scaled into a box of side 2 at most.
        const auto [lo, hi] = mode.getShapeBounds();
        EXPECT_LE(hi.x - lo.x, 2.0001f) << icon;
        EXPECT_LE(hi.y - lo.y, 2.0001f) << icon;
    }
    // Text still buffered has to go to /dev/null before descriptor 1 is put back, or it would
    // appear in the test's output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::printf("%d of %zu icons imported\n", imported, icons.size());
    // Without this, an import that refused every icon with a known message would pass.
    EXPECT_GT(imported, 0);
}

}  // namespace
