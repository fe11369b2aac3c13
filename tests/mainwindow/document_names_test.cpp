// The window titles the document flows show and the custom-shape test of Open.
#include "mainwindow/DocumentNames.h"

#include <gtest/gtest.h>

namespace {

// The folder goes first, with either slash, so the dot in "/d.v2/art" cuts nothing. Then just the
// last extension goes: "x.y.znl" keeps "x.y".
TEST(DocumentNames, TitlesAreTheFileNameWithoutFolderAndExtension) {
    EXPECT_EQ(DocumentNames::documentTitle("/d/x.y.znl"), "x.y");
    EXPECT_EQ(DocumentNames::documentTitle("/d/art.znl"), "art");
    EXPECT_EQ(DocumentNames::documentTitle("C:\\d\\art.znl"), "art");
    EXPECT_EQ(DocumentNames::documentTitle("/d.v2/art"), "art");
    EXPECT_EQ(DocumentNames::documentTitle("art"), "art");
}

// The whole last extension must match, in upper or lower case: ".zspx" fails, and so does a ".zsp"
// that belongs to a folder name.
TEST(DocumentNames, ShapesAreToldByTheirExtension) {
    EXPECT_TRUE(DocumentNames::isShapeFile("/d/a.zsp"));
    EXPECT_TRUE(DocumentNames::isShapeFile("/d/a.ZSP"));
    EXPECT_TRUE(DocumentNames::isShapeFile("/d/a.Svg"));
    EXPECT_FALSE(DocumentNames::isShapeFile("/d/d.zsp.d/a.znl"));
    EXPECT_FALSE(DocumentNames::isShapeFile("/d/a.zspx"));
    EXPECT_FALSE(DocumentNames::isShapeFile("/d.zsp/a"));
}

}  // namespace
