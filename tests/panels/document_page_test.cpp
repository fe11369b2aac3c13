// The Document page with the whole main window under Xvfb: each control against its document
// value both ways, values from a document outside the controls' ranges, the wrapped canvas and
// its warning, the canvas type and the image chooser, the check boxes that apply all their
// settings together, the refresh that must not write back, and the focus rule.
#include "panels/PanelWindow.h"

#include "core/DocData.h"
#include "core/ZonelApp.h"
#include "mainwindow/ROWindow.h"
#include "panels/ExportDialog.h"
#include "panels/GridWidget.h"
#include "panels/RGBPicker.h"
#include "panels/RenderOptions.h"
#include "support/TestUtil.h"

#include "ui_ExportDialog.h"
#include "ui_GridWidget.h"
#include "ui_MainWindow.h"

#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using pw::app;
using pw::waitFor;
using pw::window;

std::uint32_t bits(float f) {
    std::uint32_t out = 0;
    std::memcpy(&out, &f, sizeof out);
    return out;
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class DocumentPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The boxes take the keyboard focus: on an X server of its own nothing else takes it.
        ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start";
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        page = w->mRenderOptions->mGridWidget;
        ASSERT_NE(page, nullptr);
        ui = page->ui;
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        unsetenv("ZONELS_FILE_ANSWER");
        app().newFile();
        page->updateInterfaceForCurrentVersion();
        page->updateUI();
        ASSERT_TRUE(wt::showPanelPage(3)) << "the Document page is not shown";
    }
    void TearDown() override { unsetenv("ZONELS_FILE_ANSWER"); }

    DocData& doc() { return app().docData(); }
    // A plain 8 x 8 image file in the test's folder.
    std::string imageFile() {
        QImage image(8, 8, QImage::Format_RGBA8888);
        image.fill(QColor(10, 200, 30));
        const std::string path = folder.file("canvas.png");
        image.save(QString::fromStdString(path));
        return path;
    }

    MainWindow* w = nullptr;
    GridWidget* page = nullptr;
    Ui_GridWidget* ui = nullptr;
    zt::TempDir folder;
};

// ---- Value mappings ----------------------------------------------------------------------------

TEST_F(DocumentPage, ControlsShowTheDocumentHeldToTheirRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float width;
        int widthSlider;
        const char* widthBox;
        std::uint8_t transparency;
        int opacitySlider;
        const char* opacityBox;
        std::uint8_t canvasType;
        int canvasItem;
    };
    const std::vector<Case> cases = {
        {0.05f, 50, "0.050", 0, 255, "1.00", 0, 0},
        {0.123f, 123, "0.123", 100, 155, "0.61", 1, 1},
        {0.5f, 500, "0.500", 255, 0, "0.00", 2, 2},
        {0.0f, 0, "0.000", 1, 254, "1.00", 3, 3},
        // From a document the page cannot have written: held to the ranges, NaN at the minimum,
        // and a canvas type it does not know shows the first item.
        {nan, 0, "0.000", 128, 127, "0.50", 4, 0},
        {-nan, 0, "0.000", 7, 248, "0.97", 255, 0},
        {-0.25f, 0, "0.000", 0, 255, "1.00", 200, 0},
        {7.0f, 500, "0.500", 0, 255, "1.00", 0, 0},
        {inf, 500, "0.500", 0, 255, "1.00", 0, 0},
        {-inf, 0, "0.000", 0, 255, "1.00", 0, 0},
        {std::numeric_limits<float>::max(), 500, "0.500", 0, 255, "1.00", 0, 0},
    };
    for (const Case& c : cases) {
        doc().outlineWidth = c.width;
        doc().ZonelTransparency = c.transparency;
        doc().canvasType = c.canvasType;
        unsigned char before[DocData::kSize];
        doc().toBytes(before);
        page->updateUI();
        EXPECT_EQ(ui->mOutlineWidthSlider->value(), c.widthSlider) << c.width;
        EXPECT_EQ(ui->mOutlineWidthSpinner->text().toStdString(), c.widthBox) << c.width;
        EXPECT_EQ(ui->mOpacitySlider->value(), c.opacitySlider) << int(c.transparency);
        EXPECT_EQ(ui->mOpacitySpinner->text().toStdString(), c.opacityBox) << int(c.transparency);
        EXPECT_EQ(ui->mCanvasBGBox->currentIndex(), c.canvasItem) << int(c.canvasType);
        // Showing a value the controls cannot hold changes nothing in the document.
        unsigned char after[DocData::kSize];
        doc().toBytes(after);
        EXPECT_EQ(std::memcmp(before, after, DocData::kSize), 0) << c.width << " " << int(c.canvasType);
    }
    // Canvas ends from anywhere in the 32-bit range: the boxes hold them, the warning's
    // arithmetic stays defined.
    doc().wrapped = true;
    for (int end : {std::numeric_limits<int>::min(), -5, 1, 3, 513, std::numeric_limits<int>::max()}) {
        doc().cropX0 = end == std::numeric_limits<int>::max() ? std::numeric_limits<int>::min() : 0;
        doc().cropX1 = end;
        doc().cropY1 = end;
        page->updateUI();
        EXPECT_EQ(ui->mWidthBox->value(), std::clamp(end, 2, ZonelApp::ZONEL_WIDTH)) << end;
        EXPECT_EQ(ui->mHeightBox->value(), std::clamp(end, 2, ZonelApp::ZONEL_HEIGHT)) << end;
        EXPECT_EQ(doc().cropX1, end);
    }
}

