// The sample picker in-process, one window for the whole program under Xvfb: the table built
// from a folder that holds anything, the description and preview of the current cell, opening a
// sample with unsaved changes, and the committed samples themselves.
#include "core/render_fixture.h"

#include "core/Texturer.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSamples.h"
#include "mainwindow/WindowFixture.h"
#include "ui_SampleDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using rt::app;
using wt::window;

const std::string kSamples = std::string(ZONELS_SOURCE_DIR) + "/resources/Samples/";

class Samples : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (window()) return;
        // A returning user's window: the start-up tips would open in the middle of a case (a
        // sample read with pictures lets the window's timers run while it decodes them).
        wt::returningUser();
        wt::showWindow();
    }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        mark = Loggin::instance().sessionLog.size();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
    }

    void TearDown() override {
        if (w && w->mSampleDialog) w->mSampleDialog->hide();
    }

    // The picker built anew over a folder.
    Ui_SampleDialog& pickerOver(const std::string& folder) {
        w->updateInterfaceForCurrentVersion();
        EXPECT_EQ(w->mSampleDialog, nullptr);
        EXPECT_EQ(w->mSampleDialogUi, nullptr);
        ::Samples::setFolder(folder);
        w->showSamplePicker();
        return *w->mSampleDialogUi;
    }

    std::string logged() const { return Loggin::instance().sessionLog.substr(mark); }

    MainWindow* w = nullptr;
    std::size_t mark = 0;
};

void writePicture(const std::string& path, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// A folder of samples as a user might leave it: "a" to "g", where "c" has no description, "d" no
// picture, "e" is a backup copy without companions; and a text file that is no sample.
struct MessyFolder {
    zt::TempDir dir;
    std::string folder = dir.path() + "/";
    MessyFolder() {
        for (const char* name : {"a.znl", "b.znl", "c.znl", "d.znl", "e.znl.bak", "f.znl", "g.znl"})
            zt::writeFile(folder + name, "not read here");
        writePicture(folder + "a.png", 64, 32, QColor(255, 0, 0));   // wide
        writePicture(folder + "b.png", 32, 64, QColor(0, 0, 255));   // tall
        writePicture(folder + "c.png", 40, 40, QColor(0, 255, 0));
        writePicture(folder + "f.png", 40, 40, QColor(0, 255, 0));
        writePicture(folder + "g.png", 40, 40, QColor(0, 255, 0));
        zt::writeFile(folder + "d.png", "\x89PNG broken");
        for (const char* base : {"a", "b", "d", "f", "g"}) zt::writeFile(folder + base + ".txt", std::string("About ") + base);
        zt::writeFile(folder + "notes.txt", "not a sample");
    }
};

TEST_F(Samples, TableListsEveryNameWithZnlFourPerRow) {
    MessyFolder messy;
    Ui_SampleDialog& f = pickerOver(messy.folder);
    QTableWidget* table = f.mSampleList;
    EXPECT_TRUE(w->mSampleDialog->isVisible());
    EXPECT_EQ(w->mSampleDialog->windowTitle(), "Sample Zonels Files");
    EXPECT_EQ(w->mSampleDialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(f.buttonBox->button(QDialogButtonBox::Ok)->text(), "Open");
    EXPECT_EQ(table->iconSize(), QSize(128, 128));
    EXPECT_EQ(table->width(), 588);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(table->columnWidth(c), 140) << c;
    ASSERT_EQ(table->rowCount(), 2);

    struct Cell {
        int row, col;
        const char* name;
        const char* description;
        bool icon;
    };
    const Cell cells[] = {
        {0, 0, "a.znl", "a<BR>About a", true},  {0, 1, "b.znl", "b<BR>About b", true},
        {0, 2, "c.znl", "c<BR>", true},         {0, 3, "d.znl", "d<BR>About d", false},
        {1, 0, "e.znl.bak", "e.znl<BR>", false}, {1, 1, "f.znl", "f<BR>About f", true},
        {1, 2, "g.znl", "g<BR>About g", true},
    };
    for (const Cell& c : cells) {
        QTableWidgetItem* item = table->item(c.row, c.col);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->data(Qt::DisplayRole).toString().toStdString(), messy.folder + c.name);
        EXPECT_EQ(item->data(Qt::WhatsThisRole).toString().toStdString(), c.description);
        EXPECT_EQ(!item->icon().isNull(), c.icon) << c.name;
    }
    EXPECT_EQ(table->item(1, 3), nullptr);

    // The first sample is current: its description shows.
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(table->currentColumn(), 0);
    EXPECT_EQ(f.mDescription->text(), "a<BR>About a");

    // The wide picture's icon: centred on a transparent square, colours as in the file.
    const QImage icon = table->item(0, 0)->icon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixelColor(32, 2).alpha(), 0);
    EXPECT_EQ(icon.pixelColor(32, 32), QColor(255, 0, 0));
}

