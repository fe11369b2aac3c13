// The Texture page's palette and library with the one main window under Xvfb: geometry from the
// column and row preferences, tooltips, clicks on filled and empty cells, drops, Add, Delete and
// Make White, icons of any crop, and the library folder.
#include "foundation/GLIncludes.h"

#include "ui_TextureWidget.h"
#include "panels/TexturePage.h"

#include "foundation/UtilPaths.h"
#include "panels/RQGridComboBox.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

using tp::app;
using tp::library;
using tp::page;

class TexturePalette : public tp::PageTest {};

// ---- Geometry -------------------------------------------------------------------------------------

TEST_F(TexturePalette, GeometryFollowsTheClampedPreferencesAndWritesThemBack) {
    struct Case {
        int cols, rows, textures;
        int wantCols, wantRows, cell, width, height;
    };
    const Case cases[] = {
        {4, 3, 13, 4, 3, 48, 256, 184},     // a fourth row: room for the scroll bar
        {4, 3, 12, 4, 3, 48, 240, 184},
        {2, 3, 1, 2, 3, 120, 264, 134},
        {3, 2, 7, 3, 2, 72, 268, 171},
        {5, 3, 5, 5, 3, 48, 300, 65},
        {6, 3, 6, 6, 3, 32, 264, 50},
        {1, 100, 3, 1, 100, 48, 60, 181},
        {13, 250, 1, 12, 100, 48, 720, 72},
        {-1, 0, 1, 12, 1, 48, 720, 72},     // negative counts as large
        {0, 0, 2, 1, 1, 48, 76, 61},
    };
    Ui_TextureWidget* ui = page()->ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << ", " << c.textures << " textures");
        app().newFile();
        tp::fillTo(c.textures);
        page()->updateTextures();
        Prefs::instance().textureCols = c.cols;
        Prefs::instance().textureRows = c.rows;
        page()->updateUI();
        EXPECT_EQ(page()->mColumns, c.wantCols);
        EXPECT_EQ(page()->mRows, c.wantRows);
        EXPECT_EQ(Prefs::instance().textureCols, c.wantCols);
        EXPECT_EQ(Prefs::instance().textureRows, c.wantRows);
        EXPECT_EQ(page()->mCellSize, c.cell);
        EXPECT_EQ(ui->mTableWidget->iconSize(), QSize(c.cell, c.cell));
        EXPECT_EQ(ui->mTableWidget->size(), QSize(c.width, c.height));
        EXPECT_EQ(ui->mTableWidget->columnWidth(0), c.cell + 12);
        EXPECT_EQ(ui->mTableWidget->rowCount(), (c.textures - 1) / c.wantCols + 1);
        // The panels sit right under the table; the page is as high as what it shows.
        EXPECT_EQ(ui->mButtonPanel->y(), ui->mTableWidget->y() + c.height);
        const int base = ui->mTextureStuff->y() + ui->mTableWidget->y() + c.height + ui->mButtonPanel->height();
        EXPECT_EQ(page()->minimumHeight(), base + ui->mControlPanel->height());
        ui->mAdvancedBox->setChecked(false);
        EXPECT_EQ(page()->minimumHeight(), base);
        EXPECT_TRUE(ui->mControlPanel->isHidden());
        ui->mAdvancedBox->setChecked(true);
    }
}

// ---- Cells, tooltips, clicks ------------------------------------------------------------------------

TEST_F(TexturePalette, TooltipNamesFileSizeAndBytes) {
    // A 100 x 50 PNG padded after its end to 3,500 bytes: 3 KB, truncated.
    const std::string path = dir.file("a.png");
    tp::writePicture(path, 100, 50, Qt::white, true);
    std::string bytes = zt::readFile(path);
    ASSERT_LT(bytes.size(), 3500u);
    bytes.resize(3500, '\0');
    zt::writeFile(path, bytes);
    library().addImage(path);
    page()->updateTextures();
    QTableWidgetItem* item = page()->ui->mTableWidget->item(0, 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip().toStdString(), "a.png (100 x 50, 3 KB)  (Right click for more options)");
    EXPECT_FALSE(item->icon().isNull());
}

TEST_F(TexturePalette, ClicksChooseTheTextureAndEmptyCellsChooseTextureZero) {
    tp::fillTo(6);
    page()->updateTextures();
    RQDropTable* table = page()->ui->mTableWidget;
    for (int k = 0; k < 6; ++k) EXPECT_NE(table->item(k / 4, k % 4), nullptr) << k;
    EXPECT_EQ(table->item(1, 2), nullptr);
    EXPECT_EQ(table->item(1, 3), nullptr);

    tp::clickCell(1, 1);
    EXPECT_EQ(library().current, 5);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->currentColumn(), 1);
    tp::clickCell(1, 3);
    EXPECT_EQ(library().current, 0);
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(table->currentColumn(), 0);
}

// ---- Drops ------------------------------------------------------------------------------------------