TEST_F(DocumentPage, EachControlWritesItsValueAndMovesItsPartner) {
    struct Case {
        const char* what;
        std::function<void(Ui_GridWidget*)> act;
        float width;
        std::uint8_t transparency;
        int widthSlider;
        const char* widthBox;
        int opacitySlider;
        const char* opacityBox;
    };
    // A new document: width 0.05, transparency 0.
    const std::vector<Case> cases = {
        {"outline slider 50", [](Ui_GridWidget* u) { u->mOutlineWidthSlider->setValue(50); }, 0.05f, 0, 50, "0.050", 255,
         "1.00"},
        {"outline slider 7", [](Ui_GridWidget* u) { u->mOutlineWidthSlider->setValue(7); }, 0.007f, 0, 7, "0.007", 255,
         "1.00"},
        {"outline box 0.123", [](Ui_GridWidget* u) { u->mOutlineWidthSpinner->setValue(0.123); }, 0.123f, 0, 123, "0.123",
         255, "1.00"},
        {"outline box 0.5", [](Ui_GridWidget* u) { u->mOutlineWidthSpinner->setValue(0.5); }, 0.5f, 0, 500, "0.500", 255,
         "1.00"},
        {"opacity slider 0", [](Ui_GridWidget* u) { u->mOpacitySlider->setValue(0); }, 0.05f, 255, 50, "0.050", 0, "0.00"},
        {"opacity slider 200", [](Ui_GridWidget* u) { u->mOpacitySlider->setValue(200); }, 0.05f, 55, 50, "0.050", 200,
         "0.78"},
        {"opacity box 0.5", [](Ui_GridWidget* u) { u->mOpacitySpinner->setValue(0.5); }, 0.05f, 127, 50, "0.050", 127,
         "0.50"},
        {"opacity box 0", [](Ui_GridWidget* u) { u->mOpacitySpinner->setValue(0.0); }, 0.05f, 255, 50, "0.050", 0, "0.00"},
    };
    for (const Case& c : cases) {
        app().newFile();
        page->updateUI();
        c.act(ui);
        EXPECT_EQ(bits(doc().outlineWidth), bits(c.width)) << c.what << " " << doc().outlineWidth;
        EXPECT_EQ(int(doc().ZonelTransparency), int(c.transparency)) << c.what;
        EXPECT_EQ(ui->mOutlineWidthSlider->value(), c.widthSlider) << c.what;
        EXPECT_EQ(ui->mOutlineWidthSpinner->text().toStdString(), c.widthBox) << c.what;
        EXPECT_EQ(ui->mOpacitySlider->value(), c.opacitySlider) << c.what;
        EXPECT_EQ(ui->mOpacitySpinner->text().toStdString(), c.opacityBox) << c.what;
    }
    // The box's 127 reads back as the slider's 128.
    app().newFile();
    page->updateUI();
    ui->mOpacitySpinner->setValue(0.5);
    page->updateUI();
    EXPECT_EQ(ui->mOpacitySlider->value(), 128);
    EXPECT_EQ(int(doc().ZonelTransparency), 127);
}

