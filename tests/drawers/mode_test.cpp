// A display mode built without a GUI: the Standard mode's constants, the do-nothing panel, the
// per-frame records and destruction through the base class.

#include "drawers/DrawerFixture.h"

#include "drawers/DrawerUIBase.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/GLIncludes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Mode, StandardModeHeadless) {
    dt::TestGrid grid;
    ZonelDrawer mode;
    EXPECT_EQ(mode.getName(), "Standard");
    EXPECT_EQ(mode.numLines(), 6);
    EXPECT_EQ(mode.getNumPoints(), 6);
    EXPECT_EQ(mode.getColumnWidth(), 1.0f);
    EXPECT_EQ(mode.getRowHeight(), 1.0f);
    EXPECT_EQ(mode.getRowOffset(), 0.5f);
    EXPECT_EQ(mode.getPrimitiveType(), GL_QUADS);
    EXPECT_TRUE(mode.supportsSVG());
    EXPECT_FALSE(mode.update(0.5f));
    EXPECT_TRUE(mode.getExtraMappingModes().empty());
    EXPECT_EQ(mode.glViewportWidth, 120);
    EXPECT_EQ(mode.glViewportHeight, 120);
    EXPECT_EQ(mode.numJitterSamples, 5);
    EXPECT_EQ(mode.getLayoutType(), LayoutType::OffsetRows);
    // The two steps are not mirror images: down followed by up adds to (-1, 0, 0), one column to
    // the left, so neither can be derived by negating the other.
    EXPECT_EQ(mode.downMovement(), QMath::Vec3(-1, -1, 0));
    EXPECT_EQ(mode.upMovement(), QMath::Vec3(0, 1, 0));
    EXPECT_TRUE(mode.selectionOutline.empty());
    EXPECT_EQ(mode.tileLists[0].count, 0u);
    EXPECT_EQ(mode.tileLists[1].capacity, 0u);

    // No QApplication, no colour dialog: a do-nothing panel.
    EXPECT_FALSE(ZonelDrawer::canMakePanelWidget());
    // Without a GUI the panel object still exists and only its widget is null, so code holding a
    // mode can call through getUI() but has to test getUIWidget() first.
    ASSERT_NE(mode.getUI(), nullptr);
    EXPECT_NE(dynamic_cast<DrawerUIDummy*>(mode.getUI()), nullptr);
    EXPECT_EQ(mode.getUIWidget(), nullptr);
    EXPECT_EQ(mode.getUI()->drawer, &mode);
    EXPECT_FALSE(mode.getUI()->isVisible());
    EXPECT_EQ(mode.getUI()->getMousePosInGLWidget(true), QMath::Vec3(0, 0, 0));
    // These calls have no expectations of their own; the test passes if each one returns with no
    // widget behind it.
    mode.getUI()->updateUI();
    mode.getUI()->drawGL();
    mode.getUI()->showColorPicker();
    mode.updateInterfaceForCurrentVersion();

    // Not the core's current mode.
    EXPECT_TRUE(mode.isHidden());
}

TEST(Mode, PanelInputReachesTheMode) {
    ZonelDrawer mode;
    mode.mousePressEvent(10.7f, 20.2f, false, false);
    EXPECT_EQ(mode.getMousePos(), QMath::Vec3(10, 20, 0));
    // Fractions are cut toward zero, not floored: -3.9 becomes -3, where flooring would give -4.
    mode.mouseMoveEvent(-3.9f, 4.0f);
    EXPECT_EQ(mode.getMousePos(), QMath::Vec3(-3, 4, 0));
    mode.setGLViewportSize(300, 200);
    EXPECT_EQ(mode.glViewportWidth, 300);
}

TEST(Mode, DefaultTileRef) {
    // A const object without an initialiser compiles only while the type supplies its own
    // defaults, so no field can be left indeterminate.
    const ZonelDrawer::TileDrawRef ref;
    EXPECT_EQ(ref.col, 0);
    EXPECT_EQ(ref.row, 0);
    EXPECT_EQ(ref.offset, QMath::Vec3(0, 0, 0));
    EXPECT_EQ(ref.zonel, nullptr);
    EXPECT_FALSE(ref.inSelection);
    EXPECT_TRUE(ref.jitter);
    EXPECT_TRUE(ref.quadLines);

    ZonelDrawer::TileDrawList list;
    list.alloc8(3);
    EXPECT_EQ(list.capacity, 3u);
    EXPECT_TRUE(list.items[2].quadLines);
    // Appending continues from count, so it is set to 0 here to give the three calls below slots
    // 0, 1 and 2. The fourth finds count equal to capacity, returns false and leaves count at 3.
    list.count = 0;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.append(ref));
    EXPECT_FALSE(list.append(ref));
    EXPECT_EQ(list.count, 3u);
}

// A derived mode with a panel of its own class; both destructors run through the base pointer,
// and the panel goes with the mode.
struct Counts {
    // The tallies live outside the objects they count, so they can still be read once the mode and
    // panel are gone.
    int modes = 0;
    int panels = 0;
};

class CountingPanel : public DrawerUIBase {
public:
    explicit CountingPanel(Counts& c) : counts(c) {}
    ~CountingPanel() override { ++counts.panels; }
    void updateUI() override {}
    bool isVisible() override { return false; }
    void drawGL() override {}
    Counts& counts;
};

class CountingMode : public ZonelDrawer {
public:
    // The base is built before the counts member, so the panel must be given the parameter c; the
    // member is not yet bound at that point.
    explicit CountingMode(Counts& c) : ZonelDrawer(new CountingPanel(c)), counts(c) {}
    ~CountingMode() override { ++counts.modes; }
    std::string getName() override { return "Counting"; }
    Counts& counts;
};

TEST(Mode, DestroyedThroughTheBase) {
    Counts counts;
    {
        std::unique_ptr<ZonelDrawer> mode = std::make_unique<CountingMode>(counts);
        // CountingPanel never sets its drawer pointer, so the link back to the mode has to come
        // from the base constructor.
        EXPECT_EQ(mode->getUI()->drawer, mode.get());
        EXPECT_EQ(mode->getUIWidget(), nullptr);
    }
    EXPECT_EQ(counts.modes, 1);
    // Exactly 1 matters: 0 would mean a leaked panel, 2 a double delete.
    EXPECT_EQ(counts.panels, 1);

    // A derived mode that could not make its panel gets the do-nothing one.
    class Bare : public ZonelDrawer {
    public:
        // Modes that pass nullptr when canMakePanelWidget() is false arrive by this same path.
        Bare() : ZonelDrawer(nullptr) {}
    };
    Bare bare;
    EXPECT_NE(dynamic_cast<DrawerUIDummy*>(bare.getUI()), nullptr);
}

}  // namespace