TEST_F(TexturePalette, DropsReplaceAppendOrChangeNothing) {
    const std::string red = dir.file("red.png");
    const std::string blue = dir.file("blue.png");
    const std::string notes = dir.file("notes.txt");
    const std::string broken = dir.file("broken.png");
    tp::writePicture(red, 20, 10, Qt::red);
    tp::writePicture(blue, 8, 8, Qt::blue);
    zt::writeFile(notes, "not a picture");
    zt::writeFile(broken, "\x89PNG\r\n\x1a\n but nothing after");
    tp::fillTo(3);
    page()->updateTextures();

    // Onto texture 1: replaced in place, made current.
    tp::dropOnCell(red, 0, 1);
    ASSERT_EQ(library().textures.size(), 3u);
    EXPECT_EQ(library().textures[1].data.width, 20);
    EXPECT_EQ(library().current, 1);
    EXPECT_FALSE(page()->ui->mTableWidget->mDragInProgress);

    // Past the last texture (row 0, column 3 when three exist, and further on): appended.
    tp::dropOnCell(blue, 0, 3);
    ASSERT_EQ(library().textures.size(), 4u);
    EXPECT_EQ(library().textures[3].data.width, 8);
    EXPECT_EQ(library().current, 3);
    ASSERT_NE(page()->ui->mTableWidget->item(0, 3), nullptr) << "the palette was rebuilt";

    // A file that is no picture, whatever its name, changes nothing.
    tp::dropOnCell(notes, 0, 2);
    EXPECT_EQ(library().textures.size(), 4u);
    EXPECT_TRUE(library().textures[2].data.fileName.empty());
    tp::dropOnCell(broken, 0, 1);
    ASSERT_EQ(library().textures.size(), 4u);
    const Texturer::Zonture& z = library().textures[1];
    EXPECT_EQ(z.data.width, 20);
    EXPECT_EQ(z.data.fileName, red);
    EXPECT_EQ(library().current, 3);

    // A full library takes no more.
    tp::fillTo(Texturer::kMaxTextures);
    page()->updateTextures();
    const int lastRow = (Texturer::kMaxTextures - 1) / page()->mColumns;
    const int next = Texturer::kMaxTextures % page()->mColumns;
    page()->ui->mTableWidget->scrollToBottom();
    tp::dropOnCell(red, lastRow, next);
    EXPECT_EQ(int(library().textures.size()), Texturer::kMaxTextures);
}

// With texturing off the palette takes no input: a picture dropped on it is not a custom shape
// (no shape loader, no switch to the Custom mode); the user is told that texturing is off.
TEST_F(TexturePalette, PictureDroppedWhileTexturingIsOffSaysSoAndLoadsNoShape) {
    const std::string picture = dir.file("tex1.png");
    tp::writePicture(picture, 12, 12, Qt::green);
    tp::fillTo(2);
    page()->updateTextures();
    page()->ui->mTextureEnabledBox->click();  // off, as the user unticks it
    ASSERT_FALSE(app().docData().Zonturing);
    ASSERT_FALSE(page()->ui->mTableWidget->isEnabled());
    const int mode = app().mCurrentDrawer;
    const std::string before = library().textures[1].data.fileName;
    const std::size_t mark = zt::logMark();
    tp::dropOnCell(picture, 0, 1);
    const std::string log = zt::logSince(mark);
    EXPECT_EQ(log.find("There was a problem loading the preset file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Loading custom drawer shape"), std::string::npos) << log;
    EXPECT_EQ(app().mCurrentDrawer, mode);
    EXPECT_NE(log.find("ALERT: Texturing is off."), std::string::npos) << log;
    EXPECT_EQ(library().textures.size(), 2u);
    EXPECT_EQ(library().textures[1].data.fileName, before);
    EXPECT_FALSE(page()->ui->mTableWidget->mDragInProgress);

    // Texturing on, the picture dropped beside the palette (on "Reset Pan"): still no shape.
    page()->ui->mTextureEnabledBox->click();
    ASSERT_TRUE(app().docData().Zonturing);
    const std::size_t mark2 = zt::logMark();
    tp::dropBeside(picture, page()->ui->mResetPanButton);
    const std::string log2 = zt::logSince(mark2);
    EXPECT_NE(log2.find("drop event!"), std::string::npos) << log2;
    EXPECT_EQ(log2.find("Loading custom drawer shape"), std::string::npos) << log2;
    // Told where a picture goes.
    EXPECT_EQ(zt::alertsSince(mark2), 1) << log2;
    EXPECT_NE(log2.find("ALERT: To use " + picture + " as a texture, drop it on the palette:"), std::string::npos)
        << log2;
    EXPECT_EQ(app().mCurrentDrawer, mode);
    EXPECT_EQ(library().textures.size(), 2u);
    EXPECT_EQ(library().textures[1].data.fileName, before);
}

