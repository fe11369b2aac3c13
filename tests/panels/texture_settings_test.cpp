// The Texture page's settings of the current texture with the one main window under Xvfb: the
// rotation, scale and opacity pairs, values from documents, the pan drag in the preview, and the
// mapping, blending and action menus with their submenus.
#include "foundation/GLIncludes.h"

#include "ui_TextureWidget.h"
#include "panels/TexturePage.h"

#include "drawers/ZonelDrawer.h"
#include "mainwindow/EditWatch.h"
#include "panels/TextureCropDialog.h"
#include "ui_TextureCropDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using tp::app;
using tp::library;
using tp::page;
using tp::pickFromMenu;

// A display mode offering two extra mapping modes.
class TwoMappingsMode : public ZonelDrawer {
public:
    std::string getName() override { return "Test"; }
    // The two names become menu entries 5 and 6 behind the heading at entry 4, and a texture
    // stores them as 0x81 and 0x82.
    std::vector<std::string> getExtraMappingModes() override { return {"Extra One", "Extra Two"}; }
};

// Makes the test mode current while it lives.
class TestModeCurrent {
public:
    TestModeCurrent() {
        // The index in use is kept first, because the next lines append the test mode and point
        // mCurrentDrawer at the last slot. Nothing else may append a drawer while this object
        // lives, since the destructor removes whatever is last.
        was = app().mCurrentDrawer;
        app().mDrawers.push_back(&mode);
        app().mCurrentDrawer = int(app().mDrawers.size()) - 1;
    }
    ~TestModeCurrent() {
        // The old index goes back before the slot is removed, so mCurrentDrawer doesn't point past
        // the end of the list. The destructor body runs before the mode member is destroyed, so
        // the pointer is out of the list while it is still valid.
        app().mCurrentDrawer = was;
        app().mDrawers.pop_back();
    }
    TwoMappingsMode mode;
    int was = 0;
};

// Fixture with the library's entry 0 plus two textures made from the same picture. Tests edit
// texture 1 through the widgets or directly through cur(), and expectOtherUntouched() then shows
// whether an edit leaked into texture 2.
class TextureSettings : public tp::PageTest {
protected:
    void SetUp() override {
        tp::PageTest::SetUp();
        // A fatal failure in the base class returns from that SetUp alone, so without this check
        // the code below would go on with a window or folder that may not be ready.
        if (HasFatalFailure()) return;
        // Two textures; the second is current and the first must never change.
        const std::string path = dir.file("t.png");
        tp::writePicture(path, 32, 32, Qt::white, true);
        library().addImage(path);
        library().addImage(path);
        library().current = 1;
        // The library was filled and its current index set directly, so the page has to be told
        // before its widgets are used.
        page()->updateTextures();
        ui = page()->ui;
    }
    // Looks the texture up at each call and so follows library().current. A reference kept from an
    // earlier call would go on naming the old texture after the choice changes.
    Texturer::Zonture& cur() { return library().textures[std::size_t(library().current)]; }
    // Texture 2 is untouched by whatever edits texture 1.
    void expectOtherUntouched() {
        const Texturer::Zonture& other = library().textures[2];
        // A default-built texture supplies the expected values, so the check needs no numbers of
        // its own and still holds if a default changes. The comparisons are exact because nothing
        // should have written to these fields at all.
        const Texturer::Zonture fresh;
        EXPECT_EQ(other.rotation, fresh.rotation);
        EXPECT_EQ(other.scale, fresh.scale);
        EXPECT_EQ(other.opacity, fresh.opacity);
        EXPECT_EQ(other.panX, fresh.panX);
        EXPECT_EQ(other.panY, fresh.panY);
        EXPECT_EQ(other.tileMode, fresh.tileMode);
        EXPECT_EQ(other.blendMode, fresh.blendMode);
        EXPECT_EQ(other.sampleMode, fresh.sampleMode);
        EXPECT_EQ(other.wrapMode, fresh.wrapMode);
        EXPECT_EQ(other.flipH, fresh.flipH);
    }
    // A point of the preview (preview coordinates) on the page, which takes the preview's mouse events.
    QPoint onPage(QPoint inPreview) { return ui->mGLWidget->mapTo(page(), inPreview); }
    // Counts headings as entries too, so 0 to 3 are the standard modes and 4 is the heading. An
    // index past the end gives a null pointer, which is why the tests assert the menu's size
    // before using the later entries.
    QAction* mappingEntry(int i) { return page()->mMappingMenu->actions().value(i); }
    // Collects the indexes of all ticked entries, so that two ticks at once or none at all show up
    // as clearly as a wrong one.
    std::vector<int> tickedMappingEntries() {
        std::vector<int> ticked;
        const QList<QAction*> all = page()->mMappingMenu->actions();
        for (int i = 0; i < all.size(); ++i)
            if (all[i]->isChecked()) ticked.push_back(i);
        return ticked;
    }

