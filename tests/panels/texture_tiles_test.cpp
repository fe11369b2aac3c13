// The Texture page's split into tiles and texture export with the one main window under Xvfb:
// tile crops, the core's refusals, byte-identical exports, the proposed name, and failed writes
// that leave the old file whole.
#include "foundation/GLIncludes.h"

#include "ui_TextureWidget.h"
#include "panels/TexturePage.h"

#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tp::library;
using tp::page;

// Counts matches that may overlap, since each search starts one character after the last hit: "aa"
// is found twice in "aaa". The part must not be empty, as an empty one matches at every position.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Fixture whose tests put one picture into the library and drive the split and export entries of
// the action menu. The answers to the dialogs are set up before an entry is triggered, because the
// trigger returns only when the dialog has closed.
class TextureTiles : public tp::PageTest {
protected:
    // Texture 1 from a w x h picture, current.
    void addPicture(int w, int h) {
        // Every call writes the same file name, so a test that adds a picture per case has to
        // empty the library first; otherwise the new texture isn't number 1 and the assertion
        // below fails.
        const std::string path = dir.file("pic.png");
        tp::writePicture(path, w, h, Qt::white, true);
        library().addImage(path);
        page()->updateTextures();
        ASSERT_EQ(library().current, 1);
    }
    // Runs "Split into Tiles..." answering cols x rows (OK) or Cancel; returns the dialog's text.
    std::string split(int cols, int rows, bool ok, bool* nearestShown = nullptr) {
        // Filled while the dialog is open. It stays empty if no dialog appears, and the callers
        // that compare the text then fail.
        std::string info;
        tp::answerNextDialog([&](QDialog* d) {
            // The text and the box are read before the answer is given, as the dialog may be gone
            // afterwards.
            info = d->findChild<QLabel*>("mInfoLabel")->text().toStdString();
            if (nearestShown) *nearestShown = d->findChild<QCheckBox*>("mSamplingBox")->isChecked();
            d->findChild<QSpinBox*>("mColsBox")->setValue(cols);
            d->findChild<QSpinBox*>("mRowsBox")->setValue(rows);
            ok ? d->accept() : d->reject();
        });
        QAction* entry = tp::actionEntry("Split into Tiles...");
        if (entry) entry->trigger();
        return info;
    }
};