// A document dropped on the Texture page, on the palette while texturing is off or beside it
// while it is on, is told that it is no picture (and not that texturing is off); nothing changes.
TEST_F(TexturePalette, ADocumentDroppedOnThePageIsToldItIsNoPicture) {
    const std::string document = dir.file("drawing.znl");
    zt::writeFile(document, zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/tests/core/fixtures/v10.znl"));
    tp::fillTo(2);
    page()->updateTextures();
    const int mode = app().mCurrentDrawer;
    for (const bool texturing : {false, true}) {
        SCOPED_TRACE(texturing ? "texturing on, beside the palette" : "texturing off, on the palette");
        if (app().docData().Zonturing != texturing) page()->ui->mTextureEnabledBox->click();
        ASSERT_EQ(app().docData().Zonturing, texturing);
        tp::asJustSaved();
        ASSERT_TRUE(tp::settled());
        const std::size_t mark = zt::logMark();
        if (texturing)
            tp::dropBeside(document, page()->ui->mResetPanButton);
        else
            tp::dropOnCell(document, 0, 1);
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(zt::alertsSince(mark), 1) << log;
        EXPECT_NE(log.find("ALERT: " + Texturer::notAPictureText(document)), std::string::npos) << log;
        EXPECT_EQ(log.find("Texturing is off"), std::string::npos) << log;
        EXPECT_EQ(log.find("Loading custom drawer shape"), std::string::npos) << log;
        EXPECT_EQ(app().mCurrentDrawer, mode);
        EXPECT_EQ(library().textures.size(), 2u);
        EXPECT_TRUE(library().textures[1].data.fileName.empty());
        EXPECT_EQ(app().mFilename.find("drawing"), std::string::npos) << "the document was not opened";
        ASSERT_TRUE(tp::settled());
        EXPECT_FALSE(app().mNeedsSave);
    }
}

// ---- Add, Delete, Make White ----------------------------------------------------------------------

TEST_F(TexturePalette, AddSwitchesTexturingOnKeepsSamplingAndStopsAtTheLimit) {
    const std::string path = dir.file("add.png");
    tp::writePicture(path, 16, 16, Qt::green);
    app().docData().Zonturing = false;
    library().textures[0].sampleMode = Texturer::NearestNeighbor;
    page()->updateUI();
    page()->ui->mTextureStuff->setEnabled(true);

    setenv("ZONELS_FILE_ANSWER", path.c_str(), 1);
    page()->ui->mAddButton->click();
    EXPECT_TRUE(app().docData().Zonturing);
    ASSERT_EQ(library().textures.size(), 2u);
    EXPECT_EQ(library().current, 1);
    EXPECT_EQ(library().textures[1].sampleMode, Texturer::NearestNeighbor);
    EXPECT_EQ(library().textures[1].data.width, 16);

    tp::fillTo(Texturer::kMaxTextures);
    page()->updateTextures();
    const std::size_t mark = zt::logMark();
    setenv("ZONELS_FILE_ANSWER", (path + "\n").c_str(), 1);
    page()->ui->mAddButton->click();
    EXPECT_EQ(int(library().textures.size()), Texturer::kMaxTextures);
    EXPECT_EQ(zt::logSince(mark).find("FILE DIALOG"), std::string::npos) << "no file is asked for";
}

// Add that starts a new palette row scrolls the palette to the new texture, which is current; so
// does "Show Details" turned off and on again, which changes the rows the screen has room for.
TEST_F(TexturePalette, TheCurrentTextureStaysInViewAfterAddAndShowDetails) {
    const struct {
        int cols, rows, textures;
        const char* label;
    } cases[] = {
        {4, 3, 12, "a fourth row, the scroll bar comes"},
        {4, 3, 16, "a fifth row, the palette keeps its size"},
        {2, 3, 6, "large cells"},
        {6, 3, 18, "small cells"},
        {4, 100, 64, "as many rows as the screen has room for"},
    };
    const std::string path = dir.file("added.png");
    tp::writePicture(path, 16, 16, Qt::green);
    Ui_TextureWidget* ui = page()->ui;
    RQDropTable* table = ui->mTableWidget;
    QCheckBox* details = ui->mAdvancedBox;
    // Where the current texture's cell lies, against the part of the palette shown.
    auto currentShown = [&] {
        const int k = library().current;
        const QRect cell = table->visualRect(table->model()->index(k / page()->mColumns, k % page()->mColumns));
        return cell.isValid() && table->viewport()->rect().contains(cell);
    };
    auto where = [&] {
        const int k = library().current;
        const QRect cell = table->visualRect(table->model()->index(k / page()->mColumns, k % page()->mColumns));
        return testing::Message() << "texture " << k << " at (" << cell.x() << ", " << cell.y() << ") "
                                  << cell.width() << " x " << cell.height() << ", palette shows "
                                  << table->viewport()->width() << " x " << table->viewport()->height();
    };
    auto clickDetails = [&] {
        QStyleOptionButton option;
        option.initFrom(details);
        const QRect box = details->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, details);
        QTest::mouseClick(details, Qt::LeftButton, {}, box.center());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        app().newFile();
        app().docData().Zonturing = true;
        Prefs::instance().textureCols = c.cols;
        Prefs::instance().textureRows = c.rows;
        tp::fillTo(c.textures);
        library().current = 0;
        page()->updateTextures();
        table->scrollToTop();
        ASSERT_TRUE(details->isChecked());

        zt::answerNextFileDialog(path);
        QTest::mouseClick(ui->mAddButton, Qt::LeftButton);
        unsetenv("ZONELS_FILE_ANSWER");
        ASSERT_EQ(int(library().textures.size()), c.textures + 1);
        ASSERT_EQ(library().current, c.textures);
        ASSERT_EQ(table->rowCount(), c.textures / c.cols + 1) << "Add started no new row";
        ASSERT_GT(table->rowCount() * table->rowHeight(0), table->viewport()->height()) << "the palette does not scroll";
        EXPECT_TRUE(tp::waitFor(currentShown)) << "after Add: " << where();

        for (const bool on : {false, true}) {
            SCOPED_TRACE(on ? "Show Details on again" : "Show Details off");
            clickDetails();
            ASSERT_EQ(details->isChecked(), on);
            EXPECT_EQ(ui->mControlPanel->isVisible(), on);
            EXPECT_TRUE(tp::waitFor(currentShown)) << where();
        }
    }
}

