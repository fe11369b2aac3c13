// The export flow in the real window under Xvfb: Export and Export Again dispatching by the
// file's extension, the export dialog's zoom, sizes and acceptance, the export tick with its
// progress window, Cancel and Escape, and the flatten into the canvas image with its failures.
// File dialogs are answered through ZONELS_FILE_ANSWER, questions through ZONELS_AUTO_ANSWER.
#include "core/render_fixture.h"

#include "foundation/BusyWork.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PreviewWidget.h"
#include "mainwindow/WindowFixture.h"
#include "panels/ExportDialog.h"
#include "ui_ExportDialog.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using rt::app;
using wt::window;

// Created at first use and kept until the process ends, so files from one test are still there for
// the next. A test that expects a file to be absent needs a name that no earlier test has written,
// or must remove the file first.
zt::TempDir& folder() {
    static zt::TempDir dir;
    return dir;
}

// Clock readings still to be handed out, front first. Once they run out the clock repeats
// gLastTime, so a tick outside the timing test sees no time pass.
std::deque<float> gTimes;
float gLastTime = 0.0f;

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Fixture around one real main window that the tests share. Its export timer stays stopped, so an
// export moves on only when a test calls renderNextFrame, and the state between two tiles can be
// checked. Because window, document and dialogs outlive a test, SetUp and TearDown put back what
// the next test relies on.
class Export : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (window() || !wt::showWindow()) return;
        // The test drives the export tick itself.
        window()->mExportTimer->stop();
        // Replaces the window's clock for the rest of the process. With {0.0, 0.35} queued, the
        // first call gives 0, the second 0.35, and so do the calls after it.
        MainWindow::setClock([] {
            if (!gTimes.empty()) {
                gLastTime = gTimes.front();
                gTimes.pop_front();
            }
            return gLastTime;
        });
    }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        ASSERT_TRUE(window()->getGLWidget()->isValid()) << "no GL";
        w = window();
        w->mExportTimer->stop();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        unsetenv("ZONELS_FILE_ANSWER");
        // -1 turns off the simulated write failure; the failed flatten sets 0 to make the write
        // fail.
        ZonelApp::sWriteFailureAfterBytes = -1;
        // Cleared before newFile, so that edits left by the previous test do not count as unsaved
        // work.
        app().mNeedsSave = false;
        w->newFile();
        // Taken last, so that logged() and count() leave out earlier tests and the lines newFile
        // may have written.
        mark = Loggin::instance().sessionLog.size();
    }

    void TearDown() override {
        ZonelApp::sWriteFailureAfterBytes = -1;
        if (w && w->mExportProgressWindow && w->mExportProgressWindow->isVisible()) {
            // The progress window refuses to stop while this flag is set, so it is cleared before
            // cancelling an export that a failed test left open.
            app().mSavingImage.store(false);
            w->cancelExport();
        }
        if (w && w->mExportDialog) w->mExportDialog->hide();
        unsetenv("ZONELS_FILE_ANSWER");
    }

    // The log may only grow after mark is taken: substr throws when mark lies beyond its end.
    std::string logged() const { return Loggin::instance().sessionLog.substr(mark); }
    // Counts occurrences since mark, resuming one character after each hit. Counting "ALERT: "
    // gives the number of message boxes, whatever their text.
    int count(const std::string& text) const {
        int n = 0;
        const std::string log = logged();
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    // Export with the answer to the file dialog.
    void exportTo(const std::string& path) {
        // The answer is in place for this one call and removed afterwards, so a later dialog
        // cannot pick up an old path. XML and CSV files are written when this returns; for images
        // and SVG the export dialog is left open, to be accepted or rejected by the test.
        zt::answerNextFileDialog(path);
        w->exportAs(false);
        unsetenv("ZONELS_FILE_ANSWER");
    }

    // Sets the dialog's zoom and quality and accepts it; the progress window, if any, is then on the
    // screen, as it is when the program's export tick renders the first tile.
    void accept(int zoom, bool best = false) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(w->mExportDialog, nullptr);
        w->mExportDialog->ui->mRezBox->setValue(zoom);
        (best ? w->mExportDialog->ui->mBestQualityButton : w->mExportDialog->ui->mGoodQualityButton)->setChecked(true);
        w->mExportDialog->accept();
        // Passes at once when no progress window is up, as after an SVG export or a refused size.
        ASSERT_TRUE(wt::waitFor([&] { return !progressShown() || w->mExportProgressWindow->windowHandle()->isExposed(); }))
            << "the progress window did not come on the screen";
    }

    bool progressShown() const { return w->mExportProgressWindow && w->mExportProgressWindow->isVisible(); }

    // Ticks until the progress window goes (the saving thread may take a moment), the window
    // system's events handled between ticks as the program's loop does (the first tile waits
    // for the progress window to be on the screen).
    void runExport() {
        // The limit of 3000 rounds turns an export that never ends into a failed check below
        // instead of a hanging test run.
        for (int i = 0; i < 3000 && progressShown(); ++i) {
            QCoreApplication::processEvents();
            w->renderNextFrame();
            if (app().mSavingImage.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(progressShown());
    }

    // Compares the first eight bytes only: it tells that a PNG was written, not that the picture
    // is complete or right.
    static bool isPng(const std::string& path) { return zt::readFile(path).substr(0, 8) == kPngSignature; }

    MainWindow* w = nullptr;
    std::size_t mark = 0;
};

// ---- Names and dispatch -------------------------------------------------------------------------

TEST_F(Export, TheExtensionDecidesWhatIsWritten) {
    // The upper-case extension is deliberate: the choice of format must not depend on case.
    const std::string xml = folder().file("picture.XML");
    exportTo(xml);
    EXPECT_NE(zt::readFile(xml).find("<zonport"), std::string::npos);

    const std::string csv = folder().file("picture.csv");
    exportTo(csv);
    // rfind with position 0 can match at the very start only, so this means "begins with".
    EXPECT_EQ(zt::readFile(csv).rfind("#Zonels CSV Export of", 0), 0u);

    const std::string svg = folder().file("picture.svg");
    exportTo(svg);
    ASSERT_TRUE(w->mExportDialog && w->mExportDialog->isVisible());
    EXPECT_TRUE(w->mExportAsSVG);
    EXPECT_TRUE(w->mExportDialog->mSVGMode);
    // An SVG is written inside accept, without tiles or ticks, so the file can be read on the next
    // line.
    w->mExportDialog->accept();
    EXPECT_NE(zt::readFile(svg).find("<svg"), std::string::npos);

    const std::string jpg = folder().file("picture.jpg");
    exportTo(jpg);
    EXPECT_TRUE(w->mExportDialog->isVisible());
    EXPECT_FALSE(w->mExportAsSVG);
    EXPECT_FALSE(w->mExportDialog->mSVGMode);
    // The name is taken over as soon as the dialog opens, before the user accepts.
    EXPECT_EQ(w->mExportFileName, jpg);
    w->mExportDialog->reject();
    EXPECT_FALSE(zt::fileExists(jpg));

    // A name without an extension takes the selected filter's: PNG.
    exportTo(folder().file("bare"));
    EXPECT_EQ(w->mExportFileName, folder().file("bare.png"));
    accept(4);
    runExport();
    EXPECT_TRUE(isPng(folder().file("bare.png")));
    EXPECT_FALSE(zt::fileExists(folder().file("bare")));

    // A cancelled file dialog does nothing.
    const std::string before = w->mExportFileName;
    exportTo("");
    EXPECT_EQ(w->mExportFileName, before);
}

// The folder "missing" is never created, so none of the files can be opened. XML and CSV fail
// inside exportTo, the SVG only once its dialog is accepted. The second count makes sure that one
// failure raises one message and not two.
TEST_F(Export, FailedTextExportsAreTold) {
    for (const char* name : {"pic.xml", "pic.csv", "pic.svg"}) {
        const std::string path = folder().file(std::string("missing/") + name);
        mark = Loggin::instance().sessionLog.size();
        exportTo(path);
        if (w->mExportDialog && w->mExportDialog->isVisible()) w->mExportDialog->accept();
        EXPECT_EQ(count("ALERT: We're sorry, there was an error saving the file " + path + "."), 1) << logged();
        EXPECT_EQ(count("ALERT: "), 1) << name;
    }
}

TEST_F(Export, ExportAgainRewritesTheLastExportWithoutADialog) {
    // SVG: written again at the dialog's zoom.
    const std::string svg = folder().file("again.svg");
    exportTo(svg);
    accept(7);
    ASSERT_TRUE(zt::fileExists(svg));
    // Removed so that the file found afterwards can only come from Export Again.
    std::filesystem::remove(svg);
    mark = Loggin::instance().sessionLog.size();
    w->exportAs(true);
    EXPECT_EQ(count("FILE DIALOG"), 0);
    EXPECT_NE(zt::readFile(svg).find("<svg"), std::string::npos);
    EXPECT_NE(logged().find("at zoom 7.0"), std::string::npos) << logged();

    // A PNG, then an SVG export cancelled at the dialog: Export Again writes the PNG.
    const std::string png = folder().file("a.png");
    const std::string dropped = folder().file("b.svg");
    exportTo(png);
    accept(4);
    runExport();
    ASSERT_TRUE(isPng(png));
    exportTo(dropped);
    // The rejected SVG must not become the remembered export; otherwise the next Export Again
    // would write b.svg.
    w->mExportDialog->reject();
    std::filesystem::remove(png);
    mark = Loggin::instance().sessionLog.size();
    w->exportAs(true);
    runExport();
    EXPECT_EQ(count("FILE DIALOG"), 0);
    EXPECT_TRUE(isPng(png));
    EXPECT_FALSE(zt::fileExists(dropped));

    // After a flatten, Export Again still means the user's file, not the scratch file.
    app().mNeedsSave = false;
    // The flatten goes through the same export dialog and tick, but writes its picture to
    // tempExport.png in the log folder. That path must not replace the user's own export path.
    w->ui->actionFlattenCanvas->trigger();
    ASSERT_TRUE(w->mExportDialog->isVisible());
    accept(4);
    runExport();
    EXPECT_EQ(app().mExportPath, png);
    const std::string scratch = Loggin::logDirectory() + "tempExport.png";
    // Both files are removed, so whichever one Export Again writes gives away the path it used.
    std::filesystem::remove(scratch);
    std::filesystem::remove(png);
    w->exportAs(true);
    runExport();
    EXPECT_TRUE(isPng(png));
    EXPECT_FALSE(zt::fileExists(scratch));
}

// ---- The export tick ----------------------------------------------------------------------------

TEST_F(Export, TheTickShowsProgressAndReArmsWithTheTileTime) {
    const std::string png = folder().file("tiles.png");
    exportTo(png);
    accept(40);  // more than one tile across and down
    ASSERT_TRUE(progressShown());
    // The two timed ticks below must leave work over, or the export would leave its rendering
    // stage before the bar and label are checked.
    ASSERT_GT(app().mExportTilesX * app().mExportTilesY, 2);
    EXPECT_EQ(w->mExportProgressBar->value(), 0);
    EXPECT_EQ(w->mExportProgressLabel->text(), "Zonporting...");

    // A slow tile slows the tick down; a quick one leaves it at 100 ms.
    const struct {
        float seconds;
        int period;
    } tiles[] = {{0.35f, 350}, {0.02f, 100}};
    for (const auto& tile : tiles) {
        // One reading for the start of the tile and one for its end. 0.35 s gives a period of 350
        // ms; 0.02 s would give 20 ms and is raised to the floor of 100 ms.
        gTimes = {0.0f, tile.seconds};
        // The tick re-arms only a running timer, so it has to be started here and stopped again
        // before the next case.
        w->mExportTimer->start(100);
        w->renderNextFrame();
        EXPECT_TRUE(w->mExportTimer->isActive());
        EXPECT_EQ(w->mExportTimer->interval(), tile.period);
        w->mExportTimer->stop();
        const float p = app().getExportProgress();
        ASSERT_LE(p, 1.0f);
        // Rendering fills the first 90 percent of the bar: a progress of 0.5 shows as 45. The rest
        // is left for the saving stage.
        EXPECT_EQ(w->mExportProgressBar->value(), int(p * 0.9f * 100.0f));
        EXPECT_EQ(w->mExportProgressLabel->text(), "Zonporting...");
    }
    // A stopped timer stays stopped.
    w->renderNextFrame();
    EXPECT_FALSE(w->mExportTimer->isActive());

    while (app().getExportProgress() <= 1.0f) w->renderNextFrame();
    // Progress passes 1 when the last tile is done. The saving thread may already have finished by
    // now, so its label and the fixed value 95 are checked only while it is still at work.
    if (progressShown() && app().mSavingImage.load()) {
        EXPECT_EQ(w->mExportProgressBar->value(), 95);
        EXPECT_EQ(w->mExportProgressLabel->text(), "Saving Image");
    }
    runExport();
    EXPECT_EQ(count("Export finished!"), 1);
    EXPECT_TRUE(isPng(png));
}

// Each way of stopping is tried twice on the same export: first with the saving flag up, when it
// must change nothing, then with the flag down, when it must close the window, free the buffer and
// leave no file.
TEST_F(Export, CancelEscapeAndCloseStopARenderingExportButNotASavingOne) {
    enum class How { Button, Escape, Close };
    for (How how : {How::Button, How::Escape, How::Close}) {
        const std::string png = folder().file("cancelled" + std::to_string(int(how)) + ".png");
        exportTo(png);
        accept(40);
        ASSERT_TRUE(progressShown());
        w->renderNextFrame();
        ASSERT_TRUE(progressShown());

        auto stop = [&] {
            if (how == How::Button) {
                w->mExportProgressWindow->findChild<QPushButton*>("Cancel")->click();
            } else if (how == How::Escape) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(w->mExportProgressWindow, &escape);
            } else {
                w->mExportProgressWindow->close();
            }
        };
        // While the image is being written, nothing stops it and the window stays.
        app().mSavingImage.store(true);
        // The flag was set by hand and no image is really being saved, so the refusal is tested
        // without racing a thread.
        stop();
        EXPECT_TRUE(progressShown());
        EXPECT_NE(app().mExportBuffer, nullptr);
        app().mSavingImage.store(false);

        stop();
        EXPECT_FALSE(progressShown());
        EXPECT_EQ(app().mExportBuffer, nullptr);
        // Ticks that arrive after the cancel must not take the export up again or start the saving
        // thread.
        for (int i = 0; i < 5; ++i) w->renderNextFrame();
        wt::runPostedEvents();
        EXPECT_FALSE(app().mSavingImage.load()) << "a cancelled export started writing";
        EXPECT_FALSE(zt::fileExists(png));
    }
    // The mark has not moved since SetUp, so this covers all three rounds: one line for each stop
    // that worked and none for the refused ones.
    EXPECT_EQ(count("Export canceled!"), 3);
    EXPECT_EQ(count("Export finished!"), 0);
}

