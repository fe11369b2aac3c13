// The dialogs that edit the document live, in-process with the one main window under Xvfb: colour
// adjustment (values, Cancel, one undo step whatever was open before, no autosave meanwhile),
// canvas properties (values, Cancel, the line-preview preference, the grid's limits) and image
// import (the file hook, modes and scale, Cancel, one undo step, unreadable files).
#include "panels/PanelWindow.h"

#include "core/UndoField.h"
#include "foundation/Prefs.h"
#include "modes/EmbossDrawer.h"
#include "panels/ColorAdjustmentDialog.h"
#include "panels/DocumentSettingsWidget.h"
#include "panels/GridWidget.h"
#include "panels/ImportDialog.h"
#include "panels/RQColorDialog.h"
#include "panels/RenderOptions.h"
#include "ui_AdjustmentsDialog.h"
#include "ui_CanvasSizeDialog.h"
#include "ui_ImportDialog.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QKeyEvent>
#include <QPointer>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>

namespace {

using pw::app;
using pw::cellBytes;
using pw::waitFor;

class LiveDialogs : public pw::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        unsetenv("ZONELS_FILE_ANSWER");
        pw::colourfulDocument();
        app().releaseAutosave();
    }
    void TearDown() override {
        if (w && w->mColorAdjustmentDialog && w->mColorAdjustmentDialog->isVisible()) w->mColorAdjustmentDialog->reject();
        unsetenv("ZONELS_FILE_ANSWER");
        app().selectNone();
        app().releaseAutosave();
    }

    RQColorDialog* clickBasicColour(QAbstractButton* button) { return pw::clickBasicColour(w, button); }

    ColorAdjustmentDialog* openAdjustments() {
        w->showColorAdjustmentDialog();
        return w->mColorAdjustmentDialog;
    }
    std::string lastLabel() const {
        return app().mUndoStates.empty() ? std::string() : app().mUndoStates[std::size_t(app().mUndoIndex) - 1]->label;
    }
};

// ---- Colour adjustment ---------------------------------------------------------------------------

TEST_F(LiveDialogs, AdjustmentsStartFromTheSnapshotAndPairTheControls) {
    const auto opening = cellBytes();
    ColorAdjustmentDialog* d = openAdjustments();
    ASSERT_NE(d, nullptr);
    Ui_AdjustmentsDialog* ui = d->ui;
    EXPECT_EQ(ui->mSatSpinner->value(), 100.0);
    EXPECT_EQ(ui->mHueSlider->value(), 0);

    ui->mSatSlider->setValue(0);
    EXPECT_EQ(ui->mSatSpinner->value(), 0.0);
    EXPECT_NE(cellBytes(), opening) << "saturation 0 changes the colourful canvas";
    ui->mSatSlider->setValue(100);
    EXPECT_EQ(cellBytes(), opening) << "each change starts again from the snapshot";

    // Typed values: the slider takes the value truncated toward zero and clamped to its range;
    // the spin box's value is what is applied.
    struct Case {
        QDoubleSpinBox* spinner;
        QSlider* slider;
        double typed;
        int slid;
    };
    const Case cases[] = {{ui->mBrightnessSpinner, ui->mBrightnessSlider, 12.5, 12},
                          {ui->mHueSpinner, ui->mHueSlider, -300.0, -180},
                          {ui->mHueSpinner, ui->mHueSlider, 250.0, 180},
                          {ui->mHueSpinner, ui->mHueSlider, -0.5, 0},
                          {ui->mContrastSpinner, ui->mContrastSlider, 199.99, 199}};
    for (const Case& c : cases) {
        c.spinner->setValue(c.typed);
        EXPECT_EQ(c.slider->value(), c.slid) << c.typed;
        EXPECT_EQ(c.spinner->value(), c.typed);
        c.spinner->setValue(c.spinner == ui->mHueSpinner ? 0.0 : 100.0);
    }
    EXPECT_EQ(cellBytes(), opening);

    // 12.5 and 12 give different colours: the spin box's value is applied, not the slider's.
    ui->mBrightnessSpinner->setValue(12.5);
    const auto at125 = cellBytes();
    ui->mBrightnessSpinner->setValue(12.0);
    EXPECT_NE(cellBytes(), at125);

    d->reject();
    EXPECT_EQ(cellBytes(), opening);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(app().mUndoStates.empty()) << "Cancel records nothing";

    // Reopening shows neutral values whatever was chosen before.
    d = openAdjustments();
    EXPECT_EQ(d->ui->mBrightnessSpinner->value(), 100.0);
    EXPECT_EQ(d->ui->mBrightnessSlider->value(), 100);
    d->reject();
}

