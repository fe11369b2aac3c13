// Pictures that do not decode whole (a JPEG cut short, which Qt's reader gives as a success with
// its missing rows grey, and a PNG cut short), reached as the user reaches them: dropped on the
// canvas and on the Glow page, picked with the canvas image button, "Load Glow Map" and File >
// Import Image. Each is refused with one alert naming the file, and the canvas image, the glow
// pattern, the cells, the undo history and the modified mark stay as they were. A whole picture
// takes the same ways, and those of textures (the Texture page's Add, a drop on its palette, a
// document holding one), read on a worker thread while the window goes on; what comes meanwhile
// (more drops, a document, clicks and keys, a quit signal) is taken as the user expects.

#include "panels/PanelWindow.h"

#include "app/QuitSignals.h"
#include "core/DocData.h"
#include "core/GLContextResources.h"
#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "foundation/BusyWork.h"
#include "foundation/Loggin.h"
#include "foundation/UtilBridge.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "panels/ExportDialog.h"
#include "panels/GridWidget.h"
#include "panels/ImportDialog.h"
#include "panels/RQDropTable.h"
#include "panels/RenderOptions.h"
#include "panels/TextureTab.h"
#include "support/TestUtil.h"
#include "ui_ExportDialog.h"
#include "ui_GlowWidget.h"
#include "ui_ImportDialog.h"
#include "ui_MainWindow.h"
#include "ui_TextureWidget.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace {

using pw::app;

// A 256 x 256 picture of smooth gradients, as a JPEG or PNG file's bytes.
std::string pictureBytes(const char* format) {
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) image.setPixelColor(x, y, QColor(x, y, (x + y) / 2));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 90)) << format;
    return bytes.toStdString();
}

// A small opaque picture of one colour.
void writePlainPng(const std::string& path, int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
}