// A pipe, a folder, a link to nothing or an unreadable file, picked with Add or Replace or dropped
// on the palette: one alert naming it, no slot added or emptied, and nothing waits on the pipe.
TEST_F(TexturePalette, FilesThatAreNoRegularFilesAddNoSlot) {
    const zt::Watchdog watchdog(60000, "special files on the texture palette");
    const std::string red = dir.file("red.png");
    tp::writePicture(red, 20, 10, Qt::red);
    tp::fillTo(2);
    library().replaceImage(1, red);
    page()->updateTextures();
    const zt::SpecialFiles specials = zt::makeSpecialFiles(dir, "png");
    for (const zt::SpecialFile& file : specials) {
        for (const char* way : {"Add", "Replace", "drop"}) {
            SCOPED_TRACE(file.path + " " + way);
            library().current = 1;
            const std::size_t mark = zt::logMark();
            const zt::Unprivileged reader(file.asOtherUser);
            if (std::string(way) == "drop") {
                tp::dropOnCell(file.path, 0, 1);
            } else {
                zt::answerNextFileDialog(file.path);
                QTest::mouseClick(std::string(way) == "Add" ? page()->ui->mAddButton : page()->ui->mLoadTextureButton,
                                  Qt::LeftButton);
                unsetenv("ZONELS_FILE_ANSWER");
            }
            const std::string log = zt::logSince(mark);
            EXPECT_EQ(zt::countOf(log, "ALERT: "), 1) << log;
            EXPECT_NE(log.find("ALERT: Zonels can't open " + file.path + ":  " + file.reason + "."), std::string::npos)
                << log;
            ASSERT_EQ(library().textures.size(), 2u);
            EXPECT_EQ(library().textures[1].data.width, 20);
        }
    }
    if (!specials.missing.empty()) GTEST_SKIP() << specials.missing;
}

TEST_F(TexturePalette, DeleteAsksFirstAndIsOfferedForEveryTextureButTheFirst) {
    tp::fillTo(3);
    page()->updateTextures();
    library().current = 0;
    page()->updateUI();
    ASSERT_NE(tp::actionEntry("Delete"), nullptr);
    EXPECT_FALSE(tp::actionEntry("Delete")->isEnabled());

    tp::clickCell(0, 2);
    ASSERT_EQ(library().current, 2);
    EXPECT_TRUE(tp::actionEntry("Delete")->isEnabled());

    struct Case {
        const char* answer;
        std::size_t left;
    };
    for (const Case& c : {Case{"cancel", 3}, Case{"yes", 2}}) {
        SCOPED_TRACE(c.answer);
        setenv("ZONELS_AUTO_ANSWER", c.answer, 1);
        const std::size_t mark = zt::logMark();
        page()->ui->mRemoveButton->click();
        EXPECT_NE(zt::logSince(mark).find("ALERT: Are you sure you want to remove the selected texture?"),
                  std::string::npos);
        EXPECT_EQ(library().textures.size(), c.left);
    }
    EXPECT_EQ(page()->ui->mTableWidget->item(0, 2), nullptr) << "the palette follows";
}

TEST_F(TexturePalette, MakeWhiteLeavesThePlaceholderWithNothingToExport) {
    const std::string path = dir.file("p.png");
    tp::writePicture(path, 30, 20, Qt::red);
    library().addImage(path);
    page()->updateTextures();
    ASSERT_TRUE(tp::actionEntry("Export...")->isEnabled());

    setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
    tp::actionEntry("Make White")->trigger();
    EXPECT_EQ(library().textures[1].data.width, 30);

    setenv("ZONELS_AUTO_ANSWER", "yes", 1);
    tp::actionEntry("Make White")->trigger();
    const Texturer::Zonture& z = library().textures[1];
    EXPECT_EQ(z.data.bufferRaw, nullptr);
    EXPECT_EQ(z.data.fileLength, 0u);
    EXPECT_EQ(z.bufferW, Texturer::kPlaceholderSide);
    EXPECT_FALSE(tp::actionEntry("Export...")->isEnabled());
    EXPECT_FALSE(tp::actionEntry("Reload from disk")->isEnabled());
}

// ---- Icons ------------------------------------------------------------------------------------------