    // Borrowed from the page in SetUp and not owned here; null until then.
    Ui_TextureWidget* ui = nullptr;
};

// ---- Value pairs ------------------------------------------------------------------------------------

TEST_F(TextureSettings, TypedRotationsWrapIntoZeroTo360) {
    struct Case {
        double typed, stored;
        int slider;
    };
    // Whole turns are added or taken away until the value fits: 370 - 360 = 10, and -725.5 + 3 *
    // 360 = 354.5, of which the slider shows the whole part, 354. The upper end belongs to the
    // range, so 720 ends at 360 and not at 0.
    for (const Case& c : {Case{370, 10, 10}, Case{-10, 350, 350}, Case{720, 360, 360}, Case{360, 360, 360},
                          Case{-725.5, 354.5, 354}}) {
        SCOPED_TRACE(c.typed);
        // A spin box signals only a changed value. Starting from 0.5 makes every typed number a
        // change, even where the case before ended on the same one, as 720 and 360 do.
        ui->mRotationSpinner->setValue(0.5);
        ui->mRotationSpinner->setValue(c.typed);
        EXPECT_FLOAT_EQ(cur().rotation, float(c.stored));
        EXPECT_EQ(ui->mRotationSlider->value(), c.slider);
    }
    // The other direction: moving the slider has to reach both the stored field and the spin box.
    ui->mRotationSlider->setValue(123);
    EXPECT_FLOAT_EQ(cur().rotation, 123.0f);
    EXPECT_DOUBLE_EQ(ui->mRotationSpinner->value(), 123.0);
    expectOtherUntouched();
}

TEST_F(TextureSettings, SliderMovesStoreWhatTheSpinBoxShowsAndSettleTheSlider) {
    // Scale 1 shows as 53.
    page()->updateUI();
    EXPECT_EQ(ui->mScaleSlider->value(), 53);

    struct Case {
        QSlider* slider;
        int moved;
        // Points into the current texture. It stays good here because nothing in this test adds,
        // removes or chooses a texture.
        float* field;
        double stored;
        int settled;
    };
    // A move is turned into the two-decimal number of the spin box, that number is stored, and the
    // slider is set again from it. For opacity, 100 / 255 = 0.392 is stored as 0.39, and 0.39 *
    // 255 = 99.45 puts the slider at 99. The scale slider loses a step in the same way, from 240
    // to 239.
    const Case cases[] = {
        {ui->mScaleSlider, 54, &cur().scale, 1.0, 53},  // the snap position is exactly 1
        {ui->mScaleSlider, 240, &cur().scale, 19.99, 239},
        {ui->mScaleSlider, 11, &cur().scale, 0.04, 11},
        {ui->mOpacitySlider, 100, &cur().opacity, 0.39, 99},
        {ui->mOpacitySlider, 255, &cur().opacity, 1.0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slider->objectName().toStdString() << " " << c.moved);
        // The slider signals nothing when set to the value it already has, so it first goes to a
        // value far from the target: 30 for targets above 100, otherwise 200.
        c.slider->setValue(c.moved > 100 ? 30 : 200);  // away first
        c.slider->setValue(c.moved);
        EXPECT_FLOAT_EQ(*c.field, float(c.stored));
        EXPECT_EQ(c.slider->value(), c.settled);
    }
    ui->mScaleSlider->setValue(54);
    // EXPECT_FLOAT_EQ above would accept a neighbouring float; the plain comparison demands 1.0
    // itself.
    EXPECT_EQ(cur().scale, 1.0f) << "exactly";
    EXPECT_EQ(ui->mScaleSlider->value(), 53);

    // Spin boxes beyond the slider's span leave it at its end.
    ui->mScaleSpinner->setValue(100);
    // The slider stops at 240 while the texture keeps the full 100. If the clamped slider position
    // were written back, the typed scale would be lost.
    EXPECT_EQ(ui->mScaleSlider->value(), 240);
    EXPECT_FLOAT_EQ(cur().scale, 100.0f);
    ui->mScaleSpinner->setValue(0.01);
    EXPECT_EQ(ui->mScaleSlider->value(), 11);
    ui->mOpacitySpinner->setValue(0.5);
    // 0.5 * 255 = 127.5, and the fraction is dropped.
    EXPECT_EQ(ui->mOpacitySlider->value(), 127);
    EXPECT_FLOAT_EQ(cur().opacity, 0.5f);
    expectOtherUntouched();
}

