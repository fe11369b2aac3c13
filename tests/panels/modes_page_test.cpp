// The Modes page in-process with the main window: the mode box lists the core's modes with their
// icons, a rebuild of the lists keeps the glow and the mode, and keys pressed on the page reach
// the canvas.
#include "panels/PanelWindow.h"

#include "core/DocData.h"
#include "drawers/ZonelDrawer.h"
#include "panels/RQComboBox.h"
#include "panels/RQGridComboBox.h"
#include "panels/RenderOptions.h"
#include "ui_GlowWidget.h"
#include "ui_RenderOptions.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTableWidget>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using pw::app;
using pw::waitFor;
using pw::window;

namespace fs = std::filesystem;

// Fixture on top of the shared window fixture: it keeps a pointer to the page under test and looks
// modes up by name, so the tests need not hard-code list positions.
class ModesPage : public pw::WindowTest {
protected:
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before w is dereferenced.
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ro = w->mRenderOptions;
    }
    // The position in the core's list also serves as the row in the mode box, because both keep
    // the same order. An unknown name gives -1, which no valid row matches.
    int drawerIndex(const std::string& name) {
        for (std::size_t i = 0; i < app().mDrawers.size(); ++i)
            if (app().mDrawers[i]->getName() == name) return static_cast<int>(i);
        return -1;
    }

    RenderOptions* ro = nullptr;
};

TEST_F(ModesPage, BoxListsTheCoresModesInOrderWithTheirIcons) {
    // The rebuild comes before the log is copied, because the loop looks for the icon lines in
    // that copy.
    ro->updateInterfaceForCurrentVersion();
    w->reloadGUIValues(true);
    RQComboBox* box = ro->ui->mModeBox;
    EXPECT_EQ(box, ro->mModeBox);
    const std::vector<ZonelDrawer*>& modes = app().mDrawers;
    // Fatal on a mismatch: the loop indexes modes by box row and would run past the end if the box
    // were longer.
    ASSERT_EQ(box->count(), static_cast<int>(modes.size()));
    EXPECT_EQ(box->iconSize(), QSize(32, 32));
    std::vector<std::string> names;
    const std::string log = logged();
    for (int i = 0; i < box->count(); ++i) {
        const std::string name = modes[static_cast<std::size_t>(i)]->getName();
        names.push_back(name);
        SCOPED_TRACE(name);
        EXPECT_EQ(box->itemText(i).toStdString(), name);
        const std::string path = "./resources/ui/" + name + "_over.png";
        EXPECT_NE(log.find("Shape Mode Icon " + path + ":  1\n"), std::string::npos) << log;
        // The icon is the file's picture (both through a pixmap, as the icon holds it).
        const QIcon icon = box->itemIcon(i);
        ASSERT_FALSE(icon.isNull());
        // Both pictures are converted to one format because QImage equality also depends on the
        // format, not only on the colours.
        const QImage file = QPixmap(QString::fromStdString(path)).toImage().convertToFormat(QImage::Format_RGBA8888);
        EXPECT_EQ(file.size(), QSize(32, 32));
        EXPECT_EQ(icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGBA8888), file);
    }
    // Comparing the box with the core cannot notice a mode renamed or moved in both, so the names
    // and their order are also spelled out.
    EXPECT_EQ(names, (std::vector<std::string>{"Standard", "Wedgel", "Cubes", "Starburst", "Bevel", "Plus",
                                               "Voronoi", "Custom"}));
    EXPECT_EQ(box->currentIndex(), app().mCurrentDrawer);
}

// The eight icons are different drawings, each with a solid body and a see-through corner.
TEST_F(ModesPage, ModeIconsAreDistinctDrawings) {
    std::vector<QImage> seen;
    for (ZonelDrawer* mode : app().mDrawers) {
        const QImage icon = QImage(QString::fromStdString("./resources/ui/" + mode->getName() + "_over.png"))
                                .convertToFormat(QImage::Format_RGBA8888);
        SCOPED_TRACE(mode->getName());
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255);
        EXPECT_EQ(qAlpha(icon.pixel(0, 31)), 0);
        // Each icon is compared with those before it, so every pair is checked once: 28
        // comparisons for eight icons.
        for (const QImage& other : seen) EXPECT_NE(icon, other);
        seen.push_back(icon);
    }
}