// X input as a user's hand makes it, through the X server.
void xdotool(const std::vector<std::string>& args) {
    const zt::ProcessResult r = zt::runProcess("/usr/bin/xdotool", args, {});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

std::vector<unsigned char> bytesOf(const unsigned char* p, std::size_t n) {
    return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

// While one lives, the first picture read on a worker (BusyWork), or the one numbered `held` (from
// 0), waits there until `release` is set (at most 20 s) or the process ends (BusyWork::stopping);
// the other reads go on at once.
struct ReadHold {
    std::atomic<int> reads{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};

    explicit ReadHold(int held = 0) {
        BusyWork::setBeforeWork([this, held] {
            if (reads++ != held) return;
            holding = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release && !BusyWork::stopping() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            holding = false;
        });
    }
    ~ReadHold() {
        release = true;
        BusyWork::setBeforeWork({});
    }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

    // Runs `meanwhile` on the window's timer while the first read is held, every few
    // milliseconds until it returns true; then the read goes on.
    void whileHeld(QTimer& timer, std::function<bool()> meanwhile) {
        QObject::connect(&timer, &QTimer::timeout, [this, meanwhile = std::move(meanwhile), inside = false]() mutable {
            if (!holding || release || inside) return;
            inside = true;  // a read begun inside runs the timer again
            if (meanwhile()) release = true;
            inside = false;
        });
        timer.start(5);
    }
};

// Everything a refused picture must leave as it was.
struct DocumentState {
    std::vector<unsigned char> canvasImage, canvasImagePng, glow, cells, textures;
    int canvasWidth = 0, canvasHeight = 0, canvasType = 0, glowWidth = 0, glowHeight = 0;
    bool customGlow = false;
    std::size_t undoStates = 0;
    int undoIndex = 0;

    static DocumentState now() {
        ZonelApp& a = app();
        const DocData& d = a.docData();
        DocumentState s;
        s.canvasWidth = d.mCanvasImageWidth;
        s.canvasHeight = d.mCanvasImageHeight;
        s.canvasImage = bytesOf(d.mCanvasImageBuffer, std::size_t(s.canvasWidth) * std::size_t(s.canvasHeight) * 4);
        s.canvasImagePng = bytesOf(d.mCanvasImageBufferCompressed, std::size_t(d.CIBufferCompressedSize));
        s.canvasType = int(d.canvasType);
        s.glowWidth = d.mGlowPatternWidth;
        s.glowHeight = d.mGlowPatternHeight;
        s.glow = bytesOf(d.mGlowPatternBuffer, std::size_t(s.glowWidth) * std::size_t(s.glowHeight) * 4);
        s.customGlow = d.hasCustomGlow;
        s.cells = pw::cellBytes();
        s.undoStates = a.mUndoStates.size();
        s.undoIndex = a.mUndoIndex;
        a.mTexturer->appendSettingsRecord(s.textures);
        return s;
    }
    bool operator==(const DocumentState&) const = default;
};

class DamagedPictures : public pw::WindowTest {
protected:
    // The window alone on an X server of the program's own, as the only window a returning user
    // sees: the X input a test sends goes to it.
    static void SetUpTestSuite() { wt::showWindowAlone(); }
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        unsetenv("ZONELS_FILE_ANSWER");
        const std::string jpeg = pictureBytes("JPG"), png = pictureBytes("PNG");
        zt::writeFile(goodJpeg = dir.file("good.jpg"), jpeg);
        zt::writeFile(goodPng = dir.file("good.png"), png);
        zt::writeFile(cutJpeg = dir.file("cut.jpg"), jpeg.substr(0, 2000));
        zt::writeFile(cutPng = dir.file("cut.png"), png.substr(0, png.size() / 2));
        writePlainPng(canvasBefore = dir.file("canvas.png"), 64, 32, QColor(200, 30, 30));
        writePlainPng(glowBefore = dir.file("glowBefore.png"), 40, 40, QColor(90, 90, 90));
    }
    void TearDown() override { unsetenv("ZONELS_FILE_ANSWER"); }

    TextureTab* texturePage() const { return w->mRenderOptions->mTextureTab; }
    QWidget* palette() const { return texturePage()->ui->mTableWidget->viewport(); }
    // Texturing on (the palette takes drops only then), shown on the Texture page.
    void texturingOn() {
        app().docData().Zonturing = true;
        texturePage()->updateTextures();
        texturePage()->updateUI();
        wt::runPostedEvents();
    }
    // The widths of the library's pictures, slot by slot (0 for the placeholder).
    static std::vector<int> textureWidths() {
        std::vector<int> widths;
        for (const Texturer::Zonture& z : app().mTexturer->textures) widths.push_back(z.data.width);
        return widths;
    }

    // A document with coloured cells, a canvas image and a glow pattern of its own, saved as it
    // is (no mark), with the page of the tab on show.
    void startDocument(int tab) {
        pw::colourfulDocument();
        ZonelApp& a = app();
        a.loadCanvasImage(canvasBefore);
        a.loadGlowPattern(glowBefore);
        ASSERT_EQ(a.docData().mCanvasImageWidth, 64);
        ASSERT_EQ(a.docData().mGlowPatternWidth, 40);
        a.docData().canvasType = ZonelApp::ImageColor;  // the canvas image button shows
        w->mRenderOptions->mGridWidget->updateUI();
        w->mRenderOptions->updateGlowImage();
        ASSERT_TRUE(wt::showPanelPage(tab));
        wt::runPostedEvents();
        a.keepStoredSettings();
        a.mNeedsSave = false;
    }

    // A document as startDocument(3) makes it, saved as `name` in the test's folder (its path is
    // returned), then another one in which a click on the canvas painted a cell, not saved.
    std::string savedThenEdited(const char* name) {
        const std::string document = dir.file(name);
        startDocument(3);
        if (HasFatalFailure()) return document;
        EXPECT_TRUE(app().save(document));
        startDocument(3);
        if (HasFatalFailure()) return document;
        QWidget* canvas = w->getGLWidget();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
        EXPECT_TRUE(app().mNeedsSave) << "the click made no edit";
        return document;
    }

    // The window in front, the keyboard on the canvas.
    void canvasTakesTheKeyboard() {
        QWidget* canvas = w->getGLWidget();
        ASSERT_TRUE(wt::activate(w));
        canvas->setFocus();
        ASSERT_TRUE(wt::waitFor([&] { return canvas->hasFocus(); }, 5000));
    }

    zt::TempDir dir;
    std::string goodJpeg, goodPng, cutJpeg, cutPng, canvasBefore, glowBefore;
};

// The cut JPEG is one Qt's own reader takes: without our check it would become the picture.
TEST_F(DamagedPictures, TheCutJpegIsOneQtsReaderTakes) {
    const QImage padded(QString::fromStdString(cutJpeg));
    EXPECT_FALSE(padded.isNull()) << "Qt's reader no longer takes a cut JPEG; the JPEG cases prove less";
    EXPECT_EQ(padded.size(), QSize(256, 256));
}

TEST_F(DamagedPictures, AreRefusedByEveryWayAPictureComesIn) {
    enum class Way { CanvasDrop, GlowDrop, CanvasImageButton, LoadGlowMap, ImportImage };
    struct WayCase {
        const char* label;
        Way way;
        int tab;  // the panel page on show
    };
    const WayCase ways[] = {
        {"drop on the canvas", Way::CanvasDrop, 3},
        {"drop on the Glow page", Way::GlowDrop, 2},
        {"canvas image button", Way::CanvasImageButton, 3},
        {"Load Glow Map", Way::LoadGlowMap, 2},
        {"File > Import Image", Way::ImportImage, 3},
    };
    struct FileCase {
        const std::string* path;
        bool whole;
    };
    const FileCase files[] = {{&cutJpeg, false}, {&cutPng, false}, {&goodJpeg, true}, {&goodPng, true}};

    for (const WayCase& way : ways) {
        for (const FileCase& file : files) {
            SCOPED_TRACE(std::string(way.label) + " " + *file.path);
            startDocument(way.tab);
            if (HasFatalFailure()) return;
            const DocumentState before = DocumentState::now();
            const std::size_t mark = zt::logMark();
            // The import dialog a whole picture opens is cancelled once it shows.
            bool importShown = false;
            QTimer cancelImport;
            QObject::connect(&cancelImport, &QTimer::timeout, [&] {
                for (ImportDialog* d : w->findChildren<ImportDialog*>())
                    if (d->isVisible()) {
                        importShown = true;
                        d->reject();
                    }
            });
            cancelImport.start(20);

            switch (way.way) {
                case Way::CanvasDrop:
                    ASSERT_TRUE(wt::dropFile(w->getGLWidget(), *file.path)) << "the canvas did not take the drag";
                    break;
                case Way::GlowDrop:
                    ASSERT_TRUE(wt::dropFile(w->mRenderOptions->glowUi->mGlowPreview, *file.path))
                        << "the Glow page did not take the drag";
                    break;
                case Way::CanvasImageButton: {
                    QPushButton* button = w->mRenderOptions->mGridWidget->findChild<QPushButton*>("mChooseCanvasImageButton");
                    ASSERT_NE(button, nullptr);
                    ASSERT_TRUE(button->isVisible());
                    zt::answerNextFileDialog(*file.path);
                    QTest::mouseClick(button, Qt::LeftButton);
                    break;
                }
                case Way::LoadGlowMap:
                    ASSERT_TRUE(w->mRenderOptions->glowUi->mLoadGlowButton->isVisible());
                    zt::answerNextFileDialog(*file.path);
                    QTest::mouseClick(w->mRenderOptions->glowUi->mLoadGlowButton, Qt::LeftButton);
                    break;
                case Way::ImportImage:
                    zt::answerNextFileDialog(*file.path);
                    w->ui->actionImport_Image->trigger();
                    break;
            }
            unsetenv("ZONELS_FILE_ANSWER");
            wt::runPostedEvents();
            cancelImport.stop();
            const std::string log = zt::logSince(mark);
            const DocumentState after = DocumentState::now();
            ZonelApp& a = app();

            if (!file.whole) {
                EXPECT_EQ(zt::countOf(log, "ALERT: "), 1) << log;
                EXPECT_EQ(zt::countOf(log, "ALERT: There was a problem opening the file " + *file.path + "."), 1)
                    << log;
                EXPECT_FALSE(importShown);
                EXPECT_TRUE(after == before) << "canvas image " << after.canvasWidth << " x " << after.canvasHeight
                                             << ", glow " << after.glowWidth << " x " << after.glowHeight;
                EXPECT_FALSE(a.noticeSettingsEdits()) << "the document counts as changed";
                EXPECT_FALSE(a.mNeedsSave);
                continue;
            }
            EXPECT_EQ(zt::countOf(log, "ALERT: "), 0) << log;
            switch (way.way) {
                case Way::CanvasDrop:
                case Way::CanvasImageButton:
                    EXPECT_EQ(after.canvasWidth, 256);
                    EXPECT_EQ(after.canvasHeight, 256);
                    EXPECT_EQ(after.glow, before.glow);
                    break;
                case Way::GlowDrop:
                case Way::LoadGlowMap:
                    EXPECT_EQ(after.glowWidth, 256);
                    EXPECT_EQ(after.canvasImage, before.canvasImage);
                    break;
                case Way::ImportImage:
                    EXPECT_TRUE(importShown);
                    EXPECT_EQ(after.cells, before.cells) << "the import was cancelled";
                    break;
            }
        }
    }
}

// A picture given by any of those ways, a texture given on the Texture page (Add, a drop on its
// palette) or read again by the live update, and the canvas image, glow pattern and textures of a
// document opened, are read on a worker thread, their textures' levels made there too: meanwhile
// the window goes on running its timers (and painting; the live update's own tick too) under the
// busy cursor, and the document stays as it was until the whole picture is in. The worker is held
// until the window has shown it goes on.
// The canvas then paints the new picture with nothing left to make on the GUI thread but the
// upload; an imported picture is scaled to the cells on a worker too. The document opened was
// saved with a canvas image given through its button: it comes back pixel for pixel, the session
// and the reopened document decoding the same bytes alike.
TEST_F(DamagedPictures, TheWindowGoesOnWhileAPictureIsRead) {
    enum class Way {
        CanvasDrop,
        GlowDrop,
        CanvasImageButton,
        LoadGlowMap,
        ImportImage,
        OpenDocument,
        TextureAdd,
        PaletteDrop,
        OpenTextureDocument,
        LiveUpdate
    };
    const struct {
        const char* label;
        Way way;
        int tab;
    } ways[] = {
        {"drop on the canvas", Way::CanvasDrop, 3},
        {"drop on the Glow page", Way::GlowDrop, 2},
        {"canvas image button", Way::CanvasImageButton, 3},
        {"Load Glow Map", Way::LoadGlowMap, 2},
        {"File > Import Image", Way::ImportImage, 3},
        {"File > Open of a document with both pictures", Way::OpenDocument, 2},
        {"the Texture page's Add", Way::TextureAdd, 4},
        {"drop on the Texture page's palette", Way::PaletteDrop, 4},
        {"File > Open of a document holding a texture", Way::OpenTextureDocument, 4},
        {"the live update of a texture whose file changed", Way::LiveUpdate, 4},
    };
    // A document whose canvas image (256 x 256) and glow pattern (a padded 300 x 200) came from files.
    const std::string withPictures = dir.file("pictures.znl");
    DocumentState saved;
    {
        const std::string wide = dir.file("wide.png");
        writePlainPng(wide, 300, 200, QColor(40, 160, 220));
        startDocument(3);
        if (HasFatalFailure()) return;
        zt::answerNextFileDialog(goodJpeg);
        QTest::mouseClick(w->mRenderOptions->mGridWidget->findChild<QPushButton*>("mChooseCanvasImageButton"),
                          Qt::LeftButton);
        wt::runPostedEvents();
        app().loadGlowPattern(wide);
        saved = DocumentState::now();
        ASSERT_EQ(saved.canvasWidth, 256);
        ASSERT_TRUE(app().save(withPictures));
    }
    // A document whose only picture is a texture (256 x 256) beside the placeholder.
    const std::string withTexture = dir.file("texture.znl");
    pw::colourfulDocument();
    ASSERT_TRUE(app().mTexturer->addImage(goodJpeg));
    ASSERT_EQ(textureWidths(), (std::vector<int>{0, 256}));
    ASSERT_TRUE(app().save(withTexture));
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        startDocument(way.tab);
        if (HasFatalFailure()) return;
        if (way.tab == 4) texturingOn();
        // A 128 x 128 texture from a file, watched by the live update.
        const std::string live = dir.file("live.png");
        if (way.way == Way::LiveUpdate) {
            writePlainPng(live, 128, 128, QColor(90, 30, 150));
            ASSERT_TRUE(app().mTexturer->addImage(live));
            app().mTexturer->liveUpdate = true;
        }
        const DocumentState before = DocumentState::now();
        const std::size_t mark = zt::logMark();

        // The reading waits until the window has ticked three times under it.
        ReadHold hold;
        std::atomic<bool>& release = hold.release;
        std::atomic<bool>& holding = hold.holding;
        int ticksWhileHeld = 0;
        // The window's own tick counts down to the live update's next look at the files.
        int windowTicksWhileHeld = 0;
        float lastReloadTimer = app().mTexturer->reloadTimer;
        int cursorWhileHeld = -1;
        bool changedWhileHeld = false;
        bool importShown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The import is made scaled, which scales the picture on a worker as well.
            for (ImportDialog* d : w->findChildren<ImportDialog*>())
                if (d->isVisible() && !importShown) {
                    importShown = true;
                    QTest::mouseClick(d->ui->mScaledBox, Qt::LeftButton);
                    QTest::mouseClick(d->ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
                }
            if (!holding || release) return;
            ++ticksWhileHeld;
            if (std::exchange(lastReloadTimer, app().mTexturer->reloadTimer) != lastReloadTimer)
                ++windowTicksWhileHeld;
            if (const QCursor* cursor = QGuiApplication::overrideCursor()) cursorWhileHeld = int(cursor->shape());
            if (!(DocumentState::now() == before)) changedWhileHeld = true;
            if (ticksWhileHeld >= 3 && (way.way != Way::LiveUpdate || windowTicksWhileHeld >= 2)) release = true;
        });
        watch.start(5);

        switch (way.way) {
            case Way::CanvasDrop: ASSERT_TRUE(wt::dropFile(w->getGLWidget(), goodJpeg)); break;
            case Way::GlowDrop: ASSERT_TRUE(wt::dropFile(w->mRenderOptions->glowUi->mGlowPreview, goodJpeg)); break;
            case Way::CanvasImageButton:
                zt::answerNextFileDialog(goodJpeg);
                QTest::mouseClick(w->mRenderOptions->mGridWidget->findChild<QPushButton*>("mChooseCanvasImageButton"),
                                  Qt::LeftButton);
                break;
            case Way::LoadGlowMap:
                zt::answerNextFileDialog(goodJpeg);
                QTest::mouseClick(w->mRenderOptions->glowUi->mLoadGlowButton, Qt::LeftButton);
                break;
            case Way::ImportImage:
                zt::answerNextFileDialog(goodJpeg);
                w->ui->actionImport_Image->trigger();
                break;
            case Way::OpenDocument:
                zt::answerNextFileDialog(withPictures);
                w->ui->actionOpen->trigger();
                break;
            case Way::TextureAdd:
                ASSERT_TRUE(texturePage()->ui->mAddButton->isVisible());
                zt::answerNextFileDialog(goodJpeg);
                QTest::mouseClick(texturePage()->ui->mAddButton, Qt::LeftButton);
                break;
            case Way::PaletteDrop: ASSERT_TRUE(wt::dropFile(palette(), goodJpeg)); break;
            case Way::OpenTextureDocument:
                zt::answerNextFileDialog(withTexture);
                w->ui->actionOpen->trigger();
                break;
            case Way::LiveUpdate: {
                // The file is written again, newer; the window's tick finds it within a second.
                zt::writeFile(live, zt::readFile(goodJpeg));
                std::filesystem::last_write_time(live, std::filesystem::last_write_time(live) + std::chrono::seconds(5));
                EXPECT_TRUE(wt::waitFor([&] { return hold.reads >= 1 && !holding; }, 10000)) << "no reload";
                break;
            }
        }
        unsetenv("ZONELS_FILE_ANSWER");
        wt::runPostedEvents();
        watch.stop();

        EXPECT_GE(hold.reads, 1) << "no picture was read on a worker";
        EXPECT_GE(ticksWhileHeld, 3) << "the window's timers stopped while the picture was read";
        if (way.way == Way::LiveUpdate) EXPECT_GE(windowTicksWhileHeld, 2) << "the window's tick waited for the read";
        EXPECT_EQ(cursorWhileHeld, int(Qt::WaitCursor));
        EXPECT_FALSE(changedWhileHeld) << "the document changed before the picture was read";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
        const DocumentState after = DocumentState::now();
        switch (way.way) {
            case Way::CanvasDrop:
            case Way::CanvasImageButton: EXPECT_EQ(after.canvasWidth, 256); break;
            case Way::GlowDrop:
            case Way::LoadGlowMap: EXPECT_EQ(after.glowWidth, 256); break;
            case Way::ImportImage:
                EXPECT_TRUE(importShown);
                // The read, then a scaling for each import the dialog makes (its preview and OK).
                EXPECT_GE(hold.reads, 2) << "the picture was not scaled to the cells on a worker";
                EXPECT_FALSE(after.cells == before.cells) << "nothing was imported";
                break;
            case Way::OpenDocument: {
                EXPECT_EQ(after.canvasWidth, 256);
                EXPECT_EQ(after.canvasHeight, 256);
                EXPECT_EQ(after.glowWidth, 300);
                EXPECT_EQ(after.glowHeight, 300);
                std::size_t differ = 0;
                for (std::size_t i = 0; i < std::min(after.canvasImage.size(), saved.canvasImage.size()); ++i)
                    differ += after.canvasImage[i] != saved.canvasImage[i];
                EXPECT_EQ(differ, 0u) << "bytes of the reopened canvas image differ from the session's";
                EXPECT_TRUE(after.canvasImagePng == saved.canvasImagePng) << "the document's copy changed";
                EXPECT_TRUE(after.glow == saved.glow);
                break;
            }
            case Way::TextureAdd:
            case Way::OpenTextureDocument:
            case Way::LiveUpdate:
                EXPECT_EQ(textureWidths(), (std::vector<int>{0, 256}));
                break;
            case Way::PaletteDrop: EXPECT_EQ(textureWidths(), (std::vector<int>{256})); break;
        }
        app().mTexturer->liveUpdate = false;
        // The canvas paints what came in.
        ZonelApp& a = app();
        w->getGLWidget()->update();
        EXPECT_TRUE(wt::waitFor([&] {
            const GLContextResources& set = a.mContexts[ZonelApp::ContextMain];
            return !set.glowTextureDirty && !set.canvasTextureDirty && !set.zontureTexturesDirty;
        })) << "the canvas did not paint the new picture";
        const std::string log = zt::logSince(mark);
        // The document holding only a texture has the default glow pattern, built (levels and
        // all) on the GUI thread as every new document's is.
        const char* madeHere = way.way == Way::OpenTextureDocument ? "Making the texture levels of the texture"
                                                                   : "Making the texture levels of the";
        EXPECT_EQ(zt::countOf(log, madeHere), 0) << log;
    }
}