// ---- The flatten --------------------------------------------------------------------------------

// The written picture is read on a worker, as any picture the user gives.
TEST_F(Export, TheFlattenMakesThePictureTheCanvasImage) {
    // Atomic because the hook may run on a worker thread while the test reads the counter.
    std::atomic<int> reads{0};
    BusyWork::setBeforeWork([&] { ++reads; });
    // A plain canvas becomes the image type with the same transparency; a canvas that already
    // shows an image keeps its type.
    const struct {
        ZonelApp::CanvasType before;
        ZonelApp::CanvasType after;
    } cases[] = {
        {ZonelApp::Color, ZonelApp::ImageColor},
        {ZonelApp::Transparent, ZonelApp::ImageTransparent},
        {ZonelApp::ImageColor, ZonelApp::ImageColor},
        {ZonelApp::ImageTransparent, ZonelApp::ImageTransparent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.before));
        app().mNeedsSave = false;
        w->newFile();
        app().mData.canvasType = c.before;
        // Cells lie row by row, so this is column 3 of row 3. The reference is kept across the
        // flatten, to see the same cell emptied once the picture holds its colour.
        Zonel& cell = app().mZonels[3 + 3 * ZonelApp::ZONEL_WIDTH];
        cell.color[0] = 200;
        cell.color[3] = 255;
        w->ui->actionFlattenCanvas->trigger();
        ASSERT_TRUE(w->mExportDialog->isVisible());
        accept(4);
        // Noted as soon as the export is accepted; the canvas image must come out at exactly this
        // size.
        const int width = app().mExportWidth;
        const int height = app().mExportHeight;
        const int readsBefore = reads;
        runExport();
        EXPECT_GT(reads, readsBefore) << "the picture was not read on a worker";
        EXPECT_EQ(app().mData.canvasType, c.after);
        EXPECT_EQ(cell.color[0], 0);
        EXPECT_EQ(cell.color[3], 0);
        ASSERT_NE(app().mData.mCanvasImageBuffer, nullptr);
        EXPECT_EQ(app().mData.mCanvasImageWidth, width);
        EXPECT_EQ(app().mData.mCanvasImageHeight, height);
        EXPECT_FALSE(w->mFlattenAfterExport);
    }
    // The hook refers to the local counter by reference, so it must be gone before this test
    // returns.
    BusyWork::setBeforeWork({});
}