TEST_F(DocumentPage, SizeBoxesSetTheCanvasEndsAndClampThePanAtOnce) {
    struct Case {
        QSpinBox* box;
        int value;
        std::int32_t DocData::*end;
    };
    for (const Case& c : {Case{ui->mWidthBox, 40, &DocData::cropX1}, Case{ui->mHeightBox, 30, &DocData::cropY1}}) {
        app().newFile();
        page->updateUI();
        doc().panX = 1.0e6f;
        doc().panY = -1.0e6f;
        c.box->setValue(c.value);
        EXPECT_EQ(doc().*c.end, c.value) << c.box->objectName().toStdString();
        EXPECT_NE(doc().panX, 1.0e6f);
        EXPECT_NE(doc().panY, -1.0e6f);
        // Already within the new canvas: a second clamp moves nothing.
        const float x = doc().panX, y = doc().panY;
        app().pan(0, 0);
        EXPECT_EQ(doc().panX, x);
        EXPECT_EQ(doc().panY, y);
    }
    // The boxes reach the allocated grid and no further.
    ui->mWidthBox->setValue(ZonelApp::ZONEL_WIDTH + 10);
    EXPECT_EQ(doc().cropX1, ZonelApp::ZONEL_WIDTH);
    ui->mHeightBox->setValue(1);
    EXPECT_EQ(doc().cropY1, 2);
}

// A size typed here is no undo step of its own and goes into none: a Line drag after it keeps it
// (the drag's preview returns to the snapshot at every move), and undoing that drag takes the
// line away but leaves the size.
TEST_F(DocumentPage, ATypedSizeStaysThroughALineDragAndItsUndo) {
    app().zoomStandard();
    app().setPan(0, 0);
    QWidget* canvas = w->getGLWidget();
    const QPoint middle = canvas->rect().center();
    w->ui->mPaintButton->click();
    wt::dragOnCanvas(middle + QPoint(20, 20), middle + QPoint(100, 20));  // a step before
    ASSERT_EQ(app().mUndoStates.size(), 1u);
    const std::vector<unsigned char> painted = pw::cellBytes();

    ASSERT_TRUE(wt::activate(w->mFloater));
    ui->mWidthBox->setFocus();
    ASSERT_TRUE(waitFor([&] { return ui->mWidthBox->hasFocus(); }));
    ui->mWidthBox->selectAll();
    QTest::keyClicks(ui->mWidthBox, "50");
    QTest::keyClick(ui->mWidthBox, Qt::Key_Return);
    ASSERT_EQ(doc().cropX1, 50);

    ASSERT_TRUE(wt::activate(w));
    w->ui->mLineButton->click();
    wt::dragOnCanvas(middle + QPoint(20, 60), middle + QPoint(140, 80));
    EXPECT_EQ(doc().cropX1, 50) << "the Line drag took the typed size back";
    ASSERT_NE(pw::cellBytes(), painted) << "the Line drag drew nothing";

    canvas->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas; }));
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pw::cellBytes(), painted) << "Ctrl+Z did not take the line away";
    EXPECT_EQ(doc().cropX1, 50) << "undoing the line took the typed size back";
    EXPECT_EQ(ui->mWidthBox->value(), 50);
    w->ui->mPaintButton->click();
}