// Pictures dropped on the canvas, and textures on the Texture page's palette, while another is
// read wait until it is in, and the last one dropped is the one that stays. One replaced by a
// later drop before its turn is never read. (The Glow page's drops wait likewise:
// ADocumentOpenedDuringAReadTakesNoPictureGivenBeforeIt.)
TEST_F(DamagedPictures, PicturesDroppedDuringAReadTakeTheirTurnAndTheLastWins) {
    const std::string second = dir.file("second.png"), third = dir.file("third.png");
    writePlainPng(second, 128, 128, QColor(20, 160, 40));
    writePlainPng(third, 160, 160, QColor(20, 40, 160));
    const struct {
        const char* label;
        int tab;
        std::function<QWidget*()> target;
        std::function<int()> width;  // of the picture the drops went to
        int before;
    } ways[] = {
        {"the canvas", 3, [this] { return w->getGLWidget(); }, [] { return app().docData().mCanvasImageWidth; }, 64},
        {"the Texture page's palette", 4, [this] { return palette(); },
         // The drops go to the current cell: the placeholder's, slot 0.
         [] { return textureWidths().size() == 1 ? textureWidths().front() : -1; }, 0},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        startDocument(way.tab);
        if (HasFatalFailure()) return;
        if (way.tab == 4) texturingOn();
        QWidget* target = way.target();
        const std::size_t mark = zt::logMark();
        ReadHold hold;
        QTimer timer;
        bool dropped = false;
        hold.whileHeld(timer, [&] {
            EXPECT_TRUE(wt::dropFile(target, second));
            EXPECT_TRUE(wt::dropFile(target, third));
            EXPECT_EQ(way.width(), way.before) << "a picture went in while the first was still read";
            return dropped = true;
        });
        ASSERT_TRUE(wt::dropFile(target, goodJpeg));
        EXPECT_TRUE(dropped) << "the first picture was not read on a worker";
        EXPECT_TRUE(wt::waitFor([&] { return hold.reads >= 2 && way.width() != 256; }, 10000));
        wt::runPostedEvents();
        EXPECT_EQ(way.width(), 160) << "the last picture dropped is not the one in";
        EXPECT_EQ(hold.reads, 2) << "the picture replaced before its turn was read";
        EXPECT_EQ(zt::countOf(zt::logSince(mark), "ALERT: "), 0) << zt::logSince(mark);
    }
}

// A document opened while a texture is read takes nothing of it: the texture was given to the
// document left.
TEST_F(DamagedPictures, ADocumentOpenedDuringATexturesReadTakesNothingOfIt) {
    const std::string document = dir.file("other.znl");
    startDocument(4);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app().save(document));
    startDocument(4);
    if (HasFatalFailure()) return;
    texturingOn();
    const std::size_t mark = zt::logMark();
    ReadHold hold;
    QTimer timer;
    bool opened = false;
    hold.whileHeld(timer, [&] {
        EXPECT_TRUE(wt::dropFile(w->getGLWidget(), document));
        EXPECT_EQ(w->mCurrentFileName.toStdString(), document) << "the document did not open at once";
        return opened = true;
    });
    ASSERT_TRUE(wt::dropFile(palette(), goodJpeg));
    EXPECT_TRUE(opened) << "the texture was not read on a worker";
    wt::runPostedEvents();
    const std::string log = zt::logSince(mark);
    EXPECT_EQ(w->mCurrentFileName.toStdString(), document);
    EXPECT_EQ(textureWidths(), std::vector<int>{0}) << "a texture given for the document left went in";
    EXPECT_EQ(zt::countOf(log, "Another document was begun while " + goodJpeg + " was read"), 1) << log;
    EXPECT_EQ(zt::countOf(log, "ALERT: "), 0) << log;
}