TEST_F(TextureSettings, StoredValuesOfAnySizeSaturateTheSliders) {
    // Converting a NaN, an infinity or a number too large for an int is undefined in C++, so the
    // page has to bring such values into the slider's range before the conversion.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float rotation, scale, opacity;
        int rotationSlider, scaleSlider, opacitySlider;
    };
    // NaN lands at the lower end of each slider, which is 0, 11 and 0. The last row holds ordinary
    // values and shows that the clamping leaves those alone.
    const Case cases[] = {
        {nan, nan, nan, 0, 11, 0},
        {1e30f, 1e30f, 1e30f, 360, 240, 255},
        {-1e30f, -4.0f, -3.0f, 0, 11, 0},
        {inf, inf, -inf, 360, 240, 0},
        {90.0f, 4.0f, 0.5f, 90, 107, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << ", " << c.scale << ", " << c.opacity);
        // The fields are written directly, as a loaded document would leave them, and updateUI()
        // carries them to the widgets. The wild numbers therefore don't pass through a spin box's
        // own range first.
        cur().rotation = c.rotation;
        cur().scale = c.scale;
        cur().opacity = c.opacity;
        page()->updateUI();
        EXPECT_EQ(ui->mRotationSlider->value(), c.rotationSlider);
        EXPECT_EQ(ui->mScaleSlider->value(), c.scaleSlider);
        EXPECT_EQ(ui->mOpacitySlider->value(), c.opacitySlider);
        EXPECT_FALSE(std::isnan(ui->mScaleSpinner->value()));
    }
}

// ---- Pan drag ---------------------------------------------------------------------------------------

TEST_F(TextureSettings, DragsPanAlongTheTexturesAxes) {
    // dPanX and dPanY are changes from the starting pan of 0.5 and -0.5, not final values.
    struct Case {
        float rotation, scale;
        QPoint move;
        double dPanX, dPanY;
    };
    // At scale 1 a drag of 100 pixels shifts the pan by 1, and a larger scale divides that: 100
    // pixels at scale 2 give 0.5. A move to the right lowers panX and a move down raises panY.
    // Dividing by 57.3 turns degrees into radians, so at 90 degrees the move to the right ends up
    // almost wholly in panY, which goes from -0.5 to about -1.
    const Case cases[] = {
        {0, 2, {100, 0}, -0.5, 0.0},
        {0, 2, {0, 100}, 0.0, 0.5},
        {90, 2, {100, 0}, -0.5 * std::cos(90 / 57.3), -0.5 * std::sin(90 / 57.3)},
        {0, 0, {100, 0}, -1.0, 0.0},  // a scale nobody could use counts as 1
    };
    const QPoint start(40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " / " << c.scale);
        cur().rotation = c.rotation;
        cur().scale = c.scale;
        // Each drag adds to the pan already there, so every case starts again from the same
        // values.
        cur().panX = 0.5f;
        cur().panY = -0.5f;
        QTest::mousePress(page(), Qt::LeftButton, Qt::NoModifier, onPage(start));
        EXPECT_TRUE(page()->mDragging);
        // The drag arrives as two moves, halfway and then to the end. The result must still be
        // that of one move over the whole distance, so a step that is lost or counted twice shows.
        QTest::mouseMove(page(), onPage(start + c.move / 2));
        QTest::mouseMove(page(), onPage(start + c.move));
        QTest::mouseRelease(page(), Qt::LeftButton, Qt::NoModifier, onPage(start + c.move));
        EXPECT_FALSE(page()->mDragging);
        EXPECT_NEAR(cur().panX, 0.5 + c.dPanX, 1e-4);
        EXPECT_NEAR(cur().panY, -0.5 + c.dPanY, 1e-4);
    }
    expectOtherUntouched();

    // The outermost pixels and anything outside start no drag.
    const int w = ui->mGLWidget->width();
    const int h = ui->mGLWidget->height();
    // Pixels run from 0 to w - 1 and 0 to h - 1. The first two points are therefore on the
    // outermost column and row, and w and h are the first positions outside.
    for (QPoint at : {QPoint(0, 40), QPoint(40, 0), QPoint(w, 40), QPoint(40, h), QPoint(-30, 40)}) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        cur().panX = 0.5f;
        QTest::mousePress(page(), Qt::LeftButton, Qt::NoModifier, onPage(at));
        EXPECT_FALSE(page()->mDragging);
        // The press was refused, so the move that follows must have no effect either. It is
        // horizontal, which is why panX is the value to watch.
        QTest::mouseMove(page(), onPage(at + QPoint(50, 0)));
        QTest::mouseRelease(page(), Qt::LeftButton, Qt::NoModifier, onPage(at + QPoint(50, 0)));
        EXPECT_FLOAT_EQ(cur().panX, 0.5f);
    }

    // Moves the pan well away from its resting values so that the button has something to undo;
    // the reset gives 0.5 and -0.5 and not zero.
    cur().panX = 3.0f;
    cur().panY = 3.0f;
    ui->mResetPanButton->click();
    EXPECT_FLOAT_EQ(cur().panX, 0.5f);
    EXPECT_FLOAT_EQ(cur().panY, -0.5f);
}