TEST_F(TextureTiles, SplitCropsTheTextureAndAppendsTheOtherTilesColumnByColumn) {
    struct Case {
        int w, h, cols, rows;
        QSize tile;
        std::vector<QPoint> origins;  // of the tiles after texture 1, in library order
    };
    // Tile sizes are rounded down: 100 / 3 = 33 puts the columns at 0, 33 and 66 and leaves the
    // last pixel column in no tile. Likewise 50 / 3 = 16 gives rows at 0, 16 and 32, with two
    // pixel rows over. The list runs down each column before going to the next.
    const Case cases[] = {
        {100, 50, 3, 2, {33, 25}, {{0, 25}, {33, 0}, {33, 25}, {66, 0}, {66, 25}}},
        {100, 64, 3, 2, {33, 32}, {{0, 32}, {33, 0}, {33, 32}, {66, 0}, {66, 32}}},
        {100, 50, 1, 3, {100, 16}, {{0, 16}, {0, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << " on " << c.w << " x " << c.h);
        tp::freshLibrary();
        addPicture(c.w, c.h);
        // Both settings differ from a new texture's, so tiles that were given defaults instead of
        // copies would be noticed.
        library().textures[1].sampleMode = Texturer::NearestNeighbor;
        library().textures[1].rotation = 40.0f;
        bool nearest = false;
        EXPECT_EQ(split(c.cols, c.rows, true, &nearest), "This image is " + std::to_string(c.w) + " x " +
                                                             std::to_string(c.h) + ".");
        EXPECT_TRUE(nearest) << "the box shows the texture's sampling";
        // Entry 0 and texture 1 are there already, and texture 1 becomes the first tile. A split
        // into 3 x 2 therefore adds five, for a total of 7.
        ASSERT_EQ(library().textures.size(), 2 + c.origins.size());
        const Texturer::Zonture& first = library().textures[1];
        // The first tile is the original texture with its crop narrowed to the top left corner.
        EXPECT_EQ(QRect(first.cropX, first.cropY, first.cropW, first.cropH), QRect(QPoint(0, 0), c.tile));
        for (std::size_t k = 0; k < c.origins.size(); ++k) {
            const Texturer::Zonture& t = library().textures[2 + k];
            EXPECT_EQ(QRect(t.cropX, t.cropY, t.cropW, t.cropH), QRect(c.origins[k], c.tile)) << k;
            EXPECT_FLOAT_EQ(t.rotation, 40.0f) << "tiles copy the settings";
            // Compares addresses and not contents: equal pictures are fine, one shared buffer is
            // not.
            EXPECT_NE(t.data.bufferRaw, first.data.bufferRaw) << "each tile owns its picture";
        }
        // The palette has four columns, so the last of 7 textures, number 6, sits in row 1, column
        // 2. An empty cell gives a null item.
        EXPECT_EQ(page()->ui->mTableWidget->item(int(library().textures.size() - 1) / 4,
                                                 int(library().textures.size() - 1) % 4) != nullptr,
                  true)
            << "the palette shows the tiles";
    }
}

TEST_F(TextureTiles, OneByOneResetsTheCropAndRefusedOrCancelledSplitsChangeNothing) {
    addPicture(100, 50);
    {
        // This reference ends with the block. The split may change the list of textures, so the
        // texture is looked up again after it.
        Texturer::Zonture& z = library().textures[1];
        // Starts from a crop smaller than the picture; without it a reset to the full 100 x 50
        // couldn't be told from no change.
        z.cropX = 10, z.cropY = 5, z.cropW = 20, z.cropH = 20;
        z.updateCroppedBuffer();
    }
    split(1, 1, true);
    // A single tile is the texture itself, so nothing is added.
    ASSERT_EQ(library().textures.size(), 2u);
    const Texturer::Zonture& z = library().textures[1];
    EXPECT_EQ(QRect(z.cropX, z.cropY, z.cropW, z.cropH), QRect(0, 0, 100, 50));
    EXPECT_FALSE(z.cropped);

    struct Case {
        int w, h, cols, rows;
        bool ok;
        const char* alert;  // empty: none
    };
    // The first case would give 99 * 99 = 9801 tiles, and entry 0 makes 9802 textures. Its 99 rows
    // don't fit into 50 pixels either, yet the message about the count is the one expected. In the
    // next two a tile would be less than a pixel wide or high: 20 / 30 and 10 / 11. The last split
    // is possible but cancelled.
    const Case cases[] = {
        {100, 50, 99, 99, true, "ALERT: Splitting into 99 x 99 tiles would make 9802 textures"},
        {20, 10, 30, 1, true, "ALERT: This 20 x 10 texture is too small to split into 30 x 1 tiles."},
        {20, 10, 2, 11, true, "ALERT: This 20 x 10 texture is too small to split into 2 x 11 tiles."},
        {100, 50, 3, 2, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << " on " << c.w << " x " << c.h);
        tp::freshLibrary();
        addPicture(c.w, c.h);
        const std::size_t mark = zt::logMark();
        split(c.cols, c.rows, c.ok);
        const std::string log = zt::logSince(mark);
        if (*c.alert) {
            // One refusal must give one message, even where more than one reason applies.
            EXPECT_EQ(count(log, "ALERT: "), 1) << log;
            EXPECT_NE(log.find(c.alert), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("ALERT: "), std::string::npos);
        }
        // Holds for refused and cancelled splits alike: no texture added, and the crop still the
        // full picture.
        ASSERT_EQ(library().textures.size(), 2u);
        const Texturer::Zonture& t = library().textures[1];
        EXPECT_EQ(QRect(t.cropX, t.cropY, t.cropW, t.cropH), QRect(0, 0, c.w, c.h));
    }
}

TEST_F(TextureTiles, ExportWritesTheStoredBytesUnderTheProposedName) {
    addPicture(40, 30);
    // Built with an explicit length because picture data contains zero bytes, at which a plain C
    // string would end.
    const std::string stored(library().textures[1].data.fileBuffer, library().textures[1].data.fileLength);
    ASSERT_EQ(stored, zt::readFile(dir.file("pic.png")));

    const std::string out = dir.file("out.png");
    setenv("ZONELS_FILE_ANSWER", out.c_str(), 1);
    std::size_t mark = zt::logMark();
    tp::actionEntry("Export...")->trigger();
    EXPECT_EQ(zt::readFile(out), stored);
    std::string log = zt::logSince(mark);
    EXPECT_NE(log.find("FILE DIALOG: Export Texture"), std::string::npos);
    EXPECT_NE(log.find("Exporting Zonture with base name pic.png"), std::string::npos);
    EXPECT_EQ(log.find("ALERT: "), std::string::npos);

    // A texture whose path was lost proposes "Zonture.png"; Cancel writes nothing.
    library().textures[1].data.fileName.clear();
    // The empty line stands for Cancel in the save dialog. That it was taken so shows in the log,
    // which has the proposed name but no "Exporting as".
    setenv("ZONELS_FILE_ANSWER", "\n", 1);
    mark = zt::logMark();
    tp::actionEntry("Export...")->trigger();
    log = zt::logSince(mark);
    EXPECT_NE(log.find("Exporting Zonture with base name Zonture.png"), std::string::npos);
    EXPECT_EQ(log.find("Exporting as"), std::string::npos);
}

TEST_F(TextureTiles, FailedExportsSaySo_AndKeepTheOldFileWhole) {
    addPicture(64, 64);
    const std::string oldBytes = "the user's old file";
    struct Case {
        const char* name;
        std::string folder;
        const char* alert;
    };
    // The full-disk case checks just the beginning of the message, since the reason after it isn't
    // the one about opening the file. The other two fail before a byte is written.
    const std::vector<Case> cases = {
        {"missing folder", dir.file("gone"), "ALERT: There was an error saving the texture.  The file couldn't be opened."},
        {"full disk", dir.file("full"), "ALERT: There was an error saving the texture.  "},
        // Root writes into read-only folders: the writer is then another user.
        {"read-only folder", dir.file("locked"),
         "ALERT: There was an error saving the texture.  The file couldn't be opened."},
    };
    // Lets other users pass through the test folder without listing it. The read-only case runs as
    // another user, who could otherwise be stopped here and not at the locked folder.
    chmod(dir.path().c_str(), 0711);
    std::string missing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.folder + "/old.png";
        // The missing folder must really be missing; the others get an old file whose bytes are
        // compared after the failed export.
        if (std::string(c.name) != "missing folder") {
            std::filesystem::create_directories(c.folder);
            zt::writeFile(target, oldBytes);
        }
        // Locked after the old file is written, because creating that file needs the permission
        // taken away here.
        if (std::string(c.name) == "read-only folder") chmod(c.folder.c_str(), 0555);
        setenv("ZONELS_FILE_ANSWER", target.c_str(), 1);
        const std::size_t mark = zt::logMark();
        {
            // The size limit and the change of user both end with this block. The checks below and
            // the clean-up then run with normal rights and can write again.
            std::unique_ptr<zt::FileSizeLimit> limit;
            if (std::string(c.name) == "full disk") {
                // Stands in for a full disk: the file can be opened, but writing past 100 bytes
                // fails.
                limit = std::make_unique<zt::FileSizeLimit>(100);
                ASSERT_TRUE(limit->set());
            }
            const zt::Unprivileged writer(std::string(c.name) == "read-only folder");
            if (!writer.failure().empty()) {
                // Noted here and reported at the end. Skipping on the spot would be possible only
                // by leaving the test, and the cases already checked should count either way.
                missing = "no read-only folder case: " + writer.failure();
                continue;
            }
            tp::actionEntry("Export...")->trigger();
        }
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(count(log, "ALERT: "), 1) << log;
        EXPECT_NE(log.find(c.alert), std::string::npos) << log;
        if (std::string(c.name) == "missing folder") {
            // The export must not create the folder to make the save succeed. There is no old file
            // to compare in this case, so the rest is passed over.
            EXPECT_FALSE(std::filesystem::exists(c.folder));
            continue;
        }
        // Gives the write permission back so that the folder can be removed after the test.
        chmod(c.folder.c_str(), 0755);
        EXPECT_EQ(zt::readFile(target), oldBytes);
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(c.folder)) left.push_back(e.path().filename());
        // Comparing the whole listing catches a half-written helper file under any name.
        EXPECT_EQ(left, std::vector<std::string>{"old.png"}) << "no scratch file stays behind";
    }
    if (!missing.empty()) GTEST_SKIP() << missing;
}