// Both faults stop the scratch picture from being written. The flatten may clear the cells only
// after a good picture has been read, so after a failure the canvas type, the empty image buffer
// and the cell must be as before.
TEST_F(Export, AFlattenWhosePictureCannotBeWrittenKeepsEverything) {
    const std::string scratch = Loggin::logDirectory() + "tempExport.png";
    // A valid PNG left over at the scratch path. A flatten that overlooked the failed write would
    // load this icon as the canvas image.
    const std::string stale = zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/resources/ui/appIcon2.png");
    enum class Fault { FolderInTheWay, StaleFileAndFailedWrite };
    for (Fault fault : {Fault::FolderInTheWay, Fault::StaleFileAndFailedWrite}) {
        SCOPED_TRACE(int(fault));
        app().mNeedsSave = false;
        w->newFile();
        app().mData.canvasType = ZonelApp::Color;
        Zonel& cell = app().mZonels[3 + 3 * ZonelApp::ZONEL_WIDTH];
        cell.color[0] = 200;
        cell.color[3] = 255;
        // Clears a file or a folder alike and does not mind when there is nothing, so each fault
        // starts from a known state.
        std::filesystem::remove_all(scratch);
        if (fault == Fault::FolderInTheWay) {
            // A folder of that name cannot be opened as a file for writing.
            std::filesystem::create_directories(scratch);
        } else {
            zt::writeFile(scratch, stale);
            ZonelApp::sWriteFailureAfterBytes = 0;
        }
        mark = Loggin::instance().sessionLog.size();
        w->ui->actionFlattenCanvas->trigger();
        accept(4);
        runExport();
        ZonelApp::sWriteFailureAfterBytes = -1;
        EXPECT_EQ(count("ALERT: We're sorry, there was an error saving the image"), 1) << logged();
        EXPECT_EQ(count("ALERT: "), 2);  // the flatten's question and the failure
        EXPECT_EQ(app().mData.canvasType, ZonelApp::Color);
        EXPECT_EQ(app().mData.mCanvasImageBuffer, nullptr);
        EXPECT_EQ(cell.color[0], 200);
        EXPECT_EQ(cell.color[3], 255);
        // A folder left here would block every later flatten in this process.
        std::filesystem::remove_all(scratch);
    }
}