// ---- Mapping menu -----------------------------------------------------------------------------------

TEST_F(TextureSettings, MappingEntriesAndTileModeBytes) {
    {
        // Lives until the closing brace of this block, so the checks after it see the menu without
        // the extra modes.
        TestModeCurrent test;
        struct Case {
            int tileMode;
            std::vector<int> ticked;
        };
        // An extra mode is stored as 0x80 plus its number counted from 1, which puts it at entry 4
        // + number: 0x82 is entry 6. 0x90 would be extra mode 16, which this drawer doesn't offer,
        // so nothing is ticked.
        for (const Case& c : {Case{0x81, {5}}, Case{0x82, {6}}, Case{1, {1}}, Case{3, {3}}, Case{0x90, {}}}) {
            SCOPED_TRACE(c.tileMode);
            cur().tileMode = std::uint8_t(c.tileMode);
            page()->updateUI();
            EXPECT_EQ(tickedMappingEntries(), c.ticked);
        }
        ASSERT_EQ(page()->mMappingMenu->actions().size(), 7);
        EXPECT_EQ(mappingEntry(4)->text(), "----Test Mode-Specifc----");
        EXPECT_FALSE(mappingEntry(4)->isEnabled());
        EXPECT_EQ(mappingEntry(5)->text(), "Extra One");

        struct Pick {
            int entry, stored;
        };
        // The way back, from menu to byte. Each pick differs from the mode stored before it, so a
        // pick that did nothing would be noticed.
        for (const Pick& p : {Pick{6, 0x82}, Pick{5, 0x81}, Pick{2, 2}, Pick{0, 0}}) {
            SCOPED_TRACE(p.entry);
            // No updateUI() follows: the pick itself has to bring the ticks up to date. The entry
            // is looked up anew in every turn because a refresh rebuilds the menu.
            mappingEntry(p.entry)->trigger();
            EXPECT_EQ(cur().tileMode, p.stored);
            EXPECT_EQ(tickedMappingEntries(), std::vector<int>{p.entry}) << "the menu follows";
        }
        // Leaves an extra mode stored while its drawer goes away, as when the user switches to a
        // display mode that doesn't have it.
        cur().tileMode = 0x81;
    }
    page()->updateUI();
    EXPECT_TRUE(tickedMappingEntries().empty()) << "Standard offers no extra modes";
    // Four standard modes and the heading remain.
    ASSERT_EQ(page()->mMappingMenu->actions().size(), 5);
    EXPECT_EQ(mappingEntry(4)->text(), "----More choices available in different Render Modes----");
    EXPECT_EQ(mappingEntry(0)->text(), "Local");
    EXPECT_EQ(mappingEntry(3)->text(), "On Top (Hide Zonel)");
    expectOtherUntouched();
}