// The opaque part of an icon: its bounding box.
QRect opaqueBox(const QImage& icon) {
    QRect box;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (icon.pixelColor(x, y).alpha() == 255) box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(TexturePalette, IconsOfAnyCropFitTheCellCentred) {
    struct Case {
        int w, h;
        QSize opaque;  // at cell 48
    };
    const Case cases[] = {{9999, 1, {48, 1}}, {1, 9999, {1, 48}}, {1, 1, {48, 48}}, {300, 200, {48, 32}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Texturer::Zonture z;
        z.data.width = c.w;
        z.data.height = c.h;
        z.data.bufferRaw = new unsigned char[std::size_t(c.w) * c.h * 4];
        for (std::size_t i = 0; i < std::size_t(c.w) * c.h; ++i) {
            unsigned char* p = z.data.bufferRaw + i * 4;
            p[0] = 200, p[1] = 30, p[2] = 10, p[3] = 255;
        }
        z.data.loaded = true;
        z.updateCroppedBuffer();
        // Without mip levels, and with them kept (as a picture given has them): the icon is then
        // scaled from a level.
        for (const bool levels : {false, true}) {
            for (int cell : {48, 120}) {
                SCOPED_TRACE(testing::Message() << "levels " << levels << ", cell " << cell);
                if (levels) ASSERT_TRUE(z.mipLevels());
                const QImage icon = TextureTab::makeIcon(z, cell);
                EXPECT_EQ(icon.size(), QSize(cell, cell));
                const QRect box = opaqueBox(icon);
                ASSERT_FALSE(box.isEmpty());
                if (cell == 48) {
                    EXPECT_EQ(box.size(), c.opaque);
                }
                EXPECT_LE(std::abs((box.left()) - (cell - 1 - box.right())), 1) << "centred across";
                EXPECT_LE(std::abs((box.top()) - (cell - 1 - box.bottom())), 1) << "centred down";
                const QColor middle = icon.pixelColor(box.center());
                EXPECT_EQ(middle.red(), 200);
                EXPECT_EQ(middle.green(), 30);
            }
        }
        z.destroy();
    }

    // Without any buffer: an opaque white cell.
    Texturer::Zonture empty;
    const QImage icon = TextureTab::makeIcon(empty, 32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(opaqueBox(icon), QRect(0, 0, 32, 32));
    EXPECT_EQ(icon.pixelColor(16, 16), QColor(255, 255, 255));
}

TEST_F(TexturePalette, PaletteIconOfALongCropIsNotEmpty) {
    const std::string path = dir.file("long.png");
    tp::writePicture(path, 2000, 2, Qt::blue);
    library().addImage(path);
    page()->updateTextures();
    QTableWidgetItem* item = page()->ui->mTableWidget->item(0, 1);
    ASSERT_NE(item, nullptr);
    const QImage icon = item->icon().pixmap(48, 48).toImage();
    EXPECT_FALSE(opaqueBox(icon.convertToFormat(QImage::Format_RGBA8888)).isEmpty());
}

// ---- Library ----------------------------------------------------------------------------------------

// Makes a page in a folder whose "Resources/Textures" is the given folder; or, given the window's
// own page, has it read its library from there until the end (and from where it was then).
class LibraryFolder {
public:
    explicit LibraryFolder(const std::string& textures, TextureTab* windowPage = nullptr) : own(!windowPage) {
        namespace fs = std::filesystem;
        fs::create_directories(root.path() + "/Resources");
        fs::create_symlink(textures, root.path() + "/Resources/Textures");
        char* was = getcwd(nullptr, 0);
        old = was;
        std::free(was);
        if (chdir(root.path().c_str()) != 0) std::abort();
        mark = zt::logMark();
        tab = own ? new TextureTab(nullptr) : windowPage;
        if (!own) tab->loadLibrary();
        log = zt::logSince(mark);
    }
    ~LibraryFolder() {
        if (own) delete tab;
        if (chdir(old.c_str()) != 0) std::abort();
        if (!own) tab->loadLibrary();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 1; i < tab->ui->mLibraryBox->count(); ++i)
            out.push_back(tab->ui->mLibraryBox->itemText(i).toStdString());
        return out;
    }
    QIcon icon(int k) const {
        QTableWidgetItem* item = tab->ui->mLibraryBox->table()->item(k / 4 + 1, k % 4);
        return item ? item->icon() : QIcon();
    }
    // Picks grid item k, answering the add-or-replace question with the named button.
    void pick(int k, const char* button) {
        tp::answerNextDialog([this, button](QDialog* d) {
            questionTitle = d->windowTitle().toStdString();
            if (auto* b = d->findChild<QPushButton*>(button)) b->click();
        });
        tab->ui->mLibraryBox->table()->setCurrentCell(k / 4 + 1, k % 4);
        tab->ui->mLibraryBox->setCurrentIndex(k + 1);
    }
    // Opens the library's list and clicks grid item k, as a user does, and clicks the named
    // button of the add-or-replace question.
    void click(int k, const char* button) {
        tp::answerNextDialog([button](QDialog* d) {
            if (auto* b = d->findChild<QPushButton*>(button)) QTest::mouseClick(b, Qt::LeftButton);
        });
        RQGridComboBox* box = tab->ui->mLibraryBox;
        QTableWidget* grid = box->table();
        box->showPopup();
        ASSERT_TRUE(tp::waitFor([&] { return grid->isVisible(); })) << "the library's list did not open";
        const QRect cell = grid->visualRect(grid->model()->index(k / 4 + 1, k % 4));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        EXPECT_FALSE(grid->isVisible()) << "the list stayed open";
    }

    bool own = true;
    zt::TempDir root;
    std::string old;
    std::size_t mark = 0;
    std::string log;
    TextureTab* tab = nullptr;
    std::string questionTitle;  // the add-or-replace question's window title, as last shown
};

TEST_F(TexturePalette, LibraryTakesOnlyVisiblePngAndJpgNamesInCaseFreeOrder) {
    zt::TempDir textures;
    tp::writePicture(textures.file("Zeta.png"), 300, 100, Qt::yellow);
    tp::writePicture(textures.file("good.png"), 40, 20, Qt::red);
    zt::writeFile(textures.file("good.xml"),
                  "<texture><BlendMode>3</BlendMode><rotation>30</rotation><WrapMode>2</WrapMode></texture>");
    zt::writeFile(textures.file("broken.png"), "not a picture at all");
    tp::writePicture(textures.file(".hidden.png"), 8, 8, Qt::red);
    tp::writePicture(textures.file("X.PNG"), 8, 8, Qt::red);
    zt::writeFile(textures.file("notes.txt"), "notes");

    LibraryFolder folder(textures.path());
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"broken.png", "good.png", "Zeta.png"}));
    EXPECT_EQ(folder.tab->ui->mLibraryBox->itemText(0), "Texture Library...");
    EXPECT_EQ(folder.tab->ui->mLibraryBox->currentIndex(), 0);
    EXPECT_NE(folder.log.find("WARN"), std::string::npos);
    EXPECT_NE(folder.log.find("Failed to load texture library image ./Resources/Textures/broken.png"),
              std::string::npos);
    EXPECT_TRUE(folder.icon(0).isNull());
    ASSERT_FALSE(folder.icon(2).isNull());
    EXPECT_EQ(folder.icon(2).availableSizes().value(0), QSize(256, 85)) << "wide pictures are 256 wide";

    // Add of the one with a defaults file applies it.
    const std::size_t mark = zt::logMark();
    folder.pick(1, "mAddBox");
    ASSERT_EQ(library().textures.size(), 2u);
    const Texturer::Zonture& z = library().textures[1];
    EXPECT_EQ(z.data.width, 40);
    EXPECT_EQ(z.blendMode, Texturer::Decal);
    EXPECT_EQ(z.wrapMode, Texturer::MirroredTile);
    EXPECT_FLOAT_EQ(z.rotation, 30.0f);
    EXPECT_NE(zt::logSince(mark).find("Texture default tag:  BlendMode"), std::string::npos);
    EXPECT_EQ(folder.tab->ui->mLibraryBox->currentIndex(), 0) << "the box shows its caption again";
    EXPECT_EQ(folder.questionTitle, "Zonels");

    // Replace puts the picture into the current slot; Cancel changes nothing.
    library().current = 0;
    folder.pick(2, "mReplaceBox");
    ASSERT_EQ(library().textures.size(), 2u);
    EXPECT_EQ(library().textures[0].data.width, 300);
    folder.pick(1, "mCancelBox");
    EXPECT_EQ(library().textures.size(), 2u);
    EXPECT_EQ(library().textures[0].data.width, 300);
}