// A click and a key made while a picture is read (real X input, which Qt holds back from the wait's
// event loop) are dropped: neither paints a cell nor swaps the colours once the picture is in.
TEST_F(DamagedPictures, InputMadeDuringAReadIsDropped) {
    startDocument(3);
    if (HasFatalFailure()) return;
    QWidget* canvas = w->getGLWidget();
    canvasTakesTheKeyboard();
    if (HasFatalFailure()) return;
    const DocumentState before = DocumentState::now();
    const QMath::Vec3 foreground = app().mForegroundColor;
    const std::size_t mark = zt::logMark();
    const QPoint at = canvas->mapToGlobal(canvas->rect().center());
    const QPoint place = w->geometry().topLeft();
    // The window's move after the input is the sign that the X server's events up to it have
    // reached the program (X keeps their order).
    const QPoint moved = place + QPoint(1, 0);
    auto click = [&] {
        return std::vector<std::string>{"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"};
    };
    auto moveTo = [&](QPoint to) {
        const std::string window = std::to_string(w->winId());
        return std::vector<std::string>{"windowmove", window, std::to_string(to.x()), std::to_string(to.y())};
    };
    ReadHold hold;
    QTimer timer;
    bool sent = false;
    hold.whileHeld(timer, [&] {
        if (!std::exchange(sent, true)) {
            std::vector<std::string> args = click();
            args.insert(args.end(), {"key", "x"});
            const std::vector<std::string> move = moveTo(moved);
            args.insert(args.end(), move.begin(), move.end());
            xdotool(args);
        }
        return w->geometry().topLeft() == moved;
    });
    ASSERT_TRUE(wt::dropFile(canvas, goodJpeg));
    EXPECT_TRUE(sent);
    // The window moved back: what the X server sent before has come out of any hold and acted.
    xdotool(moveTo(place));
    EXPECT_TRUE(wt::waitFor([&] { return w->geometry().topLeft() == place; }, 10000));
    const DocumentState after = DocumentState::now();
    EXPECT_EQ(after.canvasWidth, 256);
    EXPECT_EQ(after.cells, before.cells) << "the click painted";
    EXPECT_EQ(zt::countOf(zt::logSince(mark), "start stroke"), 0) << zt::logSince(mark);
    EXPECT_EQ(app().mForegroundColor.x, foreground.x) << "the key swapped the colours";
    EXPECT_EQ(app().mForegroundColor.y, foreground.y);
    EXPECT_EQ(app().mForegroundColor.z, foreground.z);
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    // Input after the wait acts as ever.
    xdotool(click());
    EXPECT_TRUE(wt::waitFor([&] { return DocumentState::now().cells != before.cells; }, 10000))
        << "a click after the wait did not paint";
}

// A texture's upload to the GL holds the window a while for a large picture (seconds), with the
// first frames that show it: a texture added on the Texture page, or read again by the live update
// when its file changed on disk. A click made then (on Remove, through the X server, while the
// canvas paints that frame) is dropped with the wait for the picture, under the busy cursor: it
// does not act afterwards on the palette the picture changed.
TEST_F(DamagedPictures, AClickWhileAnAddedTextureIsUploadedIsDropped) {
    enum class Way { Add, LiveUpdate };
    const struct {
        const char* label;
        Way way;
    } ways[] = {
        {"the Texture page's Add", Way::Add},
        {"the live update of a texture whose file changed", Way::LiveUpdate},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        startDocument(4);
        if (HasFatalFailure()) return;
        texturingOn();
        // A 128 x 128 texture from a file, watched by the live update.
        const std::string live = dir.file("live.png");
        if (way.way == Way::LiveUpdate) {
            writePlainPng(live, 128, 128, QColor(90, 30, 150));
            ASSERT_TRUE(app().mTexturer->addImage(live));
            app().mTexturer->current = 1;
            texturingOn();
        }
        ASSERT_TRUE(wt::activate(w));
        QAbstractButton* remove = texturePage()->ui->mRemoveButton;
        ASSERT_TRUE(remove->isVisible());
        QWidget* canvas = w->getGLWidget();
        // The canvas has painted the textures it has.
        const GLContextResources& set = app().mContexts[ZonelApp::ContextMain];
        canvas->update();
        ASSERT_TRUE(wt::waitFor([&] { return !set.zontureTexturesDirty; }, 10000));
        const std::size_t count = app().mTexturer->textures.size();
        const std::size_t mark = zt::logMark();
        // At the canvas's first frame that uploads the new texture.
        struct FirstFrame : QObject {
            std::function<bool()> due;
            std::function<void()> then;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint && then && due()) std::exchange(then, nullptr)();
                return false;
            }
        } frame;
        bool clicked = false, busy = false;
        frame.due = [&] { return set.zontureTexturesDirty; };
        frame.then = [&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            busy = cursor && cursor->shape() == Qt::WaitCursor;
            const QPoint at = remove->mapToGlobal(remove->rect().center());
            xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
            clicked = true;
        };
        canvas->installEventFilter(&frame);
        std::size_t expected = count;
        if (way.way == Way::Add) {
            zt::answerNextFileDialog(goodJpeg);
            QTest::mouseClick(texturePage()->ui->mAddButton, Qt::LeftButton);
            unsetenv("ZONELS_FILE_ANSWER");
            expected = count + 1;
        } else {
            // The file is written again, newer; the window's tick finds it within a second.
            app().mTexturer->liveUpdate = true;
            zt::writeFile(live, zt::readFile(goodJpeg));
            std::filesystem::last_write_time(live, std::filesystem::last_write_time(live) + std::chrono::seconds(5));
            EXPECT_TRUE(wt::waitFor([&] { return clicked; }, 10000)) << "no reload";
            app().mTexturer->liveUpdate = false;
        }
        // The window's move is the sign that the X server's events before it have reached the program.
        const QPoint place = w->geometry().topLeft(), moved = place + QPoint(1, 0);
        xdotool({"windowmove", std::to_string(w->winId()), std::to_string(moved.x()), std::to_string(moved.y())});
        EXPECT_TRUE(wt::waitFor([&] { return w->geometry().topLeft() == moved; }, 10000));
        wt::runPostedEvents();
        canvas->removeEventFilter(&frame);
        xdotool({"windowmove", std::to_string(w->winId()), std::to_string(place.x()), std::to_string(place.y())});
        EXPECT_TRUE(wt::waitFor([&] { return w->geometry().topLeft() == place; }, 10000));
        EXPECT_TRUE(clicked) << "the canvas painted no frame with the texture";
        EXPECT_TRUE(busy) << "no busy cursor while the texture went to the GL";
        EXPECT_EQ(app().mTexturer->textures.size(), expected) << "the click removed a texture";
        EXPECT_EQ(textureWidths().back(), 256) << "the new picture is not the texture's";
        EXPECT_EQ(zt::countOf(zt::logSince(mark), "ALERT: "), 0) << zt::logSince(mark);
    }
}