// ---- Wrapped canvas ----------------------------------------------------------------------------

TEST_F(DocumentPage, WrappedCanvasHidesTrimmingAndWarnsOfOddSizes) {
    struct Case {
        bool wrapped;
        int x0, x1, y0, y1;
        bool warning;
    };
    // The warning measures end minus start.
    const std::vector<Case> cases = {
        {true, 0, 40, 0, 30, false}, {true, 0, 41, 0, 30, true},  {true, 0, 40, 0, 31, true},
        {true, 1, 41, 0, 30, false}, {true, 1, 40, 3, 31, true},  {false, 0, 41, 0, 31, false},
        {false, 0, 40, 0, 30, false},
    };
    for (const Case& c : cases) {
        app().newFile();
        doc().cropX0 = c.x0;
        doc().cropX1 = c.x1;
        doc().cropY0 = c.y0;
        doc().cropY1 = c.y1;
        page->updateUI();
        // Through the check box, as the user does.
        ui->mWrappedBox->setChecked(c.wrapped);
        const std::string what = std::to_string(c.x1 - c.x0) + " x " + std::to_string(c.y1 - c.y0);
        EXPECT_EQ(doc().wrapped, c.wrapped) << what;
        EXPECT_EQ(ui->mBorderBox->isHidden(), c.wrapped) << what;
        EXPECT_EQ(ui->mEvenWarning->isHidden(), !c.warning) << what;
        EXPECT_EQ(ui->mEvenWarning->isVisible(), c.warning) << what;
    }
    // Unchecking brings trimming back and takes the warning away.
    app().newFile();
    doc().cropX1 = 41;
    page->updateUI();
    ui->mWrappedBox->setChecked(true);
    ASSERT_TRUE(ui->mEvenWarning->isVisible());
    ui->mWrappedBox->setChecked(false);
    EXPECT_TRUE(ui->mBorderBox->isVisible());
    EXPECT_FALSE(ui->mEvenWarning->isVisible());
    // The warning is painted red.
    ui->mWrappedBox->setChecked(true);
    const auto redPixels = [&] {
        const QImage shot = ui->mEvenWarning->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90) ++red;
            }
        return red;
    };
    waitFor([&] { return ui->mEvenWarning->isVisible() && redPixels() > 20; });
    EXPECT_GT(redPixels(), 20);
}

// ---- Canvas type and image ----------------------------------------------------------------------

TEST_F(DocumentPage, ImageCanvasTypesAskForAnImageOnlyWhenThereIsNone) {
    struct Case {
        int item;
        bool hasImage;
        bool asks;
    };
    const std::vector<Case> cases = {
        {0, false, false}, {1, false, false}, {2, false, true}, {3, false, true},
        {0, true, false},  {1, true, false},  {2, true, false}, {3, true, false},
    };
    const std::string image = imageFile();
    for (const Case& c : cases) {
        app().newFile();
        if (c.hasImage) {
            app().loadCanvasImage(image);
            ASSERT_NE(doc().mCanvasImageBuffer, nullptr);
        }
        doc().canvasType = c.item == 0 ? 1 : 0;
        page->updateUI();
        const std::size_t mark = zt::logMark();
        ui->mCanvasBGBox->setCurrentIndex(c.item);
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(count(log, "FILE DIALOG: Import Zonel Texture"), c.asks ? 1 : 0) << c.item << " " << c.hasImage;
        // Cancelled, the chosen type stays.
        EXPECT_EQ(int(doc().canvasType), c.item);
        EXPECT_EQ(ui->mCanvasBGBox->currentIndex(), c.item);
    }
}