// ---- The export dialog --------------------------------------------------------------------------

TEST_F(Export, TheDialogStartsAtZoom32UnlessTheCanvasCapsItLower) {
    // A dialog of its own, because the window's dialog keeps the zoom that earlier tests set.
    ExportDialog first(w);
    first.reconfigure(false);
    EXPECT_FLOAT_EQ(first.mZoom, 32.0f);
    EXPECT_EQ(first.ui->mRezBox->value(), 32);
    EXPECT_EQ(first.ui->mRezSlider->value(), 32);

    // A canvas so wide that 24576 pixels come below zoom 72.
    app().mData.cropX0 = 0;
    app().mData.cropX1 = 500;
    // The same limit the dialog should reach: the smallest of 1024 and the zooms at which the
    // width or the height comes to 24576 pixels, rounded down.
    const int m = std::min({1024, int(app().getZoomForCanvasPixelWidth(24576.0f)),
                            int(app().getZoomForCanvasPixelHeight(24576.0f))});
    // Makes sure the wide crop really lowers the limit; the dialog is then expected to start at
    // the limit itself.
    ASSERT_LT(m, 72);
    ExportDialog capped(w);
    capped.reconfigure(false);
    EXPECT_EQ(capped.ui->mRezBox->maximum(), m);
    EXPECT_EQ(capped.ui->mRezSlider->maximum(), m);
    EXPECT_FLOAT_EQ(capped.mZoom, float(m));
    EXPECT_EQ(capped.ui->mRezBox->value(), m);
}