// Work that holds the GUI thread while pictures are shown (their upload to the GL) runs nothing else
// with it: a timer that comes due meanwhile runs after it, no longer under the busy cursor, after
// a short hold as after a long one. A click and a key made during a long hold, through the X
// server, come once it has ended and are dropped; a click made after it paints.
TEST_F(DamagedPictures, AHoldRunsOnlyItsOwnWork) {
    startDocument(3);
    if (HasFatalFailure()) return;
    canvasTakesTheKeyboard();
    if (HasFatalFailure()) return;
    QWidget* canvas = w->getGLWidget();
    const QPoint at = canvas->mapToGlobal(canvas->rect().center());
    const std::vector<std::string> click = {"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"};
    // The window's move is the sign that the X server's events before it have reached the program.
    auto xEventsHaveCome = [&] {
        const QPoint place = w->geometry().topLeft(), moved = place + QPoint(1, 0);
        const std::string window = std::to_string(w->winId());
        for (const QPoint to : {moved, place}) {
            xdotool({"windowmove", window, std::to_string(to.x()), std::to_string(to.y())});
            EXPECT_TRUE(wt::waitFor([&] { return w->geometry().topLeft() == to; }, 10000));
        }
    };
    const DocumentState before = DocumentState::now();
    const QMath::Vec3 foreground = app().mForegroundColor;
    for (const int heldMs : {5, 60, 300}) {
        SCOPED_TRACE(std::to_string(heldMs) + " ms");
        const bool withInput = heldMs >= 60;  // xdotool takes longer than a short hold
        bool shown = false, ran = false, ranInside = false, busyWhenRan = true;
        Util::showPicturesNow([&] {
            QTimer::singleShot(0, [&] {
                ran = true;
                ranInside = !shown;
                const QCursor* cursor = QGuiApplication::overrideCursor();
                busyWhenRan = cursor && cursor->shape() == Qt::WaitCursor;
            });
            const auto start = std::chrono::steady_clock::now();
            if (withInput) {
                std::vector<std::string> args = click;
                args.insert(args.end(), {"key", "x"});
                xdotool(args);
            }
            while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(heldMs))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        shown = true;
        EXPECT_TRUE(wt::waitFor([&] { return ran; }, 10000)) << "the timer never ran";
        EXPECT_FALSE(ranInside) << "the timer ran inside the hold";
        EXPECT_FALSE(busyWhenRan) << "the timer ran under the busy cursor";
        if (!withInput) continue;
        xEventsHaveCome();
        EXPECT_EQ(DocumentState::now().cells, before.cells) << "the click made during the hold painted";
        EXPECT_EQ(app().mForegroundColor.x, foreground.x) << "the key made during the hold swapped the colours";
        EXPECT_EQ(app().mForegroundColor.y, foreground.y);
        EXPECT_EQ(app().mForegroundColor.z, foreground.z);
        EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    }
    xdotool(click);
    EXPECT_TRUE(wt::waitFor([&] { return DocumentState::now().cells != before.cells; }, 10000))
        << "a click after the holds did not paint";
}

// A click and a key made before work held the GUI thread, while the thread was still busy with what
// came before (a dropped picture being taken in), wait in the queue all through the hold: they act
// once it has ended, as ever, and are not dropped with the input made during it.
TEST_F(DamagedPictures, InputMadeBeforeAHoldActsAfterIt) {
    startDocument(3);
    if (HasFatalFailure()) return;
    canvasTakesTheKeyboard();
    if (HasFatalFailure()) return;
    QWidget* canvas = w->getGLWidget();
    const QPoint at = canvas->mapToGlobal(canvas->rect().center());
    const DocumentState before = DocumentState::now();
    const QMath::Vec3 foreground = app().mForegroundColor;
    // The event loop does not turn from here to the end of the hold.
    xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1", "key", "x"});
    // The thread goes on with what it was busy with for a while, then the work holds it.
    const auto typed = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - typed < std::chrono::milliseconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Util::showPicturesNow([] {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(wt::waitFor([&] { return DocumentState::now().cells != before.cells; }, 10000))
        << "the click made before the hold did not paint";
    EXPECT_TRUE(wt::waitFor(
        [&] {
            const QMath::Vec3 now = app().mForegroundColor;
            return now.x != foreground.x || now.y != foreground.y || now.z != foreground.z;
        },
        10000))
        << "the key made before the hold did not swap the colours";
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
}

// File > Import Image scales the picture to the cells on a worker. What the dialog no longer asks
// for when the scaling ends is not imported: the dialog closed meanwhile (its close box, its Cancel
// button clicked, Escape typed, which reach it during the scaling) leaves the cells, the canvas size
// and the undo history as they were; a scale asked for again meanwhile (the scale box's arrow held:
// it steps on its own while the first scaling is under way) replaces the one under way, and the
// canvas ends showing the last scale the box shows. OK clicked or Return typed meanwhile is taken
// once: the scaling under way is the import, which goes in as one undo step when it ends, and the
// dialog closes; the picture is not scaled again.
TEST_F(DamagedPictures, AnImportScaledOnAWorkerShowsOnlyWhatTheDialogStillAsksFor) {
    enum class Meanwhile { CloseBox, CancelClicked, EscapeTyped, ArrowHeld, OkClicked, ReturnTyped };
    const struct {
        const char* label;
        Meanwhile meanwhile;
        // The read held: 0 is the picture's, 1 the scaling of the click on Scaled, 2 that of the
        // arrow's press, 3 that of its first step on its own (whose timer then steps again).
        int held;
    } cases[] = {
        {"the dialog closed by its close box", Meanwhile::CloseBox, 1},
        {"the dialog's Cancel clicked", Meanwhile::CancelClicked, 1},
        {"Escape typed in the dialog", Meanwhile::EscapeTyped, 1},
        {"the scale box's arrow held", Meanwhile::ArrowHeld, 3},
        {"the dialog's OK clicked", Meanwhile::OkClicked, 1},
        {"Return typed in the dialog", Meanwhile::ReturnTyped, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        startDocument(3);
        if (HasFatalFailure()) return;
        // A stroke the import must not take with it.
        QWidget* canvas = w->getGLWidget();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
        ASSERT_TRUE(app().mNeedsSave) << "the click made no edit";
        const DocumentState before = DocumentState::now();
        const DocData crop = app().docData();
        const std::size_t mark = zt::logMark();

        ReadHold hold(c.held);
        bool clicked = false, closeSent = false, closedWhileHeld = false;
        const bool okCase = c.meanwhile == Meanwhile::OkClicked || c.meanwhile == Meanwhile::ReturnTyped;
        bool okTakenWhileHeld = false, openAfterScaling = true;
        // The arrow case: the scale when the held scaling began, and what the canvas then showed
        // against what the box's last scale gives.
        double heldScale = -1.0;
        std::vector<unsigned char> shown, asked;
        int shownColumns = -1, askedColumns = -1;
        auto shownDialog = [&]() -> ImportDialog* {
            for (ImportDialog* each : w->findChildren<ImportDialog*>())
                if (each->isVisible()) return each;
            return nullptr;
        };
        // While the scaling is held (a timer of its own: one timer is not run again inside itself).
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!hold.holding || hold.release) return;
            ImportDialog* d = shownDialog();
            if (c.meanwhile != Meanwhile::ArrowHeld) {
                if (!closeSent && d) {
                    if (c.meanwhile == Meanwhile::CloseBox) {
                        closeSent = wt::clickCloseBox(d);
                    } else if (c.meanwhile == Meanwhile::EscapeTyped) {
                        xdotool({"key", "Escape"});
                        closeSent = true;
                    } else if (c.meanwhile == Meanwhile::ReturnTyped) {
                        xdotool({"key", "Return"});
                        closeSent = true;
                    } else if (c.meanwhile == Meanwhile::OkClicked) {
                        QWidget* ok = d->ui->buttonBox->button(QDialogButtonBox::Ok);
                        const QPoint at = ok->mapToGlobal(ok->rect().center());
                        xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
                        closeSent = true;
                    } else {
                        QWidget* cancel = d->ui->buttonBox->button(QDialogButtonBox::Cancel);
                        const QPoint at = cancel->mapToGlobal(cancel->rect().center());
                        xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
                        closeSent = true;
                    }
                }
                if (okCase && closeSent && d && d->mOkDuringScaling) {  // the dialog took the OK
                    okTakenWhileHeld = true;
                    hold.release = true;
                }
                if (closeSent && !d) {  // the dialog is gone
                    closedWhileHeld = true;
                    hold.release = true;
                }
            } else if (d) {
                QDoubleSpinBox* box = d->ui->mScaleFactorSpinner;
                if (heldScale < 0.0) heldScale = box->value();
                // The arrow stepped on its own a few times: it is let go.
                if (box->value() < heldScale - 0.12 && !hold.release) {
                    xdotool({"mouseup", "1"});
                    hold.release = true;
                }
            }
        });
        bool pressed = false;
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, [&] {
            ImportDialog* d = shownDialog();
            if (!d) return;
            // Let go at the bottom of the range, should the held scaling never have been seen.
            if (pressed && !hold.release && d->ui->mScaleFactorSpinner->value() <= d->ui->mScaleFactorSpinner->minimum()) {
                xdotool({"mouseup", "1"});
                hold.release = true;
            }
            if (!std::exchange(clicked, true)) {
                // In front, as the user's click on it puts it.
                EXPECT_TRUE(wt::activate(d));
                watch.start(5);
                QTest::mouseClick(d->ui->mScaledBox, Qt::LeftButton);
                openAfterScaling = d->isVisible();
                if (c.meanwhile == Meanwhile::ArrowHeld) {
                    // Pressed, the arrow steps at once, then again and again on its own.
                    QDoubleSpinBox* box = d->ui->mScaleFactorSpinner;
                    EXPECT_TRUE(box->isEnabled());
                    const QPoint at = box->mapToGlobal(wt::spinButtonRect(box, QStyle::SC_SpinBoxDown).center());
                    xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "mousedown", "1"});
                    pressed = true;
                    return;
                }
            }
            // Every scaling has ended and the arrow is let go: what shows, against what the box's
            // last scale gives.
            if (pressed && hold.release && !hold.holding && !QGuiApplication::overrideCursor() &&
                QGuiApplication::mouseButtons() == Qt::NoButton && shownColumns < 0) {
                shown = pw::cellBytes();
                shownColumns = app().docData().cropX1;
                d->apply();
                asked = pw::cellBytes();
                askedColumns = app().docData().cropX1;
            } else if (pressed && shownColumns < 0) {
                return;
            }
            QTest::mouseClick(d->ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        start.start(5);
        zt::answerNextFileDialog(goodJpeg);
        w->ui->actionImport_Image->trigger();
        unsetenv("ZONELS_FILE_ANSWER");
        start.stop();
        watch.stop();
        wt::runPostedEvents();

        EXPECT_TRUE(clicked) << "the dialog did not show";
        EXPECT_GE(hold.reads, c.held + 1) << "the scaling was not made on a worker";
        const std::string log = zt::logSince(mark);
        if (okCase) {
            EXPECT_TRUE(okTakenWhileHeld) << "the dialog did not take the OK during the scaling";
            EXPECT_FALSE(openAfterScaling) << "the dialog did not close when the scaling ended";
            EXPECT_EQ(hold.reads, 2) << "the picture was scaled again";
            EXPECT_EQ(zt::countOf(log, "(scaled to "), 1) << log;
            EXPECT_EQ(zt::countOf(log, "The Image Import dialog was closed"), 0) << log;
            // The import is in, as one undo step that gives back the document as it was.
            const DocumentState after = DocumentState::now();
            EXPECT_FALSE(after.cells == before.cells) << "nothing was imported";
            EXPECT_NE(app().docData().cropX1, crop.cropX1) << "the canvas did not take the import's size";
            EXPECT_EQ(after.undoStates, before.undoStates + 1);
            EXPECT_EQ(after.undoIndex, before.undoIndex + 1);
            app().undo();
            EXPECT_TRUE(DocumentState::now().cells == before.cells) << "one undo does not take the import back";
            continue;
        }
        if (c.meanwhile != Meanwhile::ArrowHeld) {
            EXPECT_TRUE(closeSent);
            EXPECT_TRUE(closedWhileHeld) << "the dialog did not close during the scaling";
            EXPECT_EQ(zt::countOf(log, "The Image Import dialog was closed while the picture was scaled"), 1) << log;
        } else {
            EXPECT_GT(heldScale, 0.0) << "the scaling was not held";
            EXPECT_EQ(shownColumns, askedColumns) << "an earlier scale was imported last";
            EXPECT_TRUE(shown == asked) << "the canvas does not show the box's last scale";
            EXPECT_GE(zt::countOf(log, "A newer import preview was asked for"), 1) << log;
        }
        // Closed without OK: the document is as it was.
        const DocumentState after = DocumentState::now();
        EXPECT_TRUE(after.cells == before.cells) << "the import was written";
        EXPECT_EQ(after.undoStates, before.undoStates);
        EXPECT_EQ(after.undoIndex, before.undoIndex);
        EXPECT_EQ(app().docData().cropX1, crop.cropX1);
        EXPECT_EQ(app().docData().cropY1, crop.cropY1);
    }
}

// Keys around one wait, as X gives them: a key is the key on the keyboard (its scan code), and a
// held key repeats as pairs of a release and a press. A key held since before the wait is let go
// after it: its release goes through (pan ends when Space is let go), its repeats during the wait
// do not. A key pressed during the wait stays dropped until it is let go, even when the modifiers
// made another key of it meanwhile, or until another program has had the keyboard (where it may
// have been let go); the next press acts as ever.
TEST_F(DamagedPictures, KeysAroundAWaitGoWhereTheirPressWent) {
    enum Phase { Before, During, After };
    struct Key {
        Phase phase;
        QEvent::Type type;
        int key;
        quint32 scanCode;
        bool repeat;
        bool delivered;
    };
    // A, with Qt::ApplicationInactive or Qt::ApplicationActive for the key: the program loses or
    // regains the keyboard.
    const auto P = QEvent::KeyPress, R = QEvent::KeyRelease, A = QEvent::ApplicationStateChange;
    const struct {
        const char* label;
        std::vector<Key> keys;
    } cases[] = {
        {"Space held through the wait",
         {{Before, P, Qt::Key_Space, 65, false, true},
          {During, R, Qt::Key_Space, 65, true, false},
          {During, P, Qt::Key_Space, 65, true, false},
          {After, R, Qt::Key_Space, 65, true, true},
          {After, P, Qt::Key_Space, 65, true, true},
          {After, R, Qt::Key_Space, 65, false, true}}},
        {"Shift+2 pressed during the wait, let go as 2 after it",
         {{During, P, Qt::Key_At, 11, false, false},
          {After, R, Qt::Key_At, 11, true, false},
          {After, P, Qt::Key_At, 11, true, false},
          {After, R, Qt::Key_2, 11, false, false},
          {After, P, Qt::Key_2, 11, false, true},
          {After, R, Qt::Key_2, 11, false, true}}},
        {"a key pressed and let go during the wait",
         {{During, P, Qt::Key_X, 53, false, false},
          {During, R, Qt::Key_X, 53, false, false},
          {After, P, Qt::Key_X, 53, false, true},
          {After, R, Qt::Key_X, 53, false, true}}},
        {"Space pressed during the wait, let go while another program has the keyboard",
         {{During, P, Qt::Key_Space, 65, false, false},
          {During, A, Qt::ApplicationInactive, 0, false, false},
          {After, A, Qt::ApplicationActive, 0, false, false},
          {After, P, Qt::Key_Space, 65, false, true},
          {After, R, Qt::Key_Space, 65, false, true}}},
    };
    // What reaches the program past the wait's filter.
    struct Probe : QObject {
        std::vector<std::pair<QEvent::Type, int>> got;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
                got.emplace_back(e->type(), static_cast<QKeyEvent*>(e)->key());
            return QObject::event(e);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Probe probe;
        std::vector<std::pair<QEvent::Type, int>> expected;
        auto send = [&](Phase phase) {
            for (const Key& k : c.keys) {
                if (k.phase != phase) continue;
                if (k.type == A) {
                    QApplicationStateChangeEvent e{Qt::ApplicationState(k.key)};
                    QCoreApplication::sendEvent(qApp, &e);
                    continue;
                }
                QKeyEvent e(k.type, k.key, Qt::NoModifier, k.scanCode, 0, 0, QString(), k.repeat);
                QCoreApplication::sendEvent(&probe, &e);
            }
        };
        for (const Key& k : c.keys)
            if (k.delivered) expected.emplace_back(k.type, k.key);
        send(Before);
        std::atomic<bool> done{false};
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (done.exchange(true)) return;
            send(During);
        });
        during.start(50);  // past the moment a wait takes before it turns the event loop
        BusyWork::run([&] {
            while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        during.stop();
        send(After);
        EXPECT_EQ(probe.got, expected);
    }
}

// Space held on the X keyboard through a wait keeps the Pan tool, after it as during it; letting
// Space go ends it. X repeats the held key as a release and a press of the same time, which Qt
// gives as a release and a press anew when it cannot see the press queued behind the release: two
// such pairs are sent during a wait, as Qt gives them. Then the X server's own repeats of Space,
// held past the repeat delay through a wait on a worker and GUI-thread work as long (a large
// picture's upload), and on a while after them.
TEST_F(DamagedPictures, SpaceHeldThroughAWaitKeepsPanning) {
    enum class Repeats { QtsPairs, TheXServers };
    for (const Repeats repeats : {Repeats::QtsPairs, Repeats::TheXServers}) {
        SCOPED_TRACE(repeats == Repeats::QtsPairs ? "pairs as Qt gives them" : "the X server's repeats");
        startDocument(3);
        if (HasFatalFailure()) return;
        QWidget* canvas = w->getGLWidget();
        canvasTakesTheKeyboard();
        if (HasFatalFailure()) return;
        // The key code X gives Space, and the presses of it the X server sends.
        struct Code : QObject, QAbstractNativeEventFilter {
            quint32 code = 0;
            std::atomic<int> presses{0};
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space)
                    code = static_cast<QKeyEvent*>(e)->nativeScanCode();
                return false;
            }
            bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
                const auto* e = static_cast<const xcb_generic_event_t*>(message);
                if (type == "xcb_generic_event_t" && (e->response_type & 0x7f) == XCB_KEY_PRESS &&
                    reinterpret_cast<const xcb_key_press_event_t*>(e)->detail == code)
                    ++presses;
                return false;
            }
        } space;
        canvas->installEventFilter(&space);
        // The test's X server repeats no key unless told (it types keys one by one on a busy
        // machine): for the X server's repeats it is told, as `xset r on` would, before Space is
        // pressed, and told again to repeat none once Space is let go.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        ASSERT_NE(connection, nullptr);
        auto autoRepeat = [connection](bool on) {
            const std::uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
            std::free(xcb_request_check(
                connection, xcb_change_keyboard_control_checked(connection, XCB_KB_AUTO_REPEAT_MODE, &mode)));
        };
        struct RepeatOff {
            std::function<void(bool)> set;
            ~RepeatOff() { set(false); }
        } repeatOff{autoRepeat};
        autoRepeat(repeats == Repeats::TheXServers);
        xdotool({"keydown", "space"});
        struct LetGo {
            ~LetGo() { zt::runProcess("/usr/bin/xdotool", {"keyup", "space"}, {}); }
        } letGo;  // whatever fails
        EXPECT_TRUE(wt::waitFor([&] { return app().mSpaceDown && space.code != 0; }, 10000))
            << "Space did not take the Pan tool";
        canvas->removeEventFilter(&space);

        if (repeats == Repeats::QtsPairs) {
            std::atomic<bool> done{false};
            QTimer during;
            int pairs = 0;
            QObject::connect(&during, &QTimer::timeout, [&] {
                if (done) return;
                const ulong time = ulong(QDateTime::currentMSecsSinceEpoch() & 0xffffffff);
                for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
                    QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, space.code, 0, 0, " ", false);
                    e.setTimestamp(time);
                    QCoreApplication::sendEvent(w->windowHandle(), &e);
                }
                if (++pairs == 2) done = true;
            });
            during.start(50);  // past the moment a wait takes before it turns the event loop
            BusyWork::run([&] {
                while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            during.stop();
            wt::runPostedEvents();
            EXPECT_EQ(pairs, 2);
        } else {
            QCoreApplication::instance()->installNativeEventFilter(&space);
            // A worker waited for until the X server has repeated Space, then as long on the GUI
            // thread, where the repeats queue up.
            space.presses = 0;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            BusyWork::run([&] {
                while (space.presses < 5 && std::chrono::steady_clock::now() < limit)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            ASSERT_GE(space.presses, 5) << "the X server did not repeat Space";
            const auto start = std::chrono::steady_clock::now();
            BusyWork::runHere([&] {
                while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            // Pan stays on while the repeats go on after the wait.
            const int after = space.presses;
            bool panEnded = false;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] { panEnded = panEnded || !app().mSpaceDown; });
            watch.start(1);
            EXPECT_TRUE(wt::waitFor([&] { return space.presses >= after + 15 || panEnded; }, 10000))
                << "the X server did not repeat Space";
            watch.stop();
            QCoreApplication::instance()->removeNativeEventFilter(&space);
            EXPECT_FALSE(panEnded) << "Space, still held, left the Pan tool while it repeated";
        }
        EXPECT_TRUE(app().mSpaceDown) << "Space, still held, no longer pans after the wait";
        EXPECT_EQ(int(app().mTool), int(ZonelApp::Pan));
        xdotool({"keyup", "space"});
        EXPECT_TRUE(wt::waitFor([&] { return !app().mSpaceDown; }, 10000)) << "letting Space go did not end the Pan tool";
        EXPECT_NE(int(app().mTool), int(ZonelApp::Pan));
    }
}

// Space and Shift held on the X keyboard with no wait keep what they hold (the Pan tool, Shift's
// tools) while they repeat, and end it once let go. X repeats a held key as a release and a press
// of the same time, which Qt gives unmarked when it does not see the press queued behind the
// release yet (on a busy machine): such a pair is sent, as Qt gives it.
TEST_F(DamagedPictures, HeldKeysKeepWhatTheyHoldThroughUnmarkedRepeats) {
    const struct {
        const char* key;  // as xdotool names it
        int qtKey;
        bool (*holds)();
    } keys[] = {
        {"space", Qt::Key_Space, [] { return app().mSpaceDown && app().mTool == ZonelApp::Pan; }},
        {"shift", Qt::Key_Shift, [] { return app().mShiftDown; }},
    };
    startDocument(3);
    if (HasFatalFailure()) return;
    QWidget* canvas = w->getGLWidget();
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        canvasTakesTheKeyboard();
        if (HasFatalFailure()) return;
        // The key code X gives the key.
        struct Code : QObject {
            int key = 0;
            quint32 code = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key)
                    code = static_cast<QKeyEvent*>(e)->nativeScanCode();
                return false;
            }
        } seen;
        seen.key = k.qtKey;
        canvas->installEventFilter(&seen);
        xdotool({"keydown", k.key});
        struct LetGo {
            const char* key;
            ~LetGo() { zt::runProcess("/usr/bin/xdotool", {"keyup", key}, {}); }
        } letGo{k.key};  // whatever fails
        EXPECT_TRUE(wt::waitFor([&] { return k.holds() && seen.code != 0; }, 10000)) << "the key held nothing";
        canvas->removeEventFilter(&seen);
        const ulong time = ulong(QDateTime::currentMSecsSinceEpoch() & 0xffffffff);
        for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
            QKeyEvent e(type, k.qtKey, Qt::NoModifier, seen.code, 0, 0, QString(), false);
            e.setTimestamp(time);
            QCoreApplication::sendEvent(w->windowHandle(), &e);
            EXPECT_TRUE(k.holds()) << "the key, still held, let go what it held at a repeat's "
                                   << (type == QEvent::KeyRelease ? "release" : "press");
        }
        xdotool({"keyup", k.key});
        EXPECT_TRUE(wt::waitFor([&] { return !k.holds(); }, 10000)) << "letting the key go did not end what it held";
    }
}