TEST_F(Samples, DescriptionSitsBelowThePictureAndABrokenPictureKeepsThePreview) {
    MessyFolder messy;
    Ui_SampleDialog& f = pickerOver(messy.folder);
    QTableWidget* table = f.mSampleList;
    auto below = [&] { return f.mPreview->y() + f.mPreview->height() + 8; };

    // Wide: 64 x 32 shown 256 x 128; tall: 32 x 64 shown 128 x 256, centred in the 256 wide box.
    struct Case {
        int row, col;
        QSize box, shown;
    };
    for (const Case& c : {Case{0, 0, {256, 128}, {256, 128}}, Case{0, 1, {256, 256}, {128, 256}},
                          Case{0, 0, {256, 128}, {256, 128}}}) {
        table->setCurrentCell(c.row, c.col);
        EXPECT_EQ(f.mPreview->size(), c.box);
        EXPECT_EQ(f.mPreview->pixmap().size(), c.shown);
        EXPECT_EQ(f.mDescription->y(), below());
        EXPECT_LE(f.mDescription->geometry().bottom(), f.buttonBox->y()) << "the description ends above the buttons";
    }

    // A picture that does not load shows nothing and leaves the label's size; the next one shows.
    table->setCurrentCell(0, 3);
    EXPECT_TRUE(f.mPreview->pixmap().isNull());
    EXPECT_EQ(f.mPreview->size(), QSize(256, 128));
    EXPECT_EQ(f.mDescription->text(), "d<BR>About d");
    EXPECT_EQ(f.mDescription->y(), below());
    table->setCurrentCell(0, 0);
    EXPECT_EQ(f.mPreview->size(), QSize(256, 128));
    EXPECT_EQ(f.mPreview->pixmap().size(), QSize(256, 128));
    const QImage shown = f.mPreview->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixelColor(128, 64), QColor(255, 0, 0));

    // No current cell: no description, no picture.
    w->sampleSelectionChanged(nullptr, nullptr);
    EXPECT_EQ(f.mDescription->text(), "");
    EXPECT_TRUE(f.mPreview->pixmap().isNull());
}

// Each committed sample, chosen with a click on its cell as a new user does in the first dialog
// they see: the preview fits its box and the whole description shows above the buttons.
TEST_F(Samples, EveryCommittedSampleShowsItsWholePreviewAndDescription) {
    Ui_SampleDialog& f = pickerOver(kSamples);
    QTableWidget* table = f.mSampleList;
    ASSERT_TRUE(wt::waitFor([&] { return wt::shownWhole(w->mSampleDialog); }));
    int seen = 0;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int col = 0; col < table->columnCount(); ++col) {
            QTableWidgetItem* item = table->item(row, col);
            if (!item) continue;
            ++seen;
            const std::string name = item->text().toStdString();
            table->scrollToItem(item);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
            ASSERT_TRUE(wt::waitFor([&] { return table->currentItem() == item; })) << name;
            const QSize shown = f.mPreview->pixmap().size();
            EXPECT_FALSE(shown.isEmpty()) << name;
            EXPECT_LE(shown.width(), 256) << name;
            EXPECT_LE(shown.height(), 256) << name;
            EXPECT_EQ(std::max(shown.width(), shown.height()), 256) << name;
            const QRect text = f.mDescription->geometry();
            EXPECT_GE(text.top(), f.mPreview->geometry().bottom()) << name;
            EXPECT_LE(text.bottom(), f.buttonBox->y()) << name << ": the description runs under the buttons";
            EXPECT_LE(f.mDescription->heightForWidth(text.width()), text.height()) << name << ": the text is cut off";
            EXPECT_LE(text.bottom(), w->mSampleDialog->height()) << name;
        }
    EXPECT_EQ(seen, 5);
}

TEST_F(Samples, LinksInTheDescriptionGoThroughTheProgramsUrlOpener) {
    MessyFolder messy;
    Ui_SampleDialog& f = pickerOver(messy.folder);
    EXPECT_FALSE(f.mDescription->openExternalLinks());
    emit f.mDescription->linkActivated("https://zonels.example.org/samples");
    EXPECT_NE(logged().find("OPEN URL: https://zonels.example.org/samples\n"), std::string::npos) << logged();
}