// Typing a width sets the zoom, and the height follows at once. The width box keeps the typed 1000
// while the user is editing and takes the width that the zoom really gives only when editing ends.
TEST_F(Export, PixelBoxesSetTheZoomAndSnapWhenEditingEnds) {
    ExportDialog dialog(w);
    dialog.reconfigure(false);
    dialog.ui->mWidthBox->setValue(1000);
    EXPECT_FLOAT_EQ(dialog.mZoom, app().getZoomForCanvasPixelWidth(1000.0f));
    EXPECT_EQ(dialog.ui->mWidthBox->value(), 1000);  // as typed
    const QMath::Vec3 size = app().getExportSizeForResolution(dialog.mZoom);
    EXPECT_EQ(dialog.ui->mHeightBox->value(), int(size.y));
    // Sent by hand, since the dialog is not on the screen and no focus change would raise it.
    emit dialog.ui->mWidthBox->editingFinished();
    EXPECT_EQ(dialog.ui->mWidthBox->value(), int(size.x));

    // Far more than any allowed zoom gives, so the zoom has to be held within 1 to 1024.
    dialog.ui->mHeightBox->setValue(999999);
    EXPECT_LE(dialog.mZoom, 1024.0f);
    EXPECT_GE(dialog.mZoom, 1.0f);
}