// A document dropped while a picture is read opens at once; the picture being read and one
// dropped before the document (waiting its turn) were for the document left and are not used,
// while one dropped after it goes into it.
TEST_F(DamagedPictures, ADocumentOpenedDuringAReadTakesNoPictureGivenBeforeIt) {
    const std::string document = dir.file("other.znl"), second = dir.file("second.png"),
                      third = dir.file("third.png");
    writePlainPng(second, 128, 128, QColor(20, 160, 40));
    writePlainPng(third, 160, 160, QColor(20, 40, 160));
    startDocument(2);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app().save(document));
    startDocument(2);
    if (HasFatalFailure()) return;
    const std::size_t mark = zt::logMark();
    ReadHold hold;
    QTimer timer;
    bool dropped = false;
    hold.whileHeld(timer, [&] {
        EXPECT_TRUE(wt::dropFile(w->getGLWidget(), second));
        EXPECT_TRUE(wt::dropFile(w->getGLWidget(), document));
        EXPECT_EQ(w->mCurrentFileName.toStdString(), document) << "the document did not open at once";
        EXPECT_TRUE(wt::dropFile(w->mRenderOptions->glowUi->mGlowPreview, third));
        return dropped = true;
    });
    ASSERT_TRUE(wt::dropFile(w->getGLWidget(), goodJpeg));
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(wt::waitFor([&] { return app().docData().mGlowPatternWidth == 160; }, 10000));
    wt::runPostedEvents();
    const std::string log = zt::logSince(mark);
    EXPECT_EQ(w->mCurrentFileName.toStdString(), document);
    EXPECT_EQ(app().docData().mCanvasImageWidth, 64) << "a picture given for the document left went in";
    EXPECT_EQ(zt::countOf(log, "Another document was begun while " + goodJpeg + " was read"), 1) << log;
    EXPECT_EQ(zt::countOf(log, "Another document was begun since " + second + " was dropped"), 1) << log;
    EXPECT_EQ(hold.reads, 3) << "read: the first picture, the opened document's pictures and the one for the new document";
    EXPECT_EQ(zt::countOf(log, "ALERT: "), 0) << log;
}

