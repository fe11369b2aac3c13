// The names the document and export flows complete after a file dialog's answer, the window
// titles they show and the custom-shape test of Open.
#include "mainwindow/DocumentNames.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentNames, SaveAsAnswersEndInZnl) {
    const struct {
        const char* answer;
        const char* saved;
    } cases[] = {
        {"/d/art", "/d/art.znl"},         {"/d/art.znl", "/d/art.znl"}, {"/d/ART.ZNL", "/d/ART.ZNL"},
        {"/d/x.y", "/d/x.y.znl"},         {"/d/x.y.znl", "/d/x.y.znl"}, {"/d.znl/art", "/d.znl/art.znl"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentNames::withDocumentSuffix(c.answer), c.saved) << c.answer;
}

TEST(DocumentNames, ExportAnswersTakeTheFiltersExtensionWhenTheyHaveNone) {
    EXPECT_EQ(DocumentNames::filterExtension("PNG Image (*.png)"), "png");
    EXPECT_EQ(DocumentNames::filterExtension("SVG Image(*.svg)"), "svg");
    EXPECT_EQ(DocumentNames::filterExtension("All files (*)"), "");
    const struct {
        const char* answer;
        const char* extension;
        const char* written;
    } cases[] = {
        {"/d/pic", "png", "/d/pic.png"},        {"/d/pic.XML", "png", "/d/pic.XML"},
        {"/d/pic.jpg", "png", "/d/pic.jpg"},    {"/d.v2/pic", "png", "/d.v2/pic.png"},
        {"/d/pic", "", "/d/pic"},               {"", "png", ""},
        {"/d/pic.", "png", "/d/pic.png"},       {"/d.v2/pic.", "png", "/d.v2/pic.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentNames::withExtension(c.answer, c.extension), c.written) << c.answer;
}

TEST(DocumentNames, TitlesAreTheFileNameWithoutFolderAndExtension) {
    EXPECT_EQ(DocumentNames::documentTitle("/d/x.y.znl"), "x.y");
    EXPECT_EQ(DocumentNames::documentTitle("/d/art.znl"), "art");
    EXPECT_EQ(DocumentNames::documentTitle("C:\\d\\art.znl"), "art");
    EXPECT_EQ(DocumentNames::documentTitle("/d.v2/art"), "art");
    EXPECT_EQ(DocumentNames::documentTitle("art"), "art");
}

TEST(DocumentNames, ShapesAreToldByTheirExtension) {
    EXPECT_TRUE(DocumentNames::isShapeFile("/d/a.zsp"));
    EXPECT_TRUE(DocumentNames::isShapeFile("/d/a.ZSP"));
    EXPECT_TRUE(DocumentNames::isShapeFile("/d/a.Svg"));
    EXPECT_FALSE(DocumentNames::isShapeFile("/d/d.zsp.d/a.znl"));
    EXPECT_FALSE(DocumentNames::isShapeFile("/d/a.zspx"));
    EXPECT_FALSE(DocumentNames::isShapeFile("/d.zsp/a"));
}

}  // namespace