TEST_F(Export, AcceptanceRefusesWhatDoesNotFitCountingTheAntiAliasing) {
    // A zoom whose image takes 128..511 MiB: four times that fits in 2047, sixteen times not.
    int zoom = 0;
    for (int z = 1; z <= 1024 && !zoom; ++z) {
        // The second argument is the quality: 1 for Good, 2 for Best. An image of 200 MiB counts
        // as 800 with Good and 3200 with Best, so only Best goes over 2047.
        const std::uint64_t good = ExportDialog::estimateMebibytes(float(z), 1);
        if (good > 4 * 127 && good <= 2047 && ExportDialog::estimateMebibytes(float(z), 2) > 2047) zoom = z;
    }
    ASSERT_NE(zoom, 0);
    const std::string png = folder().file("big.png");
    // The zoom is the same in both rounds, so the quality alone decides between refusal and
    // export.
    for (bool best : {true, false}) {
        SCOPED_TRACE(best);
        mark = Loggin::instance().sessionLog.size();
        exportTo(png);
        accept(zoom, best);
        if (best) {
            EXPECT_EQ(count("ALERT: Unable to export at this size. Try reducing zoom."), 1);
            EXPECT_FALSE(progressShown());
        } else {
            EXPECT_EQ(count("ALERT: "), 0) << logged();
            EXPECT_TRUE(progressShown());
            // Stopped before a tile is rendered: the acceptance is what counts here, and no file
            // may appear.
            w->cancelExport();
        }
    }
    EXPECT_FALSE(zt::fileExists(png));
}

TEST_F(Export, AcceptanceTestsTheZoomTheExportRunsAt) {
    // A wide canvas: the number box stops well below 1024, a typed width does not.
    app().mData.cropX0 = 0;
    app().mData.cropX1 = 60;
    app().mData.cropY0 = 0;
    app().mData.cropY1 = 30;
    exportTo(folder().file("wide.png"));
    ExportDialog* dialog = w->mExportDialog;
    dialog->ui->mGoodQualityButton->setChecked(true);
    // The typed width drives mZoom past the maximum of the zoom box, so the box and the real zoom
    // now differ.
    dialog->ui->mWidthBox->setValue(999999);
    const int boxZoom = dialog->ui->mRezBox->value();
    ASSERT_LT(float(boxZoom), dialog->mZoom);
    // Together with the next line this proves the case: the zoom in the box would fit, the real
    // one does not. A check made on the box would let the export through.
    ASSERT_LE(ExportDialog::estimateMebibytes(float(boxZoom), 1), 2047u);
    ASSERT_GT(ExportDialog::estimateMebibytes(dialog->mZoom, 1), 2047u);
    dialog->accept();
    EXPECT_EQ(count("ALERT: Unable to export at this size."), 1);
    EXPECT_FALSE(progressShown());
}

// Such sizes cannot be converted to an integer with a defined result, and NaN compares false with
// every limit. The largest value stands for them, so a comparison with 2047 refuses them.
TEST_F(Export, EstimatesOfUnusableSizesCountAsTooBig) {
    EXPECT_EQ(ExportDialog::estimateMebibytes(std::numeric_limits<float>::infinity(), 1), UINT64_MAX);
    EXPECT_EQ(ExportDialog::estimateMebibytes(std::numeric_limits<float>::quiet_NaN(), 2), UINT64_MAX);
    EXPECT_EQ(ExportDialog::estimateMebibytes(1e30f, 2), UINT64_MAX);
}