// ---- Action menu and submenus ----------------------------------------------------------------------

TEST_F(TextureSettings, RebuiltActionMenusKeepOnlyTheirOwnSubmenus) {
    // The page rebuilds the menus at every refresh (a mode switch, a new document): the submenus
    // of the rebuilds before go once the event loop has run.
    for (int i = 0; i < 20; ++i) page()->updateUI();
    // Objects given to deleteLater() wait for an event that a test without a running loop has to
    // deliver by hand. The null receiver means the events of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One each for blending, sampling and wrapping. If old submenus stayed, twenty refreshes would
    // leave dozens of them here.
    EXPECT_EQ(page()->mActionMenu->findChildren<QMenu*>().size(), 3);
    ASSERT_NE(tp::actionSubmenu("Wrapping Mode"), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page()->mActionMenu->findChildren<QMenu*>().size(), 3);
    EXPECT_EQ(tp::actionSubmenu("Sampling Mode")->actions().size(), 2);
}

TEST_F(TextureSettings, ActionMenuEntriesAndSubmenus) {
    // Entries in order; the wrapping submenu is off for the two "On Top" modes.
    QStringList texts;
    // Submenus count as entries under their titles; separators are left out so that the list
    // compares as plain text.
    for (QAction* a : page()->mActionMenu->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Replace...", "Delete", "Crop...", "Make White", "Flip Horizontal", "Flip Vertical",
                                  "Split into Tiles...", "Reload from disk", "Export...", "Blending Mode",
                                  "Sampling Mode", "Wrapping Mode"}));
    for (int mode = 0; mode < 4; ++mode) {
        cur().tileMode = std::uint8_t(mode);
        // The mode is written straight into the texture with no refresh in between, so the menu
        // handed back must reflect the present byte. Modes 0 and 1 leave the submenu on, 2 and 3
        // turn it off.
        EXPECT_EQ(tp::actionSubmenu("Wrapping Mode")->isEnabled(), mode < 2) << mode;
    }
    // The loop ends on mode 3, in which the wrapping submenu is off; the wrapping cases below pick
    // from it.
    cur().tileMode = Texturer::Global;

    // Each submenu entry sets its field by name and the menus tick it.
    struct Case {
        const char* submenu;
        const char* entry;
        // A pointer to member lets one loop check three different fields of whichever texture is
        // current.
        std::uint8_t Texturer::Zonture::*field;
        int value;
    };
    // Blending and wrapping get two picks each, so the second shows the tick leaving the first
    // entry. The order matters further down: the last blending pick is Subtract, and the check of
    // the other blending menu expects it ticked.
    const Case cases[] = {
        {"Blending Mode", "Decal", &Texturer::Zonture::blendMode, Texturer::Decal},
        {"Blending Mode", "Subtract", &Texturer::Zonture::blendMode, Texturer::Subtract},
        {"Sampling Mode", "Nearest Neighbor", &Texturer::Zonture::sampleMode, Texturer::NearestNeighbor},
        {"Wrapping Mode", "No Repeat", &Texturer::Zonture::wrapMode, Texturer::NoRepeat},
        {"Wrapping Mode", "Mirrored Tile", &Texturer::Zonture::wrapMode, Texturer::MirroredTile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        QMenu* sub = tp::actionSubmenu(c.submenu);
        ASSERT_NE(sub, nullptr);
        QAction* hit = nullptr;
        for (QAction* a : sub->actions())
            if (a->text() == c.entry) hit = a;
        ASSERT_NE(hit, nullptr);
        hit->trigger();
        EXPECT_EQ(cur().*c.field, c.value);
        // The submenu is fetched again after the pick, and each entry is compared, so the old tick
        // must have gone as well as the new one come.
        for (QAction* a : tp::actionSubmenu(c.submenu)->actions()) EXPECT_EQ(a->isChecked(), a->text() == c.entry);
    }
    // The "Blending..." menu offers the same modes (Subtract too: the GL is newer than 1.3).
    QStringList blends;
    for (QAction* a : page()->mBlendMenu->actions()) {
        blends << a->text();
        EXPECT_EQ(a->isChecked(), a->text() == "Subtract");
    }
    EXPECT_EQ(blends, (QStringList{"Multiply", "Overlay", "Decal", "Subtract"}));
    // Entry 1 is Overlay in the list just checked, and it differs from the Subtract stored so far.
    page()->mBlendMenu->actions().value(1)->trigger();
    EXPECT_EQ(cur().blendMode, Texturer::Overlay);

    // The flips toggle and are ticked while on.
    tp::actionEntry("Flip Horizontal")->trigger();
    EXPECT_TRUE(cur().flipH);
    EXPECT_TRUE(tp::actionEntry("Flip Horizontal")->isChecked());
    tp::actionEntry("Flip Horizontal")->trigger();
    EXPECT_FALSE(cur().flipH);
    EXPECT_FALSE(tp::actionEntry("Flip Horizontal")->isChecked());
    tp::actionEntry("Flip Vertical")->trigger();
    EXPECT_TRUE(cur().flipV);
    expectOtherUntouched();

    // Reload is offered while the file exists.
    EXPECT_TRUE(tp::actionEntry("Reload from disk")->isEnabled());
    // The entry is looked up again without a refresh, so whether the file exists has to be tested
    // at the time the menu is asked for.
    std::remove(dir.file("t.png").c_str());
    EXPECT_FALSE(tp::actionEntry("Reload from disk")->isEnabled());
}