TEST_F(Samples, AnEmptyOrMissingFolderGivesAnEmptyTable) {
    zt::TempDir empty;
    for (const std::string& folder : {empty.path(), empty.path() + "/gone"}) {
        Ui_SampleDialog& f = pickerOver(folder);
        EXPECT_EQ(f.mSampleList->rowCount(), 0) << folder;
        EXPECT_TRUE(w->mSampleDialog->isVisible());
        // Open with nothing to open closes the picker and loads nothing.
        w->mSampleDialog->accept();
        EXPECT_FALSE(w->mSampleDialog->isVisible());
    }
}

// ---- Opening a sample ------------------------------------------------------------------------

enum class Way { DoubleClick, OpenSelected, OpenNothing };

struct OpenCase {
    const char* name;
    const char* answer;  // the save question's answer
    Way way;
    bool loads;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenSample : public Samples, public ::testing::WithParamInterface<OpenCase> {};

// A document of the user's own with unsaved changes, a name in the title, a recent file and a
// last folder.
void makeOwnDocument(MainWindow* w) {
    ZonelApp& a = app();
    a.newFile();
    a.setCurrentDrawer(std::string("Standard"));
    Zonel& z = a.mZonels[3 + 4 * ZonelApp::ZONEL_WIDTH];
    z.color[0] = 12;
    z.color[1] = 34;
    z.color[2] = 56;
    z.color[3] = 255;
    a.mNeedsSave = true;
    w->setWindowTitle("mine.znl");
    w->mCurrentFileName = "Untitled.znl";
    Prefs& prefs = Prefs::instance();
    prefs.addRecentFile("/somewhere/mine.znl");
    prefs.lastZNLDir = "/somewhere";
    prefs.setCallback();
}

TEST_P(OpenSample, LoadsUntitledOnlyWhenTheUserGoesOn) {
    const OpenCase& c = GetParam();
    Ui_SampleDialog& f = pickerOver(kSamples);
    QTableWidget* table = f.mSampleList;
    ASSERT_GE(table->rowCount(), 1);
    QTableWidgetItem* cubes = table->item(0, 0);  // "Cube Stairs", in name order
    ASSERT_NE(cubes, nullptr);
    ASSERT_NE(cubes->text().indexOf("Cube Stairs.znl"), -1);

    makeOwnDocument(w);
    const QString title = w->windowTitle();
    setenv("ZONELS_AUTO_ANSWER", c.answer, 1);
    mark = Loggin::instance().sessionLog.size();
    switch (c.way) {
    case Way::DoubleClick:
        w->sampleFileDoubleClicked(cubes);
        break;
    case Way::OpenSelected:
        table->setCurrentCell(0, 0);
        w->mSampleDialog->accept();
        break;
    case Way::OpenNothing:
        table->clearSelection();
        w->mSampleDialog->accept();
        break;
    }
    setenv("ZONELS_AUTO_ANSWER", "1", 1);

    EXPECT_FALSE(w->mSampleDialog->isVisible());
    ZonelApp& a = app();
    const Zonel& own = a.mZonels[3 + 4 * ZonelApp::ZONEL_WIDTH];
    if (c.loads) {
        EXPECT_NE(logged().find(c.way == Way::DoubleClick ? "Double clicked on a thingy for " : "Selected sample  "),
                  std::string::npos);
        EXPECT_EQ(a.getCurrentDrawer()->getName(), "Cubes");
        EXPECT_FALSE(a.mNeedsSave);
        EXPECT_EQ(a.mFilename, "");
        EXPECT_NE(own.color[0], 12);
    } else {
        EXPECT_EQ(a.getCurrentDrawer()->getName(), "Standard");
        EXPECT_TRUE(a.mNeedsSave);
        EXPECT_EQ(own.color[0], 12);
    }
    // The title names the sample once it is open (never the file open before, which Save would
    // not write); the user's files stay.
    EXPECT_EQ(w->windowTitle(), c.loads ? QString("Zonels - Cube Stairs[*]") : title);
    EXPECT_EQ(Prefs::instance().recentFiles[0], "/somewhere/mine.znl");
    EXPECT_EQ(Prefs::instance().lastZNLDir, "/somewhere");
    // So does the save question once the document changed.
    a.mNeedsSave = true;
    setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
    mark = Loggin::instance().sessionLog.size();
    EXPECT_FALSE(w->askToSave());
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
    EXPECT_NE(logged().find(c.loads ? "ALERT: Save changes to Cube Stairs?" : "ALERT: Save changes to Untitled.znl?"),
              std::string::npos)
        << logged();
    a.mNeedsSave = false;
}

const OpenCase kOpenCases[] = {
    {"double_click_discard", "no", Way::DoubleClick, true},
    {"double_click_cancel", "cancel", Way::DoubleClick, false},
    {"open_discard", "no", Way::OpenSelected, true},
    {"open_cancel", "cancel", Way::OpenSelected, false},
    {"open_nothing_discard", "no", Way::OpenNothing, false},
    {"open_nothing_cancel", "cancel", Way::OpenNothing, false},
};

INSTANTIATE_TEST_SUITE_P(Answers, OpenSample, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST_F(Samples, AVanishedSampleChangesNothingAndADamagedOneAlertsOnce) {
    zt::TempDir dir;
    const std::string folder = dir.path() + "/";
    zt::writeFile(folder + "broken.znl", std::string("ZNL") + std::string(40, '\x7f'));
    zt::writeFile(folder + "vanished.znl", "soon gone");
    Ui_SampleDialog& f = pickerOver(folder);
    ASSERT_EQ(f.mSampleList->rowCount(), 1);
    std::filesystem::remove(folder + "vanished.znl");

    makeOwnDocument(w);
    setenv("ZONELS_AUTO_ANSWER", "no", 1);
    for (int col : {1, 0}) {
        mark = Loggin::instance().sessionLog.size();
        w->sampleFileDoubleClicked(f.mSampleList->item(0, col));
        const std::string log = logged();
        // The save question of the user's own document comes first, answered "no"; then only a
        // damaged sample alerts.
        const std::string question = "ALERT: Save changes to Untitled";
        std::size_t alerts = 0;
        for (std::size_t at = log.find("ALERT: "); at != std::string::npos; at = log.find("ALERT: ", at + 1))
            if (log.compare(at, question.size(), question) != 0) ++alerts;
        EXPECT_EQ(alerts, col == 0 ? 1u : 0u) << log;
        EXPECT_EQ(app().mZonels[3 + 4 * ZonelApp::ZONEL_WIDTH].color[0], 12) << col;
        EXPECT_EQ(app().getCurrentDrawer()->getName(), "Standard");
    }
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
}

// ---- The committed samples -----------------------------------------------------------------------

TEST_F(Samples, CommittedSamplesReadCleanlyInTheirModeWithPreviewAndDescription) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Cube Stairs", "Cubes"},          {"Glowing Lines", "Standard"}, {"Hex Flower", "Standard"},
        {"Textured Tiles", "Standard"},    {"Wedgel Pinwheel", "Wedgel"},
    };
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(kSamples))
        if (entry.path().extension() == ".znl") found.push_back(entry.path().stem().string());
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, mode] = expected[i];
        EXPECT_EQ(found[i], name);
        app().newFile();
        mark = Loggin::instance().sessionLog.size();
        ASSERT_TRUE(app().read(kSamples + name + ".znl", true)) << name;
        const std::string log = logged();
        EXPECT_EQ(log.find("ALERT: "), std::string::npos) << name << log;
        EXPECT_EQ(log.find(" WARN]"), std::string::npos) << name << log;
        EXPECT_EQ(log.find(" ERROR]"), std::string::npos) << name << log;
        EXPECT_EQ(app().getCurrentDrawer()->getName(), mode) << name;
        EXPECT_FALSE(app().mNeedsSave);

        const QImage preview(QString::fromStdString(kSamples + name + ".png"));
        ASSERT_FALSE(preview.isNull()) << name;
        EXPECT_EQ(std::max(preview.width(), preview.height()), 512) << name;
        const std::string text = zt::readFile(kSamples + name + ".txt");
        EXPECT_NE(text.find(mode), std::string::npos) << name;
        EXPECT_NE(text.find("Try this"), std::string::npos) << name;
        for (char ch : text) EXPECT_TRUE(static_cast<unsigned char>(ch) < 128) << name;
    }
    // The glow, edge-line and texture samples hold what they promise.
    ASSERT_TRUE(app().read(kSamples + "Glowing Lines.znl", true));
    EXPECT_FALSE(app().docData().glowDisabled);
    EXPECT_TRUE(app().mHasLines);
    ASSERT_TRUE(app().read(kSamples + "Textured Tiles.znl", true));
    EXPECT_TRUE(app().docData().Zonturing);
    EXPECT_GE(app().mTexturer->textures.size(), 2u);
    app().newFile();
}

}  // namespace