// After a Glow Only PNG export, the SVG export's preview shows the cells: an SVG has no glow,
// and the Glow Only box, hidden for an SVG, cannot be unticked there.
TEST_F(Export, TheSvgPreviewShowsTheCellsAfterAGlowOnlyPng) {
    DocData& d = app().mData;
    d.glowDisabled = false;
    d.gridDisabled = true;
    // Fills the whole crop with one red, 230, 20, 20, so that the share of red pixels tells
    // whether the cells are drawn.
    for (int row = d.cropY0; row < d.cropY1; ++row)
        for (int col = d.cropX0; col < d.cropX1; ++col) {
            unsigned char* c = app().mZonels[std::size_t(col + row * ZonelApp::ZONEL_WIDTH)].color;
            c[0] = 230;
            c[1] = c[2] = 20;
            c[3] = 255;
        }
    // The share of preview pixels, 0 to 1, that are clearly red: red above 200, green and blue
    // below 60. The fill colour passes with room for small rounding differences.
    auto redShare = [&] {
        const QImage shown = w->mExportDialog->ui->mGLView->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
        int red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb p = shown.pixel(x, y);
                red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60 ? 1 : 0;
            }
        return double(red) / std::max(1, shown.width() * shown.height());
    };

    exportTo(folder().file("glow.png"));
    ASSERT_TRUE(w->mExportDialog && w->mExportDialog->isVisible());
    ExportDialog* dialog = w->mExportDialog;
    dialog->ui->mRezBox->setValue(16);  // earlier tests leave their zoom
    QCheckBox* glowOnly = dialog->ui->mGlowOnlyBox;
    QStyleOptionButton option;
    option.initFrom(glowOnly);
    // Asks the style where the tick box itself sits, so that the click lands on it however wide
    // the widget is.
    const QRect indicator = glowOnly->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, glowOnly);
    QTest::mouseClick(glowOnly, Qt::LeftButton, Qt::NoModifier, indicator.center());
    ASSERT_TRUE(glowOnly->isChecked());
    EXPECT_LT(redShare(), 0.05);  // the glow alone
    QTest::mouseClick(dialog->ui->mButtonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    runExport();
    ASSERT_TRUE(isPng(folder().file("glow.png")));

    exportTo(folder().file("cells.svg"));
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_TRUE(dialog->mSVGMode);
    EXPECT_TRUE(glowOnly->isHidden());
    // The limits 0.05 and 0.25 lie far apart, so margins around the canvas do not blur the answer.
    EXPECT_GT(redShare(), 0.25);  // the cells
    QTest::mouseClick(dialog->ui->mButtonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);

    // The box kept its state for the next PNG.
    exportTo(folder().file("again.png"));
    EXPECT_TRUE(glowOnly->isChecked());
    EXPECT_LT(redShare(), 0.05);
    // Unticked again because later tests use the same dialog and expect Glow Only to be off.
    QTest::mouseClick(glowOnly, Qt::LeftButton, Qt::NoModifier, indicator.center());
    dialog->reject();
}