TEST_F(LiveDialogs, AdjustmentOkIsOneNamedStepEvenOnAFreshDocument) {
    const auto opening = cellBytes();
    ASSERT_TRUE(app().mUndoStates.empty());
    ColorAdjustmentDialog* d = openAdjustments();
    d->ui->mSatSlider->setValue(0);
    d->ui->mHueSpinner->setValue(90);
    d->ui->mContrastSlider->setValue(150);
    const auto adjusted = cellBytes();
    d->accept();
    EXPECT_EQ(cellBytes(), adjusted) << "OK keeps the result";
    ASSERT_EQ(app().mUndoStates.size(), 1u);
    EXPECT_EQ(lastLabel(), "Color Adjustment");
    EXPECT_TRUE(app().mNeedsSave) << "the document is marked changed";
    EXPECT_TRUE(waitFor([&] { return w->isWindowModified() || w->windowTitle().contains('*'); }))
        << "the title does not mark the document changed";
    app().undo();
    EXPECT_EQ(cellBytes(), opening) << "one Undo restores the opening colours";
    app().redo();
    EXPECT_EQ(cellBytes(), adjusted);
}

TEST_F(LiveDialogs, AnEditLeftOpenKeepsItsOwnStep) {
    const auto original = cellBytes();
    // A paint stroke still open when the dialog opens.
    app().startStroke();
    for (int col = 0; col < 5; ++col) {
        Zonel& z = app().mZonels[col];
        z.color[0] = 255, z.color[1] = z.color[2] = 0, z.color[3] = 255;
    }
    const auto painted = cellBytes();

    ColorAdjustmentDialog* d = openAdjustments();
    d->ui->mHueSpinner->setValue(120);
    d->accept();
    EXPECT_EQ(app().mUndoStates.size(), 2u);
    EXPECT_EQ(lastLabel(), "Color Adjustment");
    app().undo();
    EXPECT_EQ(cellBytes(), painted);
    app().undo();
    EXPECT_EQ(cellBytes(), original);
}

TEST_F(LiveDialogs, AClearLeftOpenIsUndoneAfterOkOrCancel) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        pw::colourfulDocument();
        const auto original = cellBytes();
        app().clear(true, false, false);  // its step stays open
        const auto cleared = cellBytes();
        ColorAdjustmentDialog* d = openAdjustments();
        d->ui->mBrightnessSpinner->setValue(150);
        if (ok) {
            d->accept();
            // Transparent black stays so under any adjustment: an OK that changed nothing leaves
            // no step of its own, and the next Undo is the Clear's.
            EXPECT_EQ(cellBytes(), cleared);
        } else {
            d->reject();
            EXPECT_EQ(cellBytes(), cleared);
        }
        app().undo();
        EXPECT_EQ(cellBytes(), original) << "the Clear is undone";
    }
}

TEST_F(LiveDialogs, AutosaveWhileTheAdjustmentIsOpenKeepsTheColoursOfBefore) {
    const std::string autosave = ZonelApp::getAutosaveName();
    std::filesystem::remove(autosave);
    app().selectAll();
    const auto opening = cellBytes();
    const auto openingSelection = app().mSelection;
    app().setNeedsSave();
    std::string before;
    ASSERT_TRUE(app().documentBytes(before));
    ColorAdjustmentDialog* d = openAdjustments();
    d->ui->mSatSlider->setValue(10);
    app().mAutosaveTimer = 0.0f;
    for (int i = 0; i < 400; ++i) app().update(0.09f);  // 36 s of ticks
    EXPECT_TRUE(zt::readFile(autosave) == before) << "the autosave is the document of before, not the preview";
    d->reject();
    EXPECT_EQ(cellBytes(), opening);
    ASSERT_EQ(app().mSelection.size(), openingSelection.size());
    for (std::size_t i = 0; i < openingSelection.size(); ++i)
        ASSERT_EQ(std::memcmp(app().mSelection[i].color, openingSelection[i].color, 4), 0) << i;
    // Released afterwards: the pending autosave writes the document as it is now.
    std::filesystem::remove(autosave);
    app().mAutosaveTimer = 0.0f;
    app().update(0.01f);
    EXPECT_TRUE(std::filesystem::exists(autosave));
    std::filesystem::remove(autosave);
}