// A name typed without an extension gets the one the texture's bytes are: the file is written
// unchanged, so a JPEG texture becomes ".jpg", and other programs open it by its name.
TEST_F(TextureTiles, ExportAddsTheExtensionOfTheTexturesFormat) {
    struct Case {
        const char* picture;  // the texture's file, written as PNG unless named .jpg
        const char* answer;   // typed in the save dialog
        const char* written;  // the file that must appear
        const char* format;   // what its name says it is
    };
    // The first two cases type the same name and differ in the texture's bytes, which decide the
    // extension. A name that ends in a dot gets the letters without a second dot, so "dotted."
    // becomes "dotted.png".
    const Case cases[] = {
        {"brick.png", "brickout", "brickout.png", "png"},
        {"brick.jpg", "brickout", "brickout.jpg", "jpg"},
        {"brick", "plain", "plain.png", "png"},    // a texture file without extension
        {"brick.png", "dotted.", "dotted.png", "png"},
        {"brick.png", "kept.png", "kept.png", "png"},  // an extension of the user's own stays
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " as " + c.answer);
        tp::freshLibrary();
        // A folder per case: the dialog hook takes a repeated answer as its next line.
        const std::string folder = dir.file("case" + std::to_string(++n));
        std::filesystem::create_directories(folder);
        auto in = [&](const std::string& name) { return folder + "/" + name; };
        const std::string picture = in(c.picture);
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor(200, 90, 40));
        const bool jpeg = std::string(c.picture).ends_with(".jpg");
        // The format is passed explicitly because Qt otherwise picks it from the file name, and
        // "brick" has no extension to go by.
        ASSERT_TRUE(image.save(QString::fromStdString(picture), jpeg ? "JPG" : "PNG"));
        library().addImage(picture);
        page()->updateTextures();
        ASSERT_EQ(library().current, 1);
        const Texturer::Zonture& t = library().textures[1];
        // Taken from the texture in memory, so the comparison below shows that the export writes
        // those bytes and doesn't encode the picture again.
        const std::string stored(t.data.fileBuffer, t.data.fileLength);

        setenv("ZONELS_FILE_ANSWER", (in(c.answer) + "\n").c_str(), 1);
        const std::size_t mark = zt::logMark();
        tp::actionEntry("Export...")->trigger();
        const std::string log = zt::logSince(mark);
        EXPECT_NE(log.find("Exporting as " + in(c.written)), std::string::npos) << log;
        EXPECT_EQ(zt::readFile(in(c.written)), stored);
        // The name as typed must not exist beside the completed one; the case that keeps its own
        // extension is left out, as both names are the same there.
        if (std::string(c.answer) != c.written) EXPECT_FALSE(std::filesystem::exists(in(c.answer)));
        QImage back;
        EXPECT_TRUE(back.load(QString::fromStdString(in(c.written)), c.format)) << "not a " << c.format;
        EXPECT_EQ(back.size(), QSize(24, 16));
        std::filesystem::remove(in(c.written));
        unsetenv("ZONELS_FILE_ANSWER");
    }
}