TEST_F(TextureSettings, CropOpensTheDialogOnTheCurrentTexture) {
    TextureCropDialog* opened = nullptr;
    TextureTab* owner = nullptr;
    // Has to be set up before the entry is triggered, because the trigger doesn't return until the
    // dialog closes. The reject() at the end of the answer is what lets it return.
    tp::answerNextDialog([&](QDialog* d) {
        opened = qobject_cast<TextureCropDialog*>(d);
        // The owner is copied while the dialog is open. Afterwards the dialog may be gone, so the
        // pointer to it is tested for null but not followed.
        if (opened) owner = opened->mTextureTab;
        d->reject();
    });
    const std::size_t mark = zt::logMark();
    tp::actionEntry("Crop...")->trigger();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(owner, page());
    EXPECT_NE(zt::logSince(mark).find("Opening cropping dialog..."), std::string::npos);
    // Entry 0 and the two textures of SetUp: a rejected crop adds none.
    EXPECT_EQ(library().textures.size(), 3u);
}

// A quit signal while the crop dialog shows a crop not yet confirmed: the autosave is the document
// as it was when the dialog opened.
TEST_F(TextureSettings, AQuitUnderTheCropDialogKeepsTheCropOfBefore) {
    const std::string autosave = ZonelApp::getAutosaveName();
    // An autosave left by an earlier run could satisfy the comparison below, so it goes first.
    std::remove(autosave.c_str());
    app().setNeedsSave();  // work the autosave must keep
    std::string before;
    // The whole document as bytes, taken before the dialog opens; the autosave has to match it
    // exactly.
    ASSERT_TRUE(app().documentBytes(before));
    const int width = cur().cropW;
    // Stays false if the dialog doesn't come up, so the check after the trigger also fails in that
    // case.
    bool kept = false;
    tp::answerNextDialog([&](QDialog* d) {
        auto* crop = qobject_cast<TextureCropDialog*>(d);
        ASSERT_NE(crop, nullptr);
        crop->ui->mWidthBox->setFocus();
        crop->ui->mWidthBox->selectAll();
        QTest::keyClicks(crop->ui->mWidthBox, "5");
        QTest::keyClick(crop->ui->mWidthBox, Qt::Key_Tab);  // the typed number taken, the dialog still up
        EXPECT_EQ(cur().cropW, 5) << "the crop is shown at once";
        kept = app().autosaveForQuit();  // what a quit signal runs
        d->reject();
    });
    tp::actionEntry("Crop...")->trigger();
    EXPECT_TRUE(kept);
    // Compared inside EXPECT_TRUE, so that a failure prints the message and not two whole
    // documents.
    EXPECT_TRUE(zt::readFile(autosave) == before) << "the autosave holds the crop of before";
    // Rejecting the dialog has to give back the width that was overwritten with 5 while it was
    // open.
    EXPECT_EQ(cur().cropW, width);
    EXPECT_FALSE(app().mBlockAutosave);
    std::remove(autosave.c_str());
}