// ---- The colour dialog ---------------------------------------------------------------------------

// The Document page's canvas and grid colours and the Bevel mode's light colour, previewed in the
// document as the user clicks a basic colour in the shared colour dialog: until OK or Cancel,
// every autosave (the tick's, and a quit signal's) writes the colour of before in their place,
// and an edit made on the canvas meanwhile as it is. After OK or Cancel the autosave writes the
// document as it is.
TEST_F(LiveDialogs, AutosaveWhileTheColourDialogPreviewsKeepsTheColourOfBefore) {
    struct Field {
        void* at;
        std::size_t size;
    };
    struct Case {
        const char* name;
        int tab;                      // the panel's page the button is on
        std::function<QWidget*()> page;
        const char* button;
        Field (*field)();
        std::string before;           // the field's bytes when the dialog opens
        bool ok;                      // else Cancel
    };
    const auto bytes = [](const auto& value) {
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    };
    const unsigned char colour[4] = {12, 34, 56, 255};
    const auto documentPage = [&]() -> QWidget* { return w->mRenderOptions->mGridWidget; };
    const Case cases[] = {
        {"canvas colour, OK", 3, documentPage, "mCanvasColorButton",
         [] { return Field{app().docData().canvasColor, 4}; }, bytes(colour), true},
        {"grid colour, Cancel", 3, documentPage, "mColorPickButton",
         [] { return Field{app().docData().gridColor, 4}; }, bytes(colour), false},
        {"Bevel light colour, OK", 1,
         [&]() -> QWidget* {
             app().setCurrentDrawer(std::string("Bevel"));
             w->reloadGUIValues(true);
             QWidget* panel = app().getCurrentDrawer()->getUIWidget();
             return waitFor([&] { return panel && panel->isVisible(); }) ? panel : nullptr;
         },
         "mColorPickButton",
         [] {
             auto* bevel = static_cast<EmbossDrawer*>(app().getCurrentDrawer());
             return Field{&bevel->lightColor, sizeof bevel->lightColor};
         },
         bytes(QMath::Vec4(0.25f, 0.5f, 0.75f, 1.0f)), true},
    };
    const std::string autosave = ZonelApp::getAutosaveName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pw::colourfulDocument();
        ASSERT_TRUE(wt::showPanelPage(c.tab));
        QWidget* page = c.page();
        ASSERT_NE(page, nullptr);
        const Field field = c.field();
        char* at = static_cast<char*>(field.at);
        ASSERT_EQ(field.size, c.before.size());
        std::memcpy(at, c.before.data(), field.size);
        app().keepStoredSettings();
        const auto now = [&] { return std::string(at, field.size); };
        RQColorDialog* dialog = clickBasicColour(page->findChild<QAbstractButton*>(c.button));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitFor([&] { return now() != c.before; })) << "the document shows the colour clicked";
        const std::string shown = now();

        // An edit on the canvas while the dialog is open.
        app().startStroke(0);
        app().mZonels[0].color[0] ^= 0xff;
        app().finishStroke();
        // The document as the autosave must keep it: the edit, and the colour of before.
        std::string expected;
        std::memcpy(at, c.before.data(), field.size);
        ASSERT_TRUE(app().documentBytes(expected));
        std::memcpy(at, shown.data(), field.size);

        std::filesystem::remove(autosave);
        app().mAutosaveTimer = 0.0f;
        app().update(0.01f);
        EXPECT_TRUE(zt::readFile(autosave) == expected) << "the tick's autosave";
        std::filesystem::remove(autosave);
        EXPECT_TRUE(app().autosaveForQuit());
        EXPECT_TRUE(zt::readFile(autosave) == expected) << "the quit signal's autosave";
        EXPECT_EQ(now(), shown) << "the document still shows the colour clicked";

        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
        EXPECT_EQ(now(), c.ok ? shown : c.before);
        // The next autosave holds the document as it is: after OK, the colour kept, which the
        // autosaves during the preview left out.
        std::string after;
        ASSERT_TRUE(app().documentBytes(after));
        app().mAutosaveTimer = 0.0f;
        app().update(0.01f);
        EXPECT_TRUE(zt::readFile(autosave) == after) << "after the dialog, the document as it is";
        std::filesystem::remove(autosave);
    }
    app().setCurrentDrawer(std::string("Standard"));
}