TEST_F(DocumentPage, AChosenImageTurnsTheCanvasIntoItsImageType) {
    struct Case {
        std::uint8_t from, to;
    };
    const std::string image = imageFile();
    const std::string broken = folder.file("broken.png");
    zt::writeFile(broken, "\x89PNG\r\n\x1a\n not really");
    // The dialog's answers, one per question: the image three times, then the broken file.
    const std::string answers = image + "\n" + image + "\n" + image + "\n" + broken + "\n";
    setenv("ZONELS_FILE_ANSWER", answers.c_str(), 1);
    for (const Case& c : {Case{ZonelApp::Color, ZonelApp::ImageColor}, Case{ZonelApp::Transparent, ZonelApp::ImageTransparent},
                          Case{ZonelApp::ImageColor, ZonelApp::ImageColor}}) {
        app().newFile();
        doc().canvasType = c.from;
        page->updateUI();
        ui->mChooseCanvasImageButton->click();
        EXPECT_EQ(int(doc().canvasType), int(c.to));
        EXPECT_EQ(ui->mCanvasBGBox->currentIndex(), int(c.to));
        EXPECT_EQ(doc().mCanvasImageWidth, 8);
    }
    // An image that does not load: one alert, and the canvas as it was.
    const std::int32_t width = doc().mCanvasImageWidth;
    const std::size_t mark = zt::logMark();
    page->chooseCanvasImage();
    unsetenv("ZONELS_FILE_ANSWER");
    const std::string log = zt::logSince(mark);
    EXPECT_EQ(count(log, "ALERT: "), 1) << log;
    EXPECT_NE(log.find("Couldn't load canvas BG image " + broken), std::string::npos) << log;
    EXPECT_EQ(int(doc().canvasType), int(ZonelApp::ImageColor));
    EXPECT_EQ(doc().mCanvasImageWidth, width);
}

// ---- Check boxes ---------------------------------------------------------------------------------

// Whichever check box (or the canvas type) changes, all six settings come from the controls; only
// the halftone box also refreshes the main window's widgets.
TEST_F(DocumentPage, EveryCheckBoxAppliesAllSixSettings) {
    struct Case {
        const char* what;
        std::function<void(Ui_GridWidget*)> toggle;
        bool refreshesWindow;
    };
    const std::vector<Case> cases = {
        {"show grid", [](Ui_GridWidget* u) { u->mShowGridButton->toggle(); }, false},
        {"trim border", [](Ui_GridWidget* u) { u->mBorderBox->toggle(); }, false},
        {"empty grid", [](Ui_GridWidget* u) { u->mEmptyGridBox->toggle(); }, false},
        {"halftone", [](Ui_GridWidget* u) { u->mHalftoneBox->toggle(); }, true},
        {"wrapped", [](Ui_GridWidget* u) { u->mWrappedBox->toggle(); }, false},
        {"canvas type", [](Ui_GridWidget* u) { u->mCanvasBGBox->setCurrentIndex(1); }, false},
    };
    for (const Case& c : cases) {
        app().newFile();
        page->updateUI();
        // The document changes behind the page's back; the controls still show the old values.
        DocData& d = doc();
        d.HideGrid = !d.HideGrid;
        d.gridDisabled = !d.gridDisabled;
        d.canvasType = 7;
        d.exportBorders = !d.exportBorders;
        d.halftone = !d.halftone;
        d.wrapped = !d.wrapped;
        // Every refresh of the window's widgets empties the zoom text.
        w->ui->mZoomText->setText("marked");
        c.toggle(ui);
        EXPECT_EQ(d.HideGrid, ui->mEmptyGridBox->isChecked()) << c.what;
        EXPECT_EQ(d.gridDisabled, !ui->mShowGridButton->isChecked()) << c.what;
        EXPECT_EQ(int(d.canvasType), ui->mCanvasBGBox->currentIndex()) << c.what;
        EXPECT_EQ(d.exportBorders, !ui->mBorderBox->isChecked()) << c.what;
        EXPECT_EQ(d.halftone, ui->mHalftoneBox->isChecked()) << c.what;
        EXPECT_EQ(d.wrapped, ui->mWrappedBox->isChecked()) << c.what;
        EXPECT_EQ(w->ui->mZoomText->text().isEmpty(), c.refreshesWindow) << c.what;
    }
}