TEST_F(ModesPage, RebuildAfterAPresetPickKeepsTheGlowAndTheModeAndAppliesNoPreset) {
    // The folder is emptied and given exactly two pictures, so the cell clicked further down is
    // known to be "b".
    const std::string folder = rt::environment().work + "/resources/Glows";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    for (const char* name : {"a.png", "b.png"}) {
        QImage image(6, 6, QImage::Format_RGBA8888);
        image.fill(QColor(120, 120, 120));
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "/" + name), "PNG"));
    }
    ro->updateInterfaceForCurrentVersion();

    ZonelApp& core = app();
    ro->mModeBox->setCurrentIndex(drawerIndex("Cubes"));
    ASSERT_TRUE(waitFor([&] { return core.mCurrentDrawer == drawerIndex("Cubes"); }));
    RQGridComboBox* presets = ro->glowUi->mTemplatesBox;
    QTableWidget* grid = presets->table();
    grid->setCurrentCell(1, 1);
    // setCurrentCell moves the selection but does not emit cellClicked, so the signal is emitted
    // by hand to stand for the user's click.
    emit grid->cellClicked(1, 1);  // picks "b"
    ASSERT_TRUE(core.docData().hasCustomGlow);
    // Set after the pick and directly in the document, so these values differ from what the pick
    // left and a preset applied again would show up.
    core.docData().glowAmount = 0.3f;
    core.docData().glowRadius = 7.77f;
    // The controls take up the new values before the snapshot, so a difference found later comes
    // from the rebuilds.
    w->reloadGUIValues(true);

    unsigned char before[DocData::kSize];
    core.docData().toBytes(before);
    const DocData& doc = core.docData();
    // The pattern's pixels are copied separately, four bytes each: a 6 by 6 pattern would take 144
    // bytes.
    const std::vector<unsigned char> pattern(doc.mGlowPatternBuffer,
                                             doc.mGlowPatternBuffer + std::size_t(doc.mGlowPatternWidth) *
                                                                          std::size_t(doc.mGlowPatternHeight) * 4);
    // Moves the start of the log section past the pick, so that only messages from the rebuilds
    // count.
    mark = Loggin::instance().sessionLog.size();
    // The second round starts from the state the first rebuild left.
    for (int round = 0; round < 2; ++round) {
        ro->updateInterfaceForCurrentVersion();
        w->reloadGUIValues(true);
    }
    unsigned char after[DocData::kSize];
    core.docData().toBytes(after);
    EXPECT_EQ(std::memcmp(before, after, DocData::kSize), 0);
    EXPECT_EQ(std::vector<unsigned char>(doc.mGlowPatternBuffer, doc.mGlowPatternBuffer + pattern.size()), pattern);
    EXPECT_EQ(logged().find("setting glow pattern to"), std::string::npos) << logged();
    EXPECT_EQ(core.mCurrentDrawer, drawerIndex("Cubes"));
    EXPECT_EQ(ro->mModeBox->currentIndex(), drawerIndex("Cubes"));
    // The rebuilt preset box rests on its first entry although the document keeps the picked glow,
    // so its index does not tell which glow is in use.
    EXPECT_EQ(presets->currentIndex(), 0);

    ro->mModeBox->setCurrentIndex(drawerIndex("Standard"));
    EXPECT_TRUE(waitFor([&] { return core.mCurrentDrawer == drawerIndex("Standard"); }));
    // The pictures go before the last rebuild, so the lists no longer offer them to later tests.
    fs::remove_all(folder, ignored);
    ro->updateInterfaceForCurrentVersion();
    ro->restoreGlow();
}

// A key pressed on a control of the page that does not take it (the top strip around the mode
// box) goes up to the page, which hands it to the canvas: X swaps the colours.
TEST_F(ModesPage, XOnThePageSwapsTheColours) {
    ZonelApp& core = app();
    core.setTool(ZonelApp::Paint);
    // The two colours differ in every component, so a swap shows in whichever one is compared.
    core.mForegroundColor = QMath::Vec3(1.0f, 0.5f, 0.0f);
    core.mBackgroundColor = QMath::Vec3(0.0f, 0.25f, 1.0f);
    for (QWidget* target : {static_cast<QWidget*>(ro->ui->topPart), static_cast<QWidget*>(ro->ui->mDrawerOptions),
                            static_cast<QWidget*>(ro)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        // Copied on each pass, because the previous pass left the colours swapped.
        const QMath::Vec3 fg = core.mForegroundColor;
        const QMath::Vec3 bg = core.mBackgroundColor;
        QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        // sendEvent delivers before it returns, so the colours can be checked without waiting.
        QApplication::sendEvent(target, &x);
        QKeyEvent xUp(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(target, &xUp);
        EXPECT_EQ(core.mForegroundColor.x, bg.x);
        EXPECT_EQ(core.mForegroundColor.y, bg.y);
        EXPECT_EQ(core.mBackgroundColor.x, fg.x);
        EXPECT_EQ(core.mBackgroundColor.z, fg.z);
    }
}

}  // namespace