// A document made or opened while the colour dialog previews the canvas colour of the one before:
// the preview ends with that document and the dialog closes, so that neither its OK nor its Cancel
// reaches the next document, whose own colour the autosave writes.
TEST_F(LiveDialogs, NewOrOpenWhileTheColourDialogPreviewsEndsThePreview) {
    const unsigned char before[4] = {12, 34, 56, 255};
    const unsigned char opened[4] = {200, 100, 50, 255};
    const std::string autosave = ZonelApp::getAutosaveName();
    zt::TempDir folder;
    const std::string path = folder.file("opened.znl");
    unsigned char* canvas = app().docData().canvasColor;
    const auto colour = [&] { return std::vector<unsigned char>(canvas, canvas + 4); };
    std::memcpy(canvas, opened, 4);
    ASSERT_TRUE(app().save(path));
    app().newFile();
    const std::vector<unsigned char> fresh = colour();
    ASSERT_NE(fresh, std::vector<unsigned char>(before, before + 4));

    struct Case {
        const char* name;
        QAction* action;
        std::vector<unsigned char> expected;  // the canvas colour of the next document
    };
    const Case cases[] = {
        {"File > New", w->ui->actionNoo, fresh},
        {"File > Open", w->ui->actionOpen, std::vector<unsigned char>(opened, opened + 4)},
    };
    for (const Case& c : cases) {
        for (bool ok : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ok ? ", then OK" : ", then Cancel"));
            pw::colourfulDocument();
            std::memcpy(canvas, before, 4);
            app().keepStoredSettings();
            ASSERT_TRUE(wt::showPanelPage(3));
            RQColorDialog* dialog =
                clickBasicColour(w->mRenderOptions->mGridWidget->findChild<QAbstractButton*>("mCanvasColorButton"));
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(waitFor([&] { return colour() != std::vector<unsigned char>(before, before + 4); }))
                << "the document shows the colour clicked";

            // The question about the changes is answered Don't Save; Open takes the file (a value
            // of its own each time: the hook starts its answers again only when the value changes).
            setenv("ZONELS_AUTO_ANSWER", "no", 1);
            setenv("ZONELS_FILE_ANSWER", (path + (ok ? "" : "\n" + path)).c_str(), 1);
            c.action->trigger();
            unsetenv("ZONELS_FILE_ANSWER");
            EXPECT_EQ(colour(), c.expected);
            EXPECT_FALSE(dialog->isVisible()) << "the dialog closed with the document it previewed into";
            // Were it still open, the user's answer to it.
            if (dialog->isVisible()) {
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
                ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
            }
            EXPECT_EQ(colour(), c.expected) << "the next document keeps its own colour";

            // An edit, and the autosave writes the next document with its own colour.
            app().startStroke(0);
            app().mZonels[0].color[0] ^= 0xff;
            app().finishStroke();
            std::string expected;
            ASSERT_TRUE(app().documentBytes(expected));
            std::filesystem::remove(autosave);
            app().mAutosaveTimer = 0.0f;
            app().update(0.01f);
            EXPECT_TRUE(zt::readFile(autosave) == expected) << "the autosave of the next document";
            std::filesystem::remove(autosave);
        }
    }
}

// ---- Canvas properties ---------------------------------------------------------------------------