// The save dialog offers the kind of file the export writes: the one the texture's bytes are,
// whatever its name says, so a ".png" texture holding a JPEG shows "*.jpg" and a name typed
// without an extension becomes ".jpg".
TEST_F(TextureTiles, ExportDialogOffersTheFormatOfTheTexturesBytes) {
    struct Case {
        const char* picture;  // the texture's file
        const char* format;   // what its bytes are
        const char* filter;   // the save dialog's filter
        const char* written;  // the file saved for the typed name "typed"
    };
    // In the first two cases the name and the content disagree on purpose: photo.png holds a JPEG
    // and photo.jpg a PNG. Filter and extension must both follow the content.
    const Case cases[] = {
        {"photo.png", "JPG", "Image files (*.jpg)", "typed.jpg"},
        {"photo.jpg", "PNG", "Image files (*.png)", "typed.png"},
        {"photo.bmp", "BMP", "Image files (*.bmp)", "typed.bmp"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        tp::freshLibrary();
        const std::string folder = dir.file("dialog" + std::to_string(++n));
        std::filesystem::create_directories(folder);
        const std::string picture = folder + "/" + c.picture;
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor(30, 140, 210));
        // The explicit format overrides the extension, which is how a file named .png comes to
        // hold JPEG bytes.
        ASSERT_TRUE(image.save(QString::fromStdString(picture), c.format));
        library().addImage(picture);
        page()->updateTextures();
        ASSERT_EQ(library().current, 1);
        const Texturer::Zonture& t = library().textures[1];
        const std::string stored(t.data.fileBuffer, t.data.fileLength);

        // The real dialog: no answer hook this time. The name is typed as a user types it.
        unsetenv("ZONELS_AUTO_ANSWER");
        unsetenv("ZONELS_FILE_ANSWER");
        std::string filters;
        bool answered = false;
        tp::answerNextDialog([&](QDialog* d) {
            setenv("ZONELS_AUTO_ANSWER", "1", 1);  // whatever follows answers itself
            auto* fileDialog = qobject_cast<QFileDialog*>(d);
            // This is the object name of the name field inside Qt's own file dialog. Another kind
            // of dialog leaves the pointer null; it is then rejected so that the trigger can
            // return, and the assertion on answered fails the test.
            auto* name = fileDialog ? fileDialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!name) {
                d->reject();
                return;
            }
            filters = fileDialog->nameFilters().join(";;").toStdString();
            // Set before the name is typed, because a bare name is taken relative to the folder
            // shown.
            fileDialog->setDirectory(QString::fromStdString(folder));
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, "typed");
            QTest::keyClick(name, Qt::Key_Return);
            // An accepted dialog hides at once. If it is still up, the name was refused or a
            // question is open, and rejecting it keeps the test from waiting without end.
            answered = !d->isVisible();
            if (!answered) d->reject();
        });
        tp::actionEntry("Export...")->trigger();
        // Set again here for the case that no dialog came and the answer above didn't run.
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        ASSERT_TRUE(answered) << "no save dialog that takes a typed name";
        EXPECT_EQ(filters, c.filter);
        const std::string written = folder + "/" + c.written;
        EXPECT_TRUE(std::filesystem::exists(written)) << c.written;
        EXPECT_EQ(zt::readFile(written), stored);
        // The completed name must replace the typed one, so no file without an extension is left
        // beside it.
        EXPECT_FALSE(std::filesystem::exists(folder + "/typed"));
    }
}

}  // namespace