TEST_F(DocumentPage, ColourButtonsShowTheDocumentsColours) {
    const unsigned char grid[4] = {250, 20, 20, 255};
    const unsigned char canvas[4] = {20, 20, 250, 255};
    std::memcpy(doc().gridColor, grid, 4);
    std::memcpy(doc().canvasColor, canvas, 4);
    page->updateUI();
    for (const auto& [button, colour] : {std::pair{ui->mColorPickButton, QColor(250, 20, 20)},
                                         std::pair{ui->mCanvasColorButton, QColor(20, 20, 250)}}) {
        const QRgb want = colour.rgb();
        const auto shown = [target = button] { return QColor(target->grab().toImage().pixel(3, 3)).rgb(); };
        waitFor([&] { return shown() == want; });
        EXPECT_EQ(shown(), want) << button->objectName().toStdString();
    }
}

// ---- A refresh writes nothing back ----------------------------------------------------------------

TEST_F(DocumentPage, RefreshAfterReadingADocumentWritesNothingBack) {
    // A document whose values no control holds exactly.
    ZonelApp& core = app();
    core.newFile();
    DocData& d = doc();
    d.glowAmount = 0.3f;
    d.glowRadius = 7.77f;
    d.outlineWidth = 0.123f;
    d.ZonelTransparency = 100;
    d.cropX1 = 37;
    d.cropY1 = 23;
    d.wrapped = true;
    // A canvas type the page shows as its first item.
    d.canvasType = 5;
    const std::string path = folder.file("values.znl");
    ASSERT_TRUE(core.save(path));
    core.newFile();
    ASSERT_TRUE(core.read(path, false));
    // A painting colour between the bytes the Color page shows.
    core.mForegroundColor = QMath::Vec3(0.1234567f, 0.5f, 0.987654f);
    pw::runPostedEvents();  // what the read left queued, and the window's next tick
    w->tick();

    const DocData before = d;
    const QMath::Vec3 colour = core.mForegroundColor;
    w->reloadGUIValues(true);
    page->updateUI();
    w->mRGBPicker->setColor(QColor(1, 2, 3));
    w->reloadGUIValues(true);
    pw::runPostedEvents();  // what the refresh left queued, and the window's next tick
    w->tick();

    ASSERT_EQ(bits(before.glowAmount), bits(0.3f));
    ASSERT_EQ(before.ZonelTransparency, 100);
    ASSERT_EQ(before.canvasType, 5);
    EXPECT_EQ(ui->mCanvasBGBox->currentIndex(), 0);
    EXPECT_EQ(ui->mOpacitySlider->value(), 155);
#define SAME(field) EXPECT_EQ(d.field, before.field) << #field
#define SAME_FLOAT(field) EXPECT_EQ(bits(d.field), bits(before.field)) << #field
    SAME(cropX0);
    SAME(cropX1);
    SAME(cropY0);
    SAME(cropY1);
    for (int k = 0; k < 4; ++k) {
        SAME(gridColor[k]);
        SAME(canvasColor[k]);
    }
    SAME(reserved);
    SAME_FLOAT(glowAmount);
    SAME_FLOAT(glowRadius);
    SAME(glowInvert);
    SAME(canvasType);
    SAME(glowDisabled);
    SAME_FLOAT(outlineWidth);
    SAME(mGlowPatternWidth);
    SAME(mGlowPatternHeight);
    SAME(hasCustomGlow);
    SAME(gridDisabled);
    SAME(exportBorders);
    SAME(mCanvasImageWidth);
    SAME(mCanvasImageHeight);
    SAME(HideGrid);
    SAME(ZonelTransparency);
    SAME(CIBufferCompressedSize);
    SAME(Zonturing);
    SAME_FLOAT(zoom);
    SAME_FLOAT(panX);
    SAME_FLOAT(panY);
    SAME(halftone);
    SAME(wrapped);
    EXPECT_EQ(std::memcmp(d.tail, before.tail, sizeof d.tail), 0);
#undef SAME
#undef SAME_FLOAT
    EXPECT_EQ(bits(core.mForegroundColor.x), bits(colour.x));
    EXPECT_EQ(bits(core.mForegroundColor.y), bits(colour.y));
    EXPECT_EQ(bits(core.mForegroundColor.z), bits(colour.z));
}