TEST_F(LiveDialogs, CanvasPropertiesApplyLiveAndCancelRestores) {
    DocData& doc = app().docData();
    doc.outlineWidth = 0.05f;
    doc.exportBorders = false;
    app().setPan(3.0f, -4.0f);
    const float panX = doc.panX, panY = doc.panY;
    Prefs::instance().hqLinePreview = false;

    QPointer<DocumentSettingsWidget> d = new DocumentSettingsWidget(w);
    d->show();
    Ui_CanvasSizeDialog* ui = d->ui;
    EXPECT_TRUE(Prefs::instance().hqLinePreview) << "forced on while open";
    EXPECT_EQ(ui->mWidthBox->value(), 36);
    EXPECT_TRUE(ui->mBorderBox->isChecked());

    ui->mWidthBox->setValue(40);
    EXPECT_EQ(doc.cropX1, 40);
    ui->mOutlineWidthSlider->setValue(125);
    EXPECT_NEAR(ui->mOutlineWidthSpinner->value(), 0.125, 1e-9);
    EXPECT_FLOAT_EQ(doc.outlineWidth, 0.125f);
    ui->mOutlineWidthSpinner->setValue(0.25);
    EXPECT_EQ(ui->mOutlineWidthSlider->value(), 250);
    ui->mBorderBox->setChecked(false);
    EXPECT_TRUE(doc.exportBorders);
    ui->mBorderBox->setChecked(true);
    EXPECT_FALSE(doc.exportBorders);
    ui->mBorderBox->setChecked(false);

    d->reject();
    EXPECT_EQ(doc.cropX1, 36);
    EXPECT_FLOAT_EQ(doc.outlineWidth, 0.05f);
    EXPECT_FALSE(doc.exportBorders);
    EXPECT_FLOAT_EQ(doc.panX, panX);
    EXPECT_FLOAT_EQ(doc.panY, panY);
    EXPECT_FALSE(Prefs::instance().hqLinePreview);
    EXPECT_TRUE(app().mUndoStates.empty());
    EXPECT_TRUE(waitFor([&] { return d.isNull(); })) << "a closed dialog goes away";

    // OK keeps the change and puts the preference back.
    d = new DocumentSettingsWidget(w);
    d->show();
    d->ui->mHeightBox->setValue(50);
    d->accept();
    EXPECT_EQ(doc.cropY1, 50);
    EXPECT_FALSE(Prefs::instance().hqLinePreview);
    Prefs::instance().hqLinePreview = true;
}

TEST_F(LiveDialogs, CanvasLargerThanItsBoxIsKeptAndTheBoxesStayInsideTheGrid) {
    DocData& doc = app().docData();
    doc.cropX1 = 600;
    doc.cropY1 = 40;
    QPointer<DocumentSettingsWidget> d = new DocumentSettingsWidget(w);
    EXPECT_EQ(d->ui->mWidthBox->value(), std::min(512, ZonelApp::ZONEL_WIDTH));
    EXPECT_EQ(d->ui->mHeightBox->value(), 40);
    d->accept();
    EXPECT_EQ(doc.cropX1, 600) << "not edited, so kept";
    doc.cropX1 = 36;
    doc.cropY1 = 36;

    // A 128 x 128 grid: the boxes stop at 128.
    const int width = ZonelApp::ZONEL_WIDTH, height = ZonelApp::ZONEL_HEIGHT;
    ZonelApp::ZONEL_WIDTH = ZonelApp::ZONEL_HEIGHT = 128;
    d = new DocumentSettingsWidget(w);
    const int maxW = d->ui->mWidthBox->maximum(), maxH = d->ui->mHeightBox->maximum();
    ZonelApp::ZONEL_WIDTH = width;
    ZonelApp::ZONEL_HEIGHT = height;
    d->reject();
    EXPECT_EQ(maxW, 128);
    EXPECT_EQ(maxH, 128);
}

// ---- Image import --------------------------------------------------------------------------------

