// Pictures that do not decode whole (a JPEG cut short, which Qt's reader gives as a success with
// its missing rows grey, and a PNG cut short), reached as the user reaches them: dropped on the
// canvas and on the Glow page, picked with the canvas image button, "Load Glow Map" and File >
// Import Image. Each is refused with one alert naming the file, and the canvas image, the glow
// pattern, the cells, the undo history and the modified mark stay as they were. A whole picture
// takes the same ways, read on a worker thread while the window goes on.

#include "panels/PanelWindow.h"

#include "core/DocData.h"
#include "core/GLContextResources.h"
#include "core/ZonelApp.h"
#include "foundation/BusyWork.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "panels/GridWidget.h"
#include "panels/ImportDialog.h"
#include "panels/RenderOptions.h"
#include "support/TestUtil.h"
#include "ui_GlowWidget.h"
#include "ui_ImportDialog.h"
#include "ui_MainWindow.h"

#include <QBuffer>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

std::vector<unsigned char> bytesOf(const unsigned char* p, std::size_t n) {
    return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

// Everything a refused picture must leave as it was.
struct DocumentState {
    std::vector<unsigned char> canvasImage, canvasImagePng, glow, cells;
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
        return s;
    }
    bool operator==(const DocumentState&) const = default;
};

class DamagedPictures : public pw::WindowTest {
protected:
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

// A picture given by any of those ways, and the canvas image and glow pattern of a document
// opened, are read on a worker thread, their textures' levels made there too: meanwhile the window
// goes on running its timers (and painting) under the busy cursor, and the document stays as it
// was until the whole picture is in. The worker is held until the window has shown it goes on.
// The canvas then paints the new picture with nothing left to make on the GUI thread but the
// upload; an imported picture is scaled to the cells on a worker too. The document opened was
// saved with a canvas image given through its button: it comes back pixel for pixel, the session
// and the reopened document decoding the same bytes alike.
TEST_F(DamagedPictures, TheWindowGoesOnWhileAPictureIsRead) {
    enum class Way { CanvasDrop, GlowDrop, CanvasImageButton, LoadGlowMap, ImportImage, OpenDocument };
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
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        startDocument(way.tab);
        if (HasFatalFailure()) return;
        const DocumentState before = DocumentState::now();
        const std::size_t mark = zt::logMark();

        // The reading waits (at most 20 s) until the window has ticked three times under it.
        std::atomic<bool> release{false};
        std::atomic<bool> held{false};
        std::atomic<bool> holding{false};
        std::atomic<int> works{0};
        BusyWork::setBeforeWork([&] {
            ++works;
            held = true;
            holding = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            holding = false;
        });
        int ticksWhileHeld = 0;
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
            if (const QCursor* cursor = QGuiApplication::overrideCursor()) cursorWhileHeld = int(cursor->shape());
            if (!(DocumentState::now() == before)) changedWhileHeld = true;
            if (ticksWhileHeld >= 3) release = true;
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
        }
        unsetenv("ZONELS_FILE_ANSWER");
        wt::runPostedEvents();
        watch.stop();
        BusyWork::setBeforeWork({});

        EXPECT_TRUE(held) << "no picture was read on a worker";
        EXPECT_GE(ticksWhileHeld, 3) << "the window's timers stopped while the picture was read";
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
                EXPECT_GE(works, 2) << "the picture was not scaled to the cells on a worker";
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
        }
        // The canvas paints what came in.
        ZonelApp& a = app();
        w->getGLWidget()->update();
        EXPECT_TRUE(wt::waitFor([&] {
            const GLContextResources& set = a.mContexts[ZonelApp::ContextMain];
            return !set.glowTextureDirty && !set.canvasTextureDirty;
        })) << "the canvas did not paint the new picture";
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(zt::countOf(log, "Making the texture levels of the"), 0) << log;
    }
}

}  // namespace