// With the glow on, the SVG export's preview shows the cells as they are without it: the SVG
// has no glow. The PNG export's preview shows it.
TEST_F(Export, TheSvgPreviewShowsNoGlow) {
    DocData& d = app().mData;
    d.gridDisabled = true;
    d.glowAmount = 0.5f;
    d.glowRadius = 12.0f;
    // A few bright cells in the middle of the canvas, the rest empty: the glow spreads over
    // the empty cells.
    const int midCol = (d.cropX0 + d.cropX1) / 2, midRow = (d.cropY0 + d.cropY1) / 2;
    for (int row = midRow - 1; row <= midRow + 1; ++row)
        for (int col = midCol - 1; col <= midCol + 1; ++col) {
            unsigned char* c = app().mZonels[std::size_t(col + row * ZonelApp::ZONEL_WIDTH)].color;
            c[0] = 250;
            c[1] = 220;
            c[2] = 40;
            c[3] = 255;
        }
    // Counts the pixels in which some channel differs by more than 8: 100 against 108 is equal,
    // 100 against 109 is not. Images of different sizes count as different in every pixel of the
    // first.
    auto differing = [](const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return a.width() * a.height();
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                n += std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                             std::abs(qBlue(p) - qBlue(q)) > 8
                         ? 1
                         : 0;
            }
        return n;
    };
    // The dialog for the file, at zoom 8, as the user leaves it: the preview read back.
    auto preview = [&](const std::string& name, bool glow) {
        d.glowDisabled = !glow;
        exportTo(folder().file(name));
        EXPECT_TRUE(w->mExportDialog && w->mExportDialog->isVisible());
        if (!w->mExportDialog) return QImage();
        EXPECT_EQ(w->mExportDialog->mSVGMode, name.ends_with(".svg"));
        EXPECT_FALSE(w->mExportDialog->glowOnly());
        QSpinBox* zoom = w->mExportDialog->ui->mRezBox;
        // Typed on the keyboard, replacing the old value, so the zoom reaches the preview the way
        // a user's input does.
        zoom->setFocus();
        zoom->selectAll();
        QTest::keyClick(zoom, Qt::Key_8);
        QTest::keyClick(zoom, Qt::Key_Return);
        EXPECT_EQ(zoom->value(), 8);
        EXPECT_TRUE(wt::waitFor([&] { return w->mExportDialog->ui->mGLView->mZoom == 8.0f; }))
            << "the preview did not take the zoom";
        const QImage image = w->mExportDialog->ui->mGLView->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        // Closes the dialog without an export, ready for the next preview.
        QTest::mouseClick(w->mExportDialog->ui->mButtonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        return image;
    };

    // With frame buffers, and drawn into the window as with the "no frame buffers" preference.
    struct Restore {
        // Remembers the preference when the object is made; the destructor puts it back even when
        // an ASSERT leaves the test early.
        bool was = Prefs::instance().noFBO;
        ~Restore() { Prefs::instance().noFBO = was; }
    } restore;
    for (const bool noFBO : {false, true}) {
        SCOPED_TRACE(noFBO ? "without frame buffers" : "with frame buffers");
        Prefs::instance().noFBO = noFBO;
        const QImage pngPlain = preview("plain.png", false);
        const QImage pngGlow = preview("glow.png", true);
        ASSERT_FALSE(pngPlain.isNull());
        // The limits scale with the preview. At 400 by 300 pixels the glow must change more than
        // 1200 of them, while the pairs that should match may differ in fewer than 120.
        const int area = pngPlain.width() * pngPlain.height();
        EXPECT_GT(differing(pngPlain, pngGlow), area / 100) << "the PNG preview shows no glow";
        const QImage svgGlow = preview("glow.svg", true);
        const QImage svgPlain = preview("plain.svg", false);
        EXPECT_LT(differing(svgPlain, svgGlow), area / 1000) << "the SVG preview shows the glow";
        EXPECT_LT(differing(svgPlain, pngPlain), area / 1000) << "the SVG preview is not the cells";
    }
}

// A drawing mode that cannot export SVG, with a name to look for in the warning.
struct PlainMode : ZonelDrawer {
    bool supportsSVG() override { return false; }
    std::string getName() override { return "Plain"; }
};

TEST_F(Export, SvgModeHidesTheImageControlsAndNamesAModeWithoutSvg) {
    ExportDialog dialog(w);
    // A reference to the slot itself, so that assigning to it swaps the current drawer of the
    // running program.
    ZonelDrawer*& slot = app().mDrawers[std::size_t(app().mCurrentDrawer)];
    ZonelDrawer* kept = slot;
    PlainMode plain;
    slot = &plain;
    dialog.reconfigure(true);
    // Put back before any check, so the program never keeps a pointer to the local drawer after
    // this test.
    slot = kept;
    EXPECT_EQ(dialog.ui->mSVGWarning->text(), "Plain mode doesn't support SVG export.  Using standard rendering.\n");
    // The dialog is never shown, so isVisible would be false for every widget; isHidden tells
    // which ones were hidden on purpose.
    EXPECT_FALSE(dialog.ui->mSVGWarning->isHidden());
    for (QWidget* hidden : {static_cast<QWidget*>(dialog.ui->mWidthBox), static_cast<QWidget*>(dialog.ui->mHeightBox),
                            static_cast<QWidget*>(dialog.ui->mBestQualityButton),
                            static_cast<QWidget*>(dialog.ui->mGlowOnlyBox), static_cast<QWidget*>(dialog.ui->mSizeBox)})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_TRUE(dialog.ui->mGLView->mSVGMode);

    // The same dialog goes back to image mode, so what SVG mode hid must be shown again and the
    // warning must go.
    dialog.reconfigure(false);
    EXPECT_TRUE(dialog.ui->mSVGWarning->isHidden());
    EXPECT_FALSE(dialog.ui->mWidthBox->isHidden());
    EXPECT_FALSE(dialog.ui->mGLView->mSVGMode);
}

}  // namespace