class Import : public LiveDialogs {
protected:
    void SetUp() override {
        LiveDialogs::SetUp();
        QImage image(100, 100, QImage::Format_RGBA8888);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) image.setPixelColor(x, y, QColor(x * 2, y * 2, (x + y) % 256, 255));
        png = dir.file("picture.png");
        ASSERT_TRUE(image.save(QString::fromStdString(png)));
        setenv("ZONELS_FILE_ANSWER", png.c_str(), 1);
    }
    // Runs the import flow; body sees the open dialog and must close it.
    void runImport(const std::function<void(ImportDialog*)>& body) {
        // A file of its own for each run: the hook's answers start again only when its value changes.
        const std::string copy = dir.file("picture" + std::to_string(++runs) + ".png");
        std::filesystem::copy_file(png, copy);
        setenv("ZONELS_FILE_ANSWER", copy.c_str(), 1);
        bool ran = false;
        QTimer timer;  // goes with this call, so it cannot fire into a later one
        // It ticks while the picture is read as well: it acts once the dialog shows.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const QList<ImportDialog*> dialogs = w->findChildren<ImportDialog*>();
            if (ran || dialogs.isEmpty() || !dialogs.front()->isVisible()) return;
            timer.stop();
            ASSERT_EQ(dialogs.size(), 1);
            ran = true;
            EXPECT_TRUE(app().mBlockAutosave) << "the autosave held while the dialog is open";
            body(dialogs.front());
            if (dialogs.front()->isVisible()) dialogs.front()->reject();
        });
        timer.start(50);
        w->importImage();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(app().mBlockAutosave) << "released on the way out";
    }
    zt::TempDir dir;
    std::string png;
    int runs = 0;
};