TEST_F(TexturePalette, ShippedLibraryLoadsThroughQtInOrder) {
    const std::string shipped = rt::shippedResources() + "/Textures";
    std::vector<std::string> images;
    for (const std::string& name : Util::listDir(shipped)) {
        const std::string ext = Util::getFileExtension(name);
        if ((ext == "png" || ext == "jpg") && name[0] != '.') images.push_back(name);
    }
    ASSERT_GE(images.size(), 8u) << "the shipped texture library is missing";

    LibraryFolder folder(shipped);
    EXPECT_EQ(folder.names(), images);
    EXPECT_EQ(folder.log.find("Failed to load texture library image"), std::string::npos);
    EXPECT_EQ(folder.log.find("WARN"), std::string::npos);
    for (std::size_t k = 0; k < images.size(); ++k) {
        EXPECT_FALSE(folder.icon(int(k)).isNull()) << images[k];
        EXPECT_FALSE(QImage(QString::fromStdString(shipped + "/" + images[k])).isNull()) << images[k] << " through Qt";
    }
    for (std::size_t k = 1; k < images.size(); ++k)
        EXPECT_LT(QString::fromStdString(images[k - 1]).compare(QString::fromStdString(images[k]), Qt::CaseInsensitive), 0);

    // Add of one with a defaults file applies it.
    for (std::size_t k = 0; k < images.size(); ++k) {
        if (!Util::fileExists(Util::changeExtension(shipped + "/" + images[k], "xml"))) continue;
        SCOPED_TRACE(images[k]);
        const std::size_t mark = zt::logMark();
        folder.pick(int(k), "mAddBox");
        EXPECT_EQ(library().textures.size(), 2u);
        EXPECT_NE(zt::logSince(mark).find("Texture default tag:  "), std::string::npos);
        break;
    }
}

// ---- Files that are no picture ---------------------------------------------------------------------

// What the library stores of every slot (as a save writes it), the slots' pictures and the
// current texture.
struct LibraryState {
    std::vector<unsigned char> block;
    std::vector<std::vector<unsigned char>> pixels;
    int current = 0;
    bool operator==(const LibraryState&) const = default;
};

LibraryState libraryState() {
    LibraryState state;
    unsigned int length = 0;
    unsigned char* block = library().createSaveData(length, "/");
    state.block.assign(block, block + length);
    delete[] block;
    // The live update's switch (the block's last byte) is left out: it is no texture.
    if (!state.block.empty()) state.block.pop_back();
    for (const Texturer::Zonture& z : library().textures) {
        const std::size_t n = std::size_t(z.bufferW) * z.bufferH * 4;
        state.pixels.emplace_back(z.croppedBuffer, z.croppedBuffer + n);
    }
    state.current = library().current;
    return state;
}

// Texture 2 current and shown, the document as a save leaves it: the library's state then.
LibraryState texture2CurrentAndSaved() {
    library().current = 2;
    page()->updateUI();
    tp::asJustSaved();
    EXPECT_TRUE(tp::settled());
    return libraryState();
}

// Files that are no whole picture: a document, a shape of each kind, pictures cut short (Qt's
// reader would show the cut JPEG padded with grey) and a picture's name on a text.
struct NoPicture {
    const char* name;
    std::string bytes;
};