// Edit > Flatten To Canvas Image reads the picture it wrote on a worker, then shows it (its upload to
// the GL). A document dropped on the window during the read opens at once and keeps every cell, its
// canvas image and its canvas type: the picture was for the document left, which is gone. One
// dropped by a step that came due while the picture was shown (a long showing) opens once the
// flatten is done (the flattened document not saved), as it was saved.
TEST_F(DamagedPictures, ADocumentOpenedDuringTheFlattensReadKeepsItsCells) {
    enum class When { Read, Showing };
    for (const When when : {When::Read, When::Showing}) {
        SCOPED_TRACE(when == When::Read ? "during the read" : "by a step due while the picture was shown");
        const std::string document = dir.file("other.znl");
        startDocument(3);
        if (HasFatalFailure()) return;
        // Another canvas type than the one the flatten would set (Image+Color).
        app().docData().canvasType = ZonelApp::ImageTransparent;
        const DocumentState saved = DocumentState::now();
        ASSERT_TRUE(app().save(document));
        // The document flattened: coloured cells on a plain colour, no canvas image.
        pw::colourfulDocument(12);
        app().docData().canvasType = ZonelApp::Color;
        app().keepStoredSettings();
        ASSERT_EQ(app().docData().mCanvasImageBuffer, nullptr);
        const std::size_t mark = zt::logMark();
        DocumentState opened;
        bool dropped = false;
        auto drop = [&] {
            // Once flattened, the document left is not saved.
            if (when == When::Showing) setenv("ZONELS_AUTO_ANSWER", "no", 1);
            EXPECT_TRUE(wt::dropFile(w->getGLWidget(), document));
            setenv("ZONELS_AUTO_ANSWER", "1", 1);
            EXPECT_EQ(w->mCurrentFileName.toStdString(), document) << "the document did not open at once";
            opened = DocumentState::now();
            return dropped = true;
        };
        ReadHold hold;
        QTimer timer;
        if (when == When::Read) hold.whileHeld(timer, drop);
        // The canvas's frame that shows the flattened picture, under the busy cursor.
        struct Showing : QObject {
            std::function<void()> then;
            bool eventFilter(QObject*, QEvent* e) override {
                const QCursor* cursor = QGuiApplication::overrideCursor();
                if (e->type() == QEvent::Paint && then && cursor && cursor->shape() == Qt::WaitCursor &&
                    app().docData().mCanvasImageBuffer)
                    std::exchange(then, nullptr)();
                return false;
            }
        } showing;
        if (when == When::Showing) {
            hold.release = true;
            showing.then = [&] {
                QTimer::singleShot(0, drop);
                // A large picture's upload holds the thread a while.
                const auto start = std::chrono::steady_clock::now();
                while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(60))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            w->getGLWidget()->installEventFilter(&showing);
        }
        w->ui->actionFlattenCanvas->trigger();
        ASSERT_TRUE(w->mExportDialog && w->mExportDialog->isVisible());
        w->mExportDialog->ui->mRezBox->setValue(4);
        QTest::mouseClick(w->mExportDialog->ui->mButtonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(wt::waitFor([&] { return dropped && !w->mFlattenAfterExport; }, 30000))
            << "the document was not dropped during the flatten";
        wt::runPostedEvents();
        w->getGLWidget()->removeEventFilter(&showing);
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(opened.cells, saved.cells);
        EXPECT_EQ(opened.canvasImage, saved.canvasImage);
        const DocumentState after = DocumentState::now();
        EXPECT_EQ(w->mCurrentFileName.toStdString(), document);
        EXPECT_EQ(after.cells, opened.cells) << "the flatten cleared the cells of the document opened";
        EXPECT_EQ(after.canvasType, int(ZonelApp::ImageTransparent));
        EXPECT_TRUE(after == opened) << "canvas image " << after.canvasWidth << " x " << after.canvasHeight;
        EXPECT_EQ(zt::countOf(log, "Another document was begun while " + w->mExportFileName + " was read"),
                  when == When::Read ? 1 : 0)
            << log;
        EXPECT_EQ(zt::countOf(log, "ALERT: "), when == When::Read ? 1 : 2)
            << "only the flatten's question, and whether to save the flattened document:\n" << log;
    }
}

// A question the program asks while a picture is read (a document dropped on a changed one) takes
// the user's click at once: the wait drops input only to what was there before it. Cancel keeps
// the document, and the picture goes into it.
TEST_F(DamagedPictures, AQuestionAskedDuringAReadTakesTheUsersAnswer) {
    const std::string document = savedThenEdited("other.znl");
    if (HasFailure()) return;
    QWidget* canvas = w->getGLWidget();
    unsetenv("ZONELS_AUTO_ANSWER");
    const std::size_t mark = zt::logMark();
    ReadHold hold;
    // Clicks Cancel in the question with the X server's pointer once it shows (again once the read
    // has ended, should the first click have been lost).
    int clicks = 0;
    bool answeredWhileHeld = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || clicks >= (hold.holding ? 1 : 2)) return;
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->text().contains("Cancel") && button->isVisible()) {
                ++clicks;
                const QPoint at = button->mapToGlobal(button->rect().center());
                zt::runProcess("/usr/bin/xdotool",
                               {"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}, {});
            }
    });
    answer.start(20);
    QTimer timer;
    hold.whileHeld(timer, [&] {
        EXPECT_TRUE(wt::dropFile(canvas, document));  // returns once the question is answered
        answeredWhileHeld = hold.holding;
        return true;
    });
    ASSERT_TRUE(wt::dropFile(canvas, goodJpeg));
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
    wt::runPostedEvents();
    EXPECT_GE(clicks, 1) << "no question came";
    EXPECT_TRUE(answeredWhileHeld) << "the question was answered only once the picture was read";
    EXPECT_NE(w->mCurrentFileName.toStdString(), document) << "Cancel opened the document";
    EXPECT_TRUE(app().mNeedsSave);
    EXPECT_EQ(app().docData().mCanvasImageWidth, 256);
    EXPECT_EQ(zt::countOf(zt::logSince(mark), "Another document was begun"), 0) << zt::logSince(mark);
}

