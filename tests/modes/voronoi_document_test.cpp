// The Voronoi mode inside the document core: its state comes back exactly through a .znl, a
// loaded state shows at once, and the mode stands in its place among the display modes.

#include "core/DocumentFixture.h"

#include "modes/VoronoiDrawer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using documents::app;

class VoronoiDocument : public documents::DocumentTest {
protected:
    VoronoiDrawer* mode() {
        for (ZonelDrawer* m : app().mDrawers)
            if (auto* v = dynamic_cast<VoronoiDrawer*>(m)) return v;
        return nullptr;
    }
    static std::vector<unsigned char> blobOf(ZonelDrawer* m) {
        char* data = nullptr;
        int length = 0;
        m->saveState(data, length);
        std::vector<unsigned char> out(data, data + length);
        delete[] data;
        return out;
    }
};

TEST_F(VoronoiDocument, TheModeTakesTheSeventhPlace) {
    ASSERT_EQ(app().mDrawers.size(), 8u);
    EXPECT_EQ(app().mDrawers[6]->getName(), "Voronoi");
    EXPECT_NE(dynamic_cast<VoronoiDrawer*>(app().mDrawers[6]), nullptr);
}

TEST_F(VoronoiDocument, StateComesBackExactlyThroughADocument) {
    VoronoiDrawer* m = mode();
    ASSERT_NE(m, nullptr);
    const std::vector<unsigned char> defaults = {0x1A, 0, 0, 0, 0x02, 0x3F, 0x93, 0xCD, 0x3A, 0, 0, 0, 0,
                                                 0x3F, 0, 0, 0, 0x3E, 0x4C, 0xCC, 0xCD, 0, 0, 0, 5, 0};
    ASSERT_EQ(blobOf(m), defaults);
    const std::string file = tmp.file("voronoi.znl");
    ASSERT_TRUE(app().save(file));

    // Changed, mid-animation, then the document read again: the saved state at once.
    m->goToPreset("Diamond", true);
    m->width.value = 1.7f;
    m->jitter = 0.45f;
    m->seed = 1804289383u;
    ASSERT_TRUE(app().read(file, false));
    EXPECT_EQ(blobOf(m), defaults);
    EXPECT_EQ(m->width.value, m->width.target);
    EXPECT_EQ(m->width.speed, 1.0f);

    // And a changed state the same way.
    m->seed = 1804289383u;
    m->jitter = 0.37f;
    m->width.value = m->width.target = 0.57735026f;
    const std::vector<unsigned char> changed = blobOf(m);
    ASSERT_TRUE(app().save(file));
    m->seed = 5;
    m->jitter = 0.2f;
    ASSERT_TRUE(app().read(file, false));
    EXPECT_EQ(blobOf(m), changed);
    EXPECT_EQ(m->seed, 1804289383u);
    app().newFile();
}

}  // namespace