TEST_F(TextureSettings, EnabledAndLiveUpdateBoxesDriveTheDocumentAndTheLibrary) {
    // The flag in the document and the state of the settings group have to change together, in
    // both directions.
    ui->mTextureEnabledBox->setChecked(false);
    EXPECT_FALSE(app().docData().Zonturing);
    EXPECT_FALSE(ui->mTextureStuff->isEnabled());
    ui->mTextureEnabledBox->setChecked(true);
    EXPECT_TRUE(app().docData().Zonturing);
    EXPECT_TRUE(ui->mTextureStuff->isEnabled());

    ui->mLiveUpdateBox->setChecked(true);
    EXPECT_TRUE(library().liveUpdate);
    ui->mLiveUpdateBox->setChecked(false);
    EXPECT_FALSE(library().liveUpdate);
    // The other direction: the library is changed without the box, which was just unticked, and a
    // refresh has to tick it.
    library().liveUpdate = true;
    page()->updateUI();
    EXPECT_TRUE(ui->mLiveUpdateBox->isChecked());
    library().liveUpdate = false;
}

TEST_F(TextureSettings, DisableGlowIsShownOnlyForExperiments) {
    // Off comes before on, so the loop ends with the box visible for the click-through check
    // below. isVisible() is also false while a parent is hidden, so this needs the page on screen.
    for (bool on : {false, true}) {
        Prefs::instance().expOn = on;
        page()->updateUI();
        EXPECT_EQ(ui->mNoGlowBox->isVisible(), on);
        EXPECT_EQ(ui->mZonpIcon->isVisible(), on);
    }
    ui->mNoGlowBox->setChecked(true);
    EXPECT_TRUE(cur().noGlow);
    EXPECT_FALSE(library().textures[2].noGlow);
    // The preferences are one object for the whole process, and a value left on would reach the
    // tests that follow.
    Prefs::instance().expOn = false;
}

// ---- The document's modified mark ------------------------------------------------------------