using DamagedPicturesDeathTest = DamagedPictures;

// A quit signal while a picture is read quits at once: the unsaved edit, without the picture, is
// kept in the autosave; the process ends with status 0, and only once the worker has ended (not
// beside the destructors of static objects that std::exit runs), which stops reading the picture.
TEST_F(DamagedPicturesDeathTest, AQuitSignalDuringAReadKeepsTheDocumentAndEndsAfterTheWorker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    startDocument(3);
    if (HasFatalFailure()) return;
    QWidget* canvas = w->getGLWidget();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
    ASSERT_TRUE(app().mNeedsSave) << "the click made no edit";
    const DocumentState edited = DocumentState::now();
    // The child process's folders go with it: on its way out it copies its autosave here, and
    // notes a worker still running then beside it (the parent's paths: the child keeps the value
    // it inherits).
    setenv("DAMAGED_PICTURES_KEEP_AUTOSAVE", dir.file("kept.autosave").c_str(), 0);
    const std::string kept = std::getenv("DAMAGED_PICTURES_KEEP_AUTOSAVE"), ranOn = kept + ".worker";
    EXPECT_EXIT(
        {
            installQuitSignals();
            watchQuitSignals();
            setQuitOnSignal([this] { w->quitOnSignal(); });
            static ReadHold* hold = new ReadHold;
            std::atexit([] {
                const std::string to = std::getenv("DAMAGED_PICTURES_KEEP_AUTOSAVE");
                if (hold->holding) zt::writeFile(to + ".worker", "the process ended while the worker ran\n");
                zt::writeFile(to + ".log", Loggin::instance().sessionLog);
                std::error_code ec;
                std::filesystem::copy_file(ZonelApp::getAutosaveName(), to,
                                           std::filesystem::copy_options::overwrite_existing, ec);
            });
            QTimer timer;
            hold->whileHeld(timer, [] {
                static bool sent = false;
                if (!std::exchange(sent, true)) ::kill(::getpid(), SIGTERM);
                return false;
            });
            wt::dropFile(canvas, goodJpeg);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("DAMAGED_PICTURES_KEEP_AUTOSAVE");
    EXPECT_FALSE(zt::fileExists(ranOn)) << "the process ended while the worker ran";
    EXPECT_EQ(zt::countOf(zt::readFile(kept + ".log"), "/good.jpg: the program is ending"), 1)
        << "the picture's read was not stopped";
    ASSERT_TRUE(zt::fileExists(kept)) << "the quit left no autosave";
    std::string bytes = zt::readFile(kept);
    ASSERT_TRUE(
        app().readDocument(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), std::string(), false, kept));
    const DocumentState autosaved = DocumentState::now();
    EXPECT_EQ(autosaved.cells, edited.cells);
    EXPECT_EQ(autosaved.canvasWidth, 64) << "the picture being read went into the autosave";
}

// File > Open of a document holding pictures, the save question answered Discard: the close box
// clicked, or a quit signal come, while the document is read quits without asking again about
// the changes discarded, and keeps no autosave of them (the one written before is gone): the
// next start offers nothing.
TEST_F(DamagedPicturesDeathTest, AQuitDuringAnOpenAfterDiscardAsksNothingMoreAndKeepsNoAutosave) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string document = savedThenEdited("pictures.znl");
    if (HasFailure()) return;
    // The edited document's autosave, as the tick writes it before the Open.
    ASSERT_TRUE(app().save(""));
    ASSERT_TRUE(zt::fileExists(ZonelApp::getAutosaveName()));
    const struct {
        const char* way;
        bool signal;  // a quit signal, else the close box
    } cases[] = {{"the close box", false}, {"a quit signal", true}};
    // The child processes' logs, kept on their way out with whether the autosave is left, in the
    // parent's folder (the child keeps the value it inherits).
    setenv("DAMAGED_PICTURES_KEEP_DIR", dir.path().c_str(), 0);
    const std::string keptDir = std::getenv("DAMAGED_PICTURES_KEEP_DIR");
    auto keptLog = [](bool signal) { return std::string(signal ? "/signal-child.log" : "/close-child.log"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const bool signal = c.signal;
        EXPECT_EXIT(
            {
                static const std::size_t mark = zt::logMark();
                static const std::string autosave = ZonelApp::getAutosaveName();
                static const std::string keptAs = keptDir + keptLog(signal);
                std::atexit([] {
                    std::string log = zt::logSince(mark);
                    if (zt::fileExists(autosave)) log += "the autosave is left\n";
                    zt::writeFile(keptAs, log);
                });
                if (signal) {
                    installQuitSignals();
                    watchQuitSignals();
                    setQuitOnSignal([this] { w->quitOnSignal(); });
                }
                setenv("ZONELS_AUTO_ANSWER", "no", 1);  // every question answered Discard
                static ReadHold* hold = new ReadHold;
                QTimer timer;
                hold->whileHeld(timer, [this, signal] {
                    static bool sent = false;
                    if (std::exchange(sent, true)) return false;
                    if (signal)
                        ::kill(::getpid(), SIGTERM);
                    else
                        wt::clickCloseBox(w);
                    return false;
                });
                zt::answerNextFileDialog(document);
                w->ui->actionOpen->trigger();
                std::exit(3);  // nothing quit
            },
            testing::ExitedWithCode(0), "");
        const std::string log = zt::readFile(keptDir + keptLog(signal));
        EXPECT_EQ(zt::countOf(log, "ALERT: Save changes to"), 1) << log;
        EXPECT_EQ(zt::countOf(log, "The changes were discarded for the document being read"), 1) << log;
        if (signal) EXPECT_EQ(zt::countOf(log, "Quitting on SIGTERM"), 1) << log;
        EXPECT_EQ(zt::countOf(log, "the autosave is left"), 0) << "the discarded changes are offered at the next start";
    }
    unsetenv("DAMAGED_PICTURES_KEEP_DIR");
}

// A quit signal while a document holding pictures is opened (File > Open): once the quit's
// autosave is written the worker is told (BusyWork::stopping), and the read gives up where it is
// instead of going on to its end; the process ends with status 0, after the worker. The read is
// held until then.
TEST_F(DamagedPicturesDeathTest, AQuitSignalStopsTheReadOfADocument) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string document = dir.file("pictures.znl");
    startDocument(3);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app().mTexturer->addImage(goodJpeg));
    ASSERT_TRUE(app().save(document));
    startDocument(3);
    if (HasFatalFailure()) return;
    // The child process's log, kept on its way out (the parent's path: the child keeps the value
    // it inherits).
    setenv("DAMAGED_PICTURES_KEEP_LOG", dir.file("child.log").c_str(), 0);
    const std::string kept = std::getenv("DAMAGED_PICTURES_KEEP_LOG");
    EXPECT_EXIT(
        {
            installQuitSignals();
            watchQuitSignals();
            setQuitOnSignal([this] { w->quitOnSignal(); });
            static ReadHold* hold = new ReadHold;
            std::atexit([] {
                std::string log = Loggin::instance().sessionLog;
                if (hold->holding) log += "the process ended while the worker ran\n";
                zt::writeFile(std::getenv("DAMAGED_PICTURES_KEEP_LOG"), log);
            });
            QTimer timer;
            hold->whileHeld(timer, [] {
                static bool sent = false;
                if (!std::exchange(sent, true)) ::kill(::getpid(), SIGTERM);
                return false;
            });
            zt::answerNextFileDialog(document);
            w->ui->actionOpen->trigger();
        },
        testing::ExitedWithCode(0), "");
    unsetenv("DAMAGED_PICTURES_KEEP_LOG");
    const std::string log = zt::readFile(kept);
    const std::size_t quit = log.find("Quitting on SIGTERM");
    ASSERT_NE(quit, std::string::npos) << log;
    EXPECT_EQ(zt::countOf(log, "the process ended while the worker ran"), 0);
    EXPECT_EQ(zt::countOf(log, "Stopped decoding the textures: the program is ending"), 1)
        << "the read was not stopped:\n"
        << log.substr(quit);
}

}  // namespace