std::vector<NoPicture> noPictures(const zt::TempDir& dir) {
    const std::string png = dir.file("whole.png"), jpeg = dir.file("whole.jpg");
    tp::writePicture(png, 64, 64, Qt::white, true);
    tp::writePicture(jpeg, 64, 64, Qt::white, true);
    const std::string pngBytes = zt::readFile(png), jpegBytes = zt::readFile(jpeg);
    return {
        {"drawing.znl", zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/tests/core/fixtures/v10.znl")},
        {"shape.zsp", "<shape><point x=\"0\" y=\"0\"/></shape>"},
        {"shape.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>"},
        {"notes.png", "not a picture at all"},
        {"cut.png", pngBytes.substr(0, pngBytes.size() / 2)},
        {"cut.jpg", jpegBytes.substr(0, jpegBytes.size() * 9 / 10)},
    };
}

// Texture 1 a PNG and texture 2 a JPEG, both dropped on the palette as a user does.
void pngAndJpegDropped(const zt::TempDir& dir) {
    tp::writePicture(dir.file("one.png"), 20, 10, Qt::red);
    tp::writePicture(dir.file("two.jpg"), 12, 12, Qt::blue);
    tp::dropOnCell(dir.file("one.png"), 0, 1);
    tp::dropOnCell(dir.file("two.jpg"), 0, 2);
    ASSERT_EQ(library().textures.size(), 3u);
    ASSERT_EQ(library().textures[1].data.width, 20);
    ASSERT_EQ(library().textures[2].data.width, 12);
}

// Every way a file reaches the palette refuses one that is no picture with one message naming
// it: the slots with their bytes and pictures, the current texture and the document's unsaved
// mark stay as they were, and the palette still shows the current texture chosen.
TEST_F(TexturePalette, FilesThatAreNoPictureAreRefusedByEveryWayIn) {
    pngAndJpegDropped(dir);
    if (HasFatalFailure()) return;
    zt::TempDir libraryFolder;
    const std::vector<NoPicture> files = noPictures(dir);
    for (const NoPicture& f : files) zt::writeFile(libraryFolder.file(f.name), f.bytes);
    LibraryFolder shelf(libraryFolder.path(), page());
    RQDropTable* table = page()->ui->mTableWidget;

    struct Way {
        const char* label;
        std::function<void(const std::string& path, const std::string& name)> bring;
        bool libraryOnly;  // only for the names the library lists (png and jpg)
    };
    auto button = [](QPushButton* b) {
        return [b](const std::string& path, const std::string&) {
            zt::answerNextFileDialog(path);
            QTest::mouseClick(b, Qt::LeftButton);
            unsetenv("ZONELS_FILE_ANSWER");
        };
    };
    auto fromLibrary = [&](const char* answer) {
        return [&shelf, answer](const std::string&, const std::string& name) {
            const std::vector<std::string> names = shelf.names();
            const int k = int(std::find(names.begin(), names.end(), name) - names.begin());
            ASSERT_LT(k, int(names.size())) << name << " is not in the library";
            shelf.click(k, answer);
        };
    };
    auto dropOn = [](int column) {
        return [column](const std::string& path, const std::string&) { tp::dropOnCell(path, 0, column); };
    };
    const std::vector<Way> ways = {
        {"drop on texture 2", dropOn(2), false},
        {"drop on an empty cell", dropOn(3), false},
        {"Add...", button(page()->ui->mAddButton), false},
        {"Replace...", button(page()->ui->mLoadTextureButton), false},
        {"library, Add", fromLibrary("mAddBox"), true},
        {"library, Replace", fromLibrary("mReplaceBox"), true},
    };
    for (const NoPicture& f : files) {
        const std::string ext = Util::getFileExtension(f.name);
        for (const Way& way : ways) {
            if (way.libraryOnly && ext != "png" && ext != "jpg") continue;
            SCOPED_TRACE(std::string(f.name) + ", " + way.label);
            const std::string path = way.libraryOnly ? "./Resources/Textures/" + std::string(f.name) : dir.file(f.name);
            if (!way.libraryOnly) zt::writeFile(path, f.bytes);
            const LibraryState before = texture2CurrentAndSaved();
            const std::size_t mark = zt::logMark();
            way.bring(path, f.name);
            const std::string log = zt::logSince(mark);
            EXPECT_EQ(zt::alertsSince(mark), 1) << log;
            EXPECT_NE(log.find("ALERT: " + Texturer::notAPictureText(path)), std::string::npos) << log;
            EXPECT_TRUE(libraryState() == before) << "the library changed";
            EXPECT_EQ(table->currentRow(), 0);
            EXPECT_EQ(table->currentColumn(), 2);
            ASSERT_TRUE(tp::settled());
            EXPECT_FALSE(app().mNeedsSave) << "the document counts as changed";
            EXPECT_FALSE(tp::window()->isWindowModified());
        }
    }
}

// Texture 1 the red 20 x 10 picture "one.png" of the folder, texture 2 a blue 12 x 12 picture
// written at `second` (its format by its name), both added from their files.
void addTwoPictures(const zt::TempDir& dir, const std::string& second) {
    tp::writePicture(dir.file("one.png"), 20, 10, Qt::red);
    tp::writePicture(second, 12, 12, Qt::blue);
    ASSERT_TRUE(library().addImage(dir.file("one.png")));
    ASSERT_TRUE(library().addImage(second));
    page()->updateTextures();
}

// Texture 2's file changed on disk into something that is no whole picture: "Reload from disk"
// refuses it with a message naming the file, and so does the live update, once per version of
// the file; the texture and the document stay as they were. The live update still takes the
// picture once it is whole again.
TEST_F(TexturePalette, ATextureFileThatNoLongerDecodesIsNotReloaded) {
    const std::string file = dir.file("two.jpg");
    addTwoPictures(dir, file);
    if (HasFatalFailure()) return;
    const std::string whole = zt::readFile(file);
    auto changeOnDisk = [&](const std::string& bytes, int seconds) {
        zt::writeFile(file, bytes);
        const auto t = std::filesystem::last_write_time(file) + std::chrono::seconds(seconds);
        std::filesystem::last_write_time(file, t);
    };
    int version = 0;
    for (const NoPicture& f : noPictures(dir)) {
        SCOPED_TRACE(f.name);
        changeOnDisk(f.bytes, 5 + ++version);
        const LibraryState before = texture2CurrentAndSaved();
        const std::size_t mark = zt::logMark();
        page()->setupActionMenu();
        tp::pickFromMenu(page()->mActionMenu, "Reload from disk");
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(zt::alertsSince(mark), 1) << log;
        EXPECT_NE(log.find("ALERT: " + Texturer::reloadRefusedText(file)), std::string::npos) << log;
        EXPECT_TRUE(libraryState() == before) << "the library changed";
        ASSERT_TRUE(tp::settled());
        EXPECT_FALSE(app().mNeedsSave);
    }

    // The live update, with the program's own tick.
    changeOnDisk(whole.substr(0, whole.size() * 9 / 10), 5 + ++version);
    tp::asJustSaved();
    const LibraryState before = libraryState();
    const std::size_t mark = zt::logMark();
    QCheckBox* live = page()->ui->mLiveUpdateBox;
    QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(7, live->height() / 2));
    ASSERT_TRUE(library().liveUpdate);
    const std::string told = "ALERT: " + Texturer::reloadRefusedText(file);
    EXPECT_TRUE(tp::waitFor([&] { return zt::logSince(mark).find(told) != std::string::npos; }))
        << zt::logSince(mark);
    // Two more looks at the files (each starts the next second): told once only.
    for (int look = 0; look < 2; ++look) {
        EXPECT_TRUE(tp::waitFor([&] { return library().reloadTimer < 0.5f; }));
        EXPECT_TRUE(tp::waitFor([&] { return library().reloadTimer > 0.5f; }));
    }
    EXPECT_EQ(zt::alertsSince(mark), 1) << zt::logSince(mark);
    EXPECT_TRUE(libraryState() == before) << "the library changed";
    ASSERT_TRUE(tp::settled());
    EXPECT_TRUE(app().mNeedsSave) << "the live update's box is the document's";
    tp::asJustSaved();
    ASSERT_TRUE(tp::settled());
    EXPECT_FALSE(app().mNeedsSave) << "a refused reload marks the document";

    // Whole again: taken.
    tp::writePicture(file, 30, 30, Qt::green);
    changeOnDisk(zt::readFile(file), 5 + ++version);
    EXPECT_TRUE(tp::waitFor([&] { return library().textures[2].data.width == 30; }));
    EXPECT_EQ(zt::alertsSince(mark), 1);
    QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(7, live->height() / 2));
    EXPECT_FALSE(library().liveUpdate);
}