// A value typed into the focused box and confirmed with Return.
void typeInto(QDoubleSpinBox* box, const char* text) {
    box->setFocus();
    // With the old number selected, the typed characters replace it instead of being added to it.
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Presses the real button, so the dialog's own handling of OK runs as it does for a user.
void clickOk(QDialog* d) {
    auto* buttons = d->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Every edit of the library through the page marks the document as the settings of the other
// pages do, with no code of its own: the window's mark, the save question and the autosave
// follow it. Choosing another texture is no edit.
TEST_F(TextureSettings, EveryTextureEditMarksTheDocumentAndChoosingOneDoesNot) {
    MainWindow* w = tp::window();
    ASSERT_NE(w->mEditWatch, nullptr);
    const std::string other = dir.file("other.png");
    // Each picture has its own width: 32 for the first, 24 after the reload, 8 for the
    // replacement. The width of the current texture then tells which file was loaded.
    tp::writePicture(other, 8, 8, Qt::red);
    tp::writePicture(dir.file("add.png"), 4, 4, Qt::green);
    Prefs::instance().expOn = true;  // shows No Glow
    page()->updateUI();
    using tp::settled;
    // Rebuilds the menu before every pick, so its entries and ticks belong to the texture as the
    // previous edit left it.
    auto actionMenu = [] {
        page()->setupActionMenu();
        return page()->mActionMenu;
    };
    auto submenu = [&](const char* title) { return tp::actionSubmenu(title); };
    // A click on a check box's box.
    auto tick = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2)); };
    // Width 5 typed into the crop dialog, then its OK or Cancel clicked.
    auto cropWidth = [&](QDialogButtonBox::StandardButton answer) {
        tp::answerNextDialog([answer](QDialog* d) {
            auto* crop = qobject_cast<TextureCropDialog*>(d);
            ASSERT_NE(crop, nullptr);
            crop->ui->mWidthBox->setFocus();
            crop->ui->mWidthBox->selectAll();
            QTest::keyClicks(crop->ui->mWidthBox, "5");
            QTest::keyClick(crop->ui->mWidthBox, Qt::Key_Tab);  // the typed number taken
            QTest::mouseClick(crop->ui->buttonBox->button(answer), Qt::LeftButton);
        });
        pickFromMenu(actionMenu(), "Crop...");
    };
    struct Edit {
        const char* label;
        std::function<void()> act;
        bool marks;
    };
    // The edits run in this order on one library and build on each other. Live Update is turned on
    // and then off, Cancel comes before OK because after OK the width is already 5, and the
    // texture count goes from 3 to 4 with the split, to 5 with Add and back to 4 with Delete.
    const std::vector<Edit> edits = {
        {"choosing texture 2 in the palette", [] { tp::clickCell(0, 2); }, false},
        {"choosing texture 1 again", [] { tp::clickCell(0, 1); }, false},
        {"Flip Horizontal", [&] { pickFromMenu(actionMenu(), "Flip Horizontal"); }, true},
        {"Flip Vertical", [&] { pickFromMenu(actionMenu(), "Flip Vertical"); }, true},
        {"Blending Mode", [&] { pickFromMenu(submenu("Blending Mode"), "Overlay"); }, true},
        {"Sampling Mode", [&] { pickFromMenu(submenu("Sampling Mode"), "Nearest Neighbor"); }, true},
        {"Wrapping Mode", [&] { pickFromMenu(submenu("Wrapping Mode"), "Mirrored Tile"); }, true},
        {"Mapping Mode", [&] { pickFromMenu(page()->mMappingMenu, "Local"); }, true},
        {"Rotation box", [&] { typeInto(ui->mRotationSpinner, "45"); }, true},
        {"Scale box", [&] { typeInto(ui->mScaleSpinner, "3"); }, true},
        {"Opacity box", [&] { typeInto(ui->mOpacitySpinner, "0"); }, true},
        {"Live Update on", [&] { tick(ui->mLiveUpdateBox); }, true},
        {"Live Update off", [&] { tick(ui->mLiveUpdateBox); }, true},
        {"No Glow", [&] { tick(ui->mNoGlowBox); }, true},
        {"Crop... Cancel",
         [&] {
             // Read when the edit runs and not when the table is built, so edits earlier in the
             // list are taken into account.
             const int width = cur().cropW;
             cropWidth(QDialogButtonBox::Cancel);
             EXPECT_EQ(cur().cropW, width);
         },
         false},
        {"Crop... OK",
         [&] {
             cropWidth(QDialogButtonBox::Ok);
             EXPECT_EQ(cur().cropW, 5);
         },
         true},
        {"Split into Tiles... OK",
         [&] {
             tp::answerNextDialog([](QDialog* d) {
                 d->findChild<QSpinBox*>("mColsBox")->setValue(2);
                 clickOk(d);
             });
             pickFromMenu(actionMenu(), "Split into Tiles...");
             EXPECT_EQ(library().textures.size(), 4u);
         },
         true},
        {"Reload from disk (the file changed)",
         [&] {
             tp::writePicture(dir.file("t.png"), 24, 24, Qt::blue);
             pickFromMenu(actionMenu(), "Reload from disk");
             EXPECT_EQ(cur().data.width, 24);
         },
         true},
        {"Replace...",
         [&] {
             setenv("ZONELS_FILE_ANSWER", other.c_str(), 1);
             pickFromMenu(actionMenu(), "Replace...");
             EXPECT_EQ(cur().data.width, 8);
         },
         true},
        {"Make White", [&] { pickFromMenu(actionMenu(), "Make White"); }, true},
        {"Add",
         [&] {
             setenv("ZONELS_FILE_ANSWER", dir.file("add.png").c_str(), 1);
             QTest::mouseClick(ui->mAddButton, Qt::LeftButton);
             EXPECT_EQ(library().textures.size(), 5u);
         },
         true},
        {"Delete",
         [&] {
             pickFromMenu(actionMenu(), "Delete");
             EXPECT_EQ(library().textures.size(), 4u);
         },
         true},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.label);
        // As a save leaves the document, without the cost of writing it each time.
        tp::asJustSaved();
        // Waiting before the edit keeps a late effect of the turn before from being counted here;
        // waiting after it gives the marks time to arrive.
        ASSERT_TRUE(settled());
        e.act();
        ASSERT_TRUE(settled());
        // All three marks have to agree, so an edit that reaches the title bar but not the
        // autosave still fails.
        EXPECT_EQ(app().mNeedsSave, e.marks);
        EXPECT_EQ(app().mNeedsAutosave, e.marks);
        EXPECT_EQ(w->isWindowModified(), e.marks);
    }
    // Environment variables last as long as the process, so a leftover answer would be given to
    // the next test's file dialog.
    unsetenv("ZONELS_FILE_ANSWER");
    Prefs::instance().expOn = false;
}

}  // namespace