// ---- Focus ------------------------------------------------------------------------------------------

TEST_F(DocumentPage, LeavingThePageEndsABoxsEdit) {
    for (QWidget* box : std::initializer_list<QWidget*>{ui->mWidthBox, ui->mHeightBox, ui->mOutlineWidthSpinner,
                                                        ui->mOpacitySpinner}) {
        // The user clicks into the panel, then into the box.
        ASSERT_TRUE(wt::activate(w->mFloater));
        box->setFocus();
        ASSERT_TRUE(pw::waitFor([&] { return box->hasFocus(); })) << box->objectName().toStdString();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(page, &leave);
        EXPECT_TRUE(waitFor([&] { return !box->hasFocus(); })) << box->objectName().toStdString();
    }
}

// Changes the program makes to the document itself show on the page at once, while the page is
// on show, without another page shown in between.
TEST_F(DocumentPage, ChangesMadeElsewhereShowAtOnce) {
    doc().cropX1 = 12;
    doc().cropY1 = 10;
    page->updateUI();
    ASSERT_EQ(ui->mCanvasBGBox->currentText(), "Color");
    ASSERT_TRUE(ui->mShowGridButton->isChecked());

    // Edit > Flatten To Canvas Image: when the picture is written the canvas is Image+Color.
    app().mNeedsSave = false;
    w->ui->actionFlattenCanvas->trigger();
    ASSERT_TRUE(waitFor([&] { return w->mExportDialog && w->mExportDialog->isVisible(); }));
    w->mExportDialog->ui->mRezBox->setValue(4);
    QTest::mouseClick(w->mExportDialog->ui->mButtonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return doc().canvasType == ZonelApp::ImageColor && !w->mFlattenAfterExport; }));
    EXPECT_EQ(ui->mCanvasBGBox->currentText(), "Image+Color");
    EXPECT_EQ(static_cast<QWidget*>(w->mFloater->mCurrentPage), static_cast<QWidget*>(page));

    // The tool bar's grid button and View > Grid: "Show Grid" follows at once, so that a check
    // box of the page, which applies all its settings, keeps the grid as the user left it.
    QTest::mouseClick(w->ui->mGridButton, Qt::LeftButton);
    ASSERT_TRUE(doc().gridDisabled);
    EXPECT_FALSE(ui->mShowGridButton->isChecked());
    w->ui->actionGrid->trigger();
    ASSERT_FALSE(doc().gridDisabled);
    EXPECT_TRUE(ui->mShowGridButton->isChecked());
    QTest::mouseClick(w->ui->mGridButton, Qt::LeftButton);
    ASSERT_TRUE(doc().gridDisabled);
    const QPoint onBox(8, ui->mHalftoneBox->height() / 2);  // on its tick box
    QTest::mouseClick(ui->mHalftoneBox, Qt::LeftButton, Qt::NoModifier, onBox);
    EXPECT_TRUE(doc().halftone);
    EXPECT_TRUE(doc().gridDisabled);
    QTest::mouseClick(ui->mHalftoneBox, Qt::LeftButton, Qt::NoModifier, onBox);
    QTest::mouseClick(w->ui->mGridButton, Qt::LeftButton);
}

}  // namespace