// The box that tells of a refused live update is modal, and the program's tick goes on under it:
// a texture file saved again and again while the box is up, each version no picture, is told once
// until the user answers. A version saved after the answer that is still no picture is told
// again, once.
TEST_F(TexturePalette, ALiveUpdateRefusalIsToldOnceUntilTheUserAnswers) {
    const std::string file = dir.file("two.png");
    addTwoPictures(dir, file);
    if (HasFatalFailure()) return;
    int version = 0;
    // A new version of the file that is no picture, newer than any before.
    auto saveBrokenVersion = [&] {
        zt::writeFile(file, "\x89PNG\r\n\x1a\n version " + std::to_string(++version));
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(version));
    };
    const std::size_t mark = zt::logMark();
    const std::string refusedLine = "Couldn't read " + file + " as an image";
    auto versionsRefused = [&] { return zt::countOf(zt::logSince(mark), refusedLine); };
    const QString told = QString::fromStdString(Texturer::reloadRefusedText(file));
    auto shownBoxes = [&] {
        std::vector<QMessageBox*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box->text() == told)
                shown.push_back(box);
        return shown;
    };
    auto answer = [&] {
        for (QMessageBox* box : shownBoxes()) box->button(QMessageBox::Ok)->click();
    };

    // The boxes open for real; a poll of the event loop (which runs under each box) watches them
    // and plays the user: the file saved three times more while the first box is up, then OK,
    // then one more version after the answer.
    unsetenv("ZONELS_AUTO_ANSWER");
    enum class Step { FirstBox, SavingUnderIt, Answered, TellAgain, Done } step = Step::FirstBox;
    int boxesShown = 0, mostAtOnce = 0, shownWhenAnswered = 0;
    QTimer poll;
    poll.setInterval(10);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::vector<QMessageBox*> shown = shownBoxes();
        for (QMessageBox* box : shown)
            if (!box->property("counted").toBool()) {
                box->setProperty("counted", true);
                ++boxesShown;
            }
        mostAtOnce = std::max(mostAtOnce, int(shown.size()));
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(60)) {
            ADD_FAILURE() << "the steps did not end";
            answer();
            step = Step::Done;
        }
        // Each version is looked at by the program's next tick once its second is up.
        auto lookSoon = [&] { library().reloadTimer = std::min(library().reloadTimer, 0.05f); };
        switch (step) {
            case Step::FirstBox:
                if (shown.empty()) return;
                saveBrokenVersion();
                lookSoon();
                step = Step::SavingUnderIt;
                return;
            case Step::SavingUnderIt:
                if (versionsRefused() < version) return;
                if (version < 4) {
                    saveBrokenVersion();
                    lookSoon();
                    return;
                }
                // A box the last look asked for opens once the tick is over: this poll comes later.
                step = Step::Answered;
                return;
            case Step::Answered:
                shownWhenAnswered = boxesShown;
                answer();
                saveBrokenVersion();
                lookSoon();
                step = Step::TellAgain;
                return;
            case Step::TellAgain:
                if (shown.empty()) return;
                answer();
                step = Step::Done;
                return;
            case Step::Done: return;
        }
    });
    poll.start();
    QCheckBox* live = page()->ui->mLiveUpdateBox;
    QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(7, live->height() / 2));
    ASSERT_TRUE(library().liveUpdate);
    saveBrokenVersion();
    EXPECT_TRUE(tp::waitFor([&] { return step == Step::Done; }, 90000));
    // The look after the last version: no box comes after the answer.
    EXPECT_TRUE(tp::waitFor([&] { return library().reloadTimer < 0.5f; }));
    EXPECT_TRUE(tp::waitFor([&] { return library().reloadTimer > 0.5f; }));
    pw::runPostedEvents();
    poll.stop();
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
    EXPECT_EQ(versionsRefused(), 5) << "each version is looked at once";
    EXPECT_EQ(shownWhenAnswered, 1) << "boxes shown before the answer";
    EXPECT_EQ(mostAtOnce, 1) << "boxes over one another";
    EXPECT_EQ(boxesShown, 2) << "boxes shown in all";
    EXPECT_EQ(library().textures[2].data.width, 12) << "the texture stays as it was";
    QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(7, live->height() / 2));
    EXPECT_FALSE(library().liveUpdate);
}

}  // namespace