TEST_F(Import, OpensOneToOneAndCancelRestoresCellsAndCanvas) {
    const auto opening = cellBytes();
    runImport([&](ImportDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Image Import");
        EXPECT_TRUE(d->ui->mOneToOneBox->isChecked());
        EXPECT_EQ(d->ui->mScaleFactorSpinner->value(), 1.0);
        EXPECT_FALSE(d->ui->mScaleFactorSpinner->isEnabled());
        EXPECT_FALSE(d->ui->label_2->isEnabled());
        EXPECT_EQ(app().docData().cropX1, 100);
        EXPECT_EQ(app().docData().cropY1, 100);
        const Zonel& z = app().mZonels[10 + 20 * ZonelApp::ZONEL_WIDTH];
        EXPECT_EQ(z.color[0], 20);
        EXPECT_EQ(z.color[1], 40);

        // A rescaled mode enables the scale, bounded by the fit of the grid.
        d->ui->mScaledBox->click();
        EXPECT_TRUE(d->ui->mScaleFactorSpinner->isEnabled());
        ZonelDrawer* mode = app().getCurrentDrawer();
        const double cw = mode->getColumnWidth() / 0.866025404, rh = mode->getRowHeight();
        const double W = ZonelApp::ZONEL_WIDTH, H = ZonelApp::ZONEL_HEIGHT;
        const bool wide = 1.0 > (cw / rh) * W / H;
        const double A = wide ? cw * W : W, B = wide ? H : H * rh;
        EXPECT_NEAR(d->ui->mScaleFactorSpinner->maximum(), std::min(B / 100.0, A / 100.0), 0.001);
        d->ui->mScaleFactorSpinner->setValue(1e9);
        EXPECT_LE(d->ui->mScaleFactorSpinner->value(), d->ui->mScaleFactorSpinner->maximum());

        // Zoom keys go to the canvas; an auto-repeated Space is swallowed.
        const int zoom = app().mZoomIndex;
        QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::ControlModifier, "-");
        QApplication::sendEvent(d, &minus);
        EXPECT_NE(app().mZoomIndex, zoom);
        QKeyEvent equal(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, "=");
        QApplication::sendEvent(d, &equal);
        EXPECT_EQ(app().mZoomIndex, zoom);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
        QApplication::sendEvent(d, &space);
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    EXPECT_EQ(cellBytes(), opening);
    EXPECT_EQ(app().docData().cropX1, 36);
    EXPECT_EQ(app().docData().cropY1, 36);
    EXPECT_TRUE(app().mUndoStates.empty());
}

TEST_F(Import, OkIsOneStepOnAFreshDocumentAndUnderASelectionTool) {
    for (ZonelApp::ClickMode tool : {ZonelApp::Paint, ZonelApp::MagicWand}) {
        SCOPED_TRACE(tool);
        pw::colourfulDocument();
        app().setTool(tool);
        const auto opening = cellBytes();
        std::vector<unsigned char> imported;
        runImport([&](ImportDialog* d) {
            imported = cellBytes();
            d->accept();
        });
        EXPECT_EQ(cellBytes(), imported);
        ASSERT_EQ(app().mUndoStates.size(), 1u);
        EXPECT_EQ(app().mUndoStates.back()->action, UndoField::Cells);
        EXPECT_TRUE(app().mNeedsSave);
        app().undo();
        EXPECT_EQ(cellBytes(), opening);
        app().setTool(ZonelApp::Paint);
    }
}

// Each preview starts from the snapshot: a larger earlier preview leaves nothing outside the final canvas.
TEST_F(Import, ALargerEarlierPreviewLeavesNothingOutsideTheFinalCanvas) {
    const auto opening = cellBytes();
    int cols = 0, rows = 0;
    runImport([&](ImportDialog* d) {
        d->ui->mScaledBox->click();
        d->ui->mScaleFactorSpinner->setValue(std::min(2.0, d->ui->mScaleFactorSpinner->maximum()));
        d->ui->mScaleFactorSpinner->setValue(0.25);
        cols = app().docData().cropX1;
        rows = app().docData().cropY1;
        d->accept();
    });
    const auto after = cellBytes();
    const int W = ZonelApp::ZONEL_WIDTH;
    for (int row = 0; row < ZonelApp::ZONEL_HEIGHT; ++row)
        for (int col = 0; col < W; ++col) {
            if (col < cols && row < rows) continue;
            const std::size_t i = std::size_t(col + row * W) * 5;
            ASSERT_EQ(std::memcmp(&after[i], &opening[i], 5), 0) << col << "," << row;
        }
}

TEST_F(Import, UnreadableOrCancelledFilesOpenNoDialog) {
    const std::string broken = dir.file("broken.png");
    zt::writeFile(broken, std::string("\x89PNG\r\n\x1a\nnot really", 18));
    struct Case {
        const char* name;
        std::string answer;
        bool alert;
    };
    const Case cases[] = {{"undecodable", broken, true}, {"missing", dir.file("nothere.png"), true}, {"cancel", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("ZONELS_FILE_ANSWER", c.answer.empty() ? "\n" : c.answer.c_str(), 1);
        const std::size_t mark = Loggin::instance().sessionLog.size();
        const auto opening = cellBytes();
        w->importImage();
        const std::string log = pw::logSince(mark);
        EXPECT_TRUE(w->findChildren<ImportDialog*>().isEmpty());
        EXPECT_EQ(log.find("ALERT: There was a problem opening the file") != std::string::npos, c.alert) << log;
        EXPECT_FALSE(app().mBlockAutosave);
        EXPECT_EQ(cellBytes(), opening);
        EXPECT_TRUE(app().mUndoStates.empty());
    }
}

// The largest scale for wide and tall images in two modes of different spacing.
TEST_F(Import, MaxZoomFitsWideAndTallImages) {
    for (const char* modeName : {"Standard", "Wedgel"}) {
        app().setCurrentDrawer(std::string(modeName));
        ZonelDrawer* mode = app().getCurrentDrawer();
        const double cw = mode->getColumnWidth() / 0.866025404, rh = mode->getRowHeight();
        const double W = ZonelApp::ZONEL_WIDTH, H = ZonelApp::ZONEL_HEIGHT;
        for (auto [iw, ih] : {std::pair{4000, 100}, std::pair{100, 4000}, std::pair{1, 1}}) {
            SCOPED_TRACE(std::string(modeName) + " " + std::to_string(iw) + "x" + std::to_string(ih));
            ImportDialog d(w);
            ImageData image;
            image.width = iw;
            image.height = ih;
            image.aspect = float(iw) / float(ih);
            d.setData(image);
            const bool wide = double(image.aspect) > (cw / rh) * W / H;
            const double A = wide ? cw * W : W, B = wide ? H : H * rh;
            const double expected = std::max(0.05, std::min(B / ih, A / iw));
            EXPECT_NEAR(d.ui->mScaleFactorSpinner->maximum(), expected, 0.001);
            d.reject();
        }
        // An image without pixels: a finite maximum, no division by zero.
        ImportDialog d(w);
        d.setData(ImageData{});
        EXPECT_TRUE(std::isfinite(d.ui->mScaleFactorSpinner->maximum()));
        EXPECT_GE(d.ui->mScaleFactorSpinner->maximum(), 0.05);
        d.reject();
    }
    app().setCurrentDrawer(std::string("Standard"));
}

}  // namespace
