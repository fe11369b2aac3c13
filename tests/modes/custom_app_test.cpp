// The Custom mode inside the started core: File > New, a ".zsp" opened as a document, and the
// mode's state travelling through a saved document.

#include "core/DocumentFixture.h"

#include "modes/CustomDrawer.h"

#include <gtest/gtest.h>

namespace {

using namespace documents;

// Checks the Custom mode through the application core rather than on its own. The tests look the
// mode up in the core's drawer list, give it a preset shape, then drive the core through new,
// open, save and read and compare what the mode holds afterwards. The lookup yields null when no
// drawer has the type, so tests assert on it before using the pointer.
CustomDrawer* customMode() {
    for (ZonelDrawer* d : app().mDrawers)
        if (auto* c = dynamic_cast<CustomDrawer*>(d)) return c;
    return nullptr;
}

class CustomInCore : public DocumentTest {};

TEST_F(CustomInCore, RegisteredAtPlaceSeven) {
    // Index 7 is valid only with at least eight drawers, so a shorter list must stop the test
    // here.
    ASSERT_GE(app().mDrawers.size(), 8u);
    EXPECT_EQ(app().mDrawers[7]->getName(), "Custom");
    EXPECT_NE(customMode(), nullptr);
}

TEST_F(CustomInCore, NewDocumentIsNotModified) {
    CustomDrawer* mode = customMode();
    ASSERT_NE(mode, nullptr);
    mode->loadPreset("Crystals");
    app().newFile();
    EXPECT_FALSE(app().mNeedsSave);
    EXPECT_FALSE(app().mNeedsAutosave);
    EXPECT_EQ(mode->mNumPoints, 6);
    EXPECT_EQ(mode->mShape.name, "");
}

TEST_F(CustomInCore, OpeningAShapeMakesTheModeCurrent) {
    CustomDrawer* mode = customMode();
    ASSERT_NE(mode, nullptr);
    app().setCurrentDrawer(0);
    const std::string path = tmp.file("diamond.zsp");
    mode->loadPreset("Diamond");
    ASSERT_TRUE(mode->saveShape(path));
    // Resets the shape and then the flag, so the four points and the set flag below can come only
    // from loading the file.
    app().newFile();
    app().mNeedsSave = false;
    app().loadCustomShape(path);
    EXPECT_EQ(app().getCurrentDrawer(), mode);
    EXPECT_EQ(mode->mNumPoints, 4);
    EXPECT_FLOAT_EQ(mode->getColumnWidth(), 1.73f);
    EXPECT_TRUE(app().mNeedsSave);
    app().setCurrentDrawer(0);
}

TEST_F(CustomInCore, ShapeTravelsWithTheDocument) {
    CustomDrawer* mode = customMode();
    ASSERT_NE(mode, nullptr);
    mode->loadPreset("Houndstooth");
    CustomShape s = mode->getShape();
    s.colHFlip = 1;
    ASSERT_TRUE(mode->setShape(s, true));
    const std::vector<unsigned char> before = [&] {
        char* data = nullptr;
        int length = 0;
        mode->saveState(data, length);
        std::vector<unsigned char> out(data, data + length);
        // saveState hands over an array that the caller must release with delete[], so the bytes
        // are copied out first.
        delete[] data;
        return out;
    }();
    const std::string path = tmp.file("doc.znl");
    ASSERT_TRUE(app().save(path));
    app().newFile();
    // Six points show the preset is gone, so matching bytes later must come from the read.
    EXPECT_EQ(mode->mNumPoints, 6);
    ASSERT_TRUE(app().read(path, false));
    char* data = nullptr;
    int length = 0;
    mode->saveState(data, length);
    EXPECT_EQ(std::vector<unsigned char>(data, data + length), before);
    delete[] data;
}

}  // namespace
