// The document flows in the real window under Xvfb: the save question of New, Open, Open Recent
// and Quit with every answer, the names, titles and suffixes they leave, and the failures that
// must cost nothing (a save that cannot write, a damaged document, a file that cannot be used).
// File dialogs are answered through ZONELS_FILE_ANSWER, questions through ZONELS_AUTO_ANSWER.
#include "core/render_fixture.h"

#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowFixture.h"
#include "panels/ExportDialog.h"
#include "panels/RenderOptions.h"
#include "panels/TextureTab.h"
#include "ui_ExportDialog.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using rt::app;
using wt::window;

zt::TempDir& folder() {
    static zt::TempDir dir;
    return dir;
}

std::string docPath() { return folder().file("doc.znl"); }
// A document with a canvas image, the largest block of its file.
std::string imageDocPath() { return folder().file("image.znl"); }

class Flows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Keys go to the window: no start-up window, and no other program, takes the front.
        if (window() || !wt::showWindowAlone()) return;
        // A document to open, also in a folder whose name holds ".zsp".
        app().newFile();
        ASSERT_TRUE(app().save(docPath()));
        std::filesystem::create_directories(folder().file("d.zsp.d"));
        std::filesystem::copy_file(docPath(), folder().file("d.zsp.d/a.znl"));
        zt::writeFile(folder().file("a.txt"), "text");
        std::string damaged = zt::readFile(docPath());
        damaged.resize(damaged.size() / 3);
        zt::writeFile(folder().file("damaged.znl"), damaged);
        // Noise does not compress: the canvas image's block holds most of the file.
        QImage noise(96, 96, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, QRandomGenerator::global()->generate());
        ASSERT_TRUE(noise.save(QString::fromStdString(folder().file("noise.png"))));
        app().newFile();
        app().loadCanvasImage(folder().file("noise.png"));
        ASSERT_TRUE(app().save(imageDocPath()));
        app().newFile();
    }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        unsetenv("ZONELS_FILE_ANSWER");
        ZonelApp::sWriteFailureAfterBytes = -1;
        startUntitled(false);
    }

    void TearDown() override {
        ZonelApp::sWriteFailureAfterBytes = -1;
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        unsetenv("ZONELS_FILE_ANSWER");
    }

    // An untitled document, titled "before" so that a flow that goes on is seen.
    void startUntitled(bool changed) {
        app().mNeedsSave = false;
        w->newFile();
        w->setWindowTitle("before");
        w->mCurrentFileName = "before.znl";
        if (changed) app().setNeedsSave();
        mark = Loggin::instance().sessionLog.size();
    }

    std::string logged() const { return Loggin::instance().sessionLog.substr(mark); }
    int count(const std::string& text) const {
        int n = 0;
        const std::string log = logged();
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    static QString titled(const QString& name) { return "Zonels - " + name + "[*]"; }

    MainWindow* w = nullptr;
    std::size_t mark = 0;
};

// ---- The save question --------------------------------------------------------------------------

enum class Action { New, Open, Recent };

struct FlowCase {
    const char* label;
    Action action;
    bool changed;
    const char* answer;       // ZONELS_AUTO_ANSWER
    std::string files;        // ZONELS_FILE_ANSWER; unset when empty
    bool asked;
    const char* title;        // "before": the flow stopped
    std::string fileName;     // mCurrentFileName afterwards
};

TEST_F(Flows, TheSaveQuestionDecidesWhetherNewAndOpenGoOn) {
    const std::string saved = folder().file("saved");
    const std::string vanished = folder().file("vanished.znl");
    const std::vector<FlowCase> cases = {
        {"New, clean", Action::New, false, "yes", "", false, "Untitled", "Untitled.znl"},
        {"New, Save, Save As cancelled", Action::New, true, "yes", "\n", true, "before", "before.znl"},
        {"New, Save as saved", Action::New, true, "yes", saved, true, "Untitled", "Untitled.znl"},
        {"New, Discard", Action::New, true, "no", "", true, "Untitled", "Untitled.znl"},
        {"New, Cancel", Action::New, true, "cancel", "", true, "before", "before.znl"},
        {"Open, clean", Action::Open, false, "yes", docPath(), false, "doc", docPath()},
        {"Open, Save, Save As cancelled", Action::Open, true, "yes", "\n" + docPath(), true, "before", "before.znl"},
        {"Open, Discard", Action::Open, true, "no", docPath() + "\n", true, "doc", docPath()},
        {"Open, Cancel", Action::Open, true, "cancel", docPath() + "\n\n", true, "before", "before.znl"},
        {"Recent, Discard", Action::Recent, true, "no", "", true, "doc", docPath()},
        {"Recent, Cancel", Action::Recent, true, "cancel", "", true, "before", "before.znl"},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.label);
        startUntitled(c.changed);
        setenv("ZONELS_AUTO_ANSWER", c.answer, 1);
        if (c.files.empty())
            unsetenv("ZONELS_FILE_ANSWER");
        else
            setenv("ZONELS_FILE_ANSWER", c.files.c_str(), 1);
        if (c.action == Action::New) w->newFile();
        if (c.action == Action::Open) w->openFile();
        if (c.action == Action::Recent) w->openFile(docPath(), false);
        EXPECT_EQ(count("ALERT: Save changes to before.znl?"), c.asked ? 1 : 0) << logged();
        EXPECT_EQ(w->windowTitle(), titled(c.title));
        EXPECT_EQ(w->mCurrentFileName.toStdString(), c.fileName);
    }
    EXPECT_TRUE(zt::fileExists(saved + ".znl"));

    // A recent entry whose file is gone: the alert, no question, nothing changed.
    startUntitled(true);
    w->openFile(vanished, false);
    EXPECT_EQ(count("ALERT: Zonels can't open the file " + vanished + ".  Sorry!"), 1);
    EXPECT_EQ(count("Save changes"), 0);
    EXPECT_EQ(w->windowTitle(), titled("before"));
    EXPECT_TRUE(app().mNeedsSave);
}

TEST_F(Flows, QuitAsksAboutAChangedUntitledDocumentAndStaysWhenCancelled) {
    app().mNeedsSave = false;
    w->newFile();
    app().setNeedsSave();
    mark = Loggin::instance().sessionLog.size();
    setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
    w->hitQuit();
    EXPECT_EQ(count("ALERT: Save changes to Untitled.znl?"), 1);
    // Save whose Save As is cancelled keeps running too.
    setenv("ZONELS_AUTO_ANSWER", "yes", 1);
    setenv("ZONELS_FILE_ANSWER", "\n", 1);
    w->hitQuit();
    EXPECT_EQ(count("ALERT: Save changes to Untitled.znl?"), 2);
    EXPECT_TRUE(app().mNeedsSave);
}

using FlowsDeathTest = Flows;

TEST_F(FlowsDeathTest, QuitEndsTheProgramWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            app().mNeedsSave = false;
            w->hitQuit();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            app().setNeedsSave();
            setenv("ZONELS_AUTO_ANSWER", "no", 1);
            w->hitQuit();
        },
        testing::ExitedWithCode(0), "");
}

// ---- Names and titles ---------------------------------------------------------------------------

TEST_F(Flows, SaveAsCompletesTheNameAndTitlesTheWindow) {
    setenv("ZONELS_FILE_ANSWER", (folder().file("x.y.znl") + "\n" + folder().file("art")).c_str(), 1);
    w->saveAs();
    EXPECT_EQ(w->windowTitle(), titled("x.y"));
    EXPECT_EQ(w->windowFilePath().toStdString(), folder().file("x.y.znl"));
    EXPECT_TRUE(zt::fileExists(folder().file("x.y.znl")));
    w->saveAs();
    EXPECT_TRUE(zt::fileExists(folder().file("art.znl")));
    EXPECT_FALSE(zt::fileExists(folder().file("art")));
    EXPECT_EQ(w->windowTitle(), titled("art"));
    EXPECT_EQ(w->mCurrentFileName.toStdString(), folder().file("art.znl"));
    EXPECT_EQ(app().mFilename, folder().file("art.znl"));
    EXPECT_FALSE(app().mNeedsSave);
}

// Runs the command with Qt's own save dialog as a user meets it: the name typed into the dialog's
// field in `dir`, Return, and `reply` clicked on a question about replacing a file. A dialog still
// open after No is cancelled. Returns the question's text, empty when none was asked.
QString saveByTyping(const std::function<void()>& command, const std::string& dir, const QString& typed,
                     QMessageBox::StandardButton reply) {
    unsetenv("ZONELS_AUTO_ANSWER");
    unsetenv("ZONELS_FILE_ANSWER");
    QString question;
    bool typedIn = false;
    bool replied = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible() && !replied) {
            replied = true;
            question = box->text();
            QTest::mouseClick(box->button(reply), Qt::LeftButton);
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name || !dialog->isVisible()) return;
        if (!typedIn) {
            typedIn = true;
            dialog->setDirectory(QString::fromStdString(dir));
            // The user's keys go to the dialog's field, which has the keyboard.
            EXPECT_TRUE(wt::activate(dialog)) << "the save dialog did not come to the front";
            name->setFocus();
            EXPECT_TRUE(wt::waitFor([name] { return name->hasFocus(); }));
            name->selectAll();
            QTest::keyClicks(name, typed);
            // The question runs a loop of its own: Return is pressed once this tick is over.
            QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
        } else if (replied && reply == QMessageBox::No) {
            dialog->reject();
        }
    });
    poll.start(10);
    command();
    poll.stop();
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
    EXPECT_TRUE(typedIn) << "no save dialog that takes a typed name";
    return question;
}

// A name typed without its extension is the name the dialog asks about and the one written: an
// existing file of that name is replaced only after Yes, and No leaves it byte for byte. A name
// given by the test hook gets the extension the same way.
TEST_F(Flows, SaveNamesAreAskedAboutAsTheyAreWritten) {
    const zt::Watchdog watchdog(120000, "the save dialogs");
    zt::TempDir dir;
    const std::string other = "another program's bytes";
    TextureTab* textures = w->mRenderOptions->mTextureTab;
    const std::string texture = dir.file("brick.png");
    QImage brick(12, 10, QImage::Format_RGB32);
    brick.fill(QColor(180, 60, 30));
    ASSERT_TRUE(brick.save(QString::fromStdString(texture)));
    const std::string brickBytes = zt::readFile(texture);

    // Waits for the export the export dialog's OK started to be written.
    const auto exported = [&] {
        ASSERT_TRUE(wt::waitFor([&] { return w->mExportDialog && w->mExportDialog->isVisible(); }));
        w->mExportDialog->ui->mRezBox->setValue(4);  // a small picture is written soon
        QTest::mouseClick(w->mExportDialog->ui->mButtonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(wt::waitFor([&] {
            return !(w->mExportProgressWindow && w->mExportProgressWindow->isVisible()) && !app().mSavingImage.load();
        })) << "the export did not end";
    };
    struct Case {
        const char* label;
        const char* extension;
        std::function<void()> command;
        std::function<void()> finish;  // after the dialog: what the command needs to write
        std::function<bool(const std::string&)> written;  // the file holds what the command writes
    };
    const Case cases[] = {
        {"Save As", "znl",
         [&] {
             ASSERT_TRUE(wt::activate(w));
             QWidget* focus = QApplication::focusWidget();
             QTest::keyClick(focus ? focus : w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
         },
         [] {}, [&](const std::string& path) { return app().mFilename == path && zt::readFile(path) != other; }},
        {"Export", "png", [&] { w->ui->actionExport->trigger(); }, exported,
         [](const std::string& path) { return zt::readFile(path).rfind("\x89PNG", 0) == 0; }},
        {"Texture export", "png",
         [&] {
             textures->setupActionMenu();
             for (QAction* a : textures->mActionMenu->actions())
                 if (a->text() == "Export...") a->trigger();
         },
         [] {}, [&](const std::string& path) { return zt::readFile(path) == brickBytes; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startUntitled(true);
        app().mTexturer->addImage(texture);
        textures->updateTextures();
        const std::string victim = dir.file(std::string("victim.") + c.extension);
        zt::writeFile(victim, other);

        // No: the other file stays whole, nothing else is written and the document keeps its name.
        // Spaces typed after the name are no part of it.
        QString question;
        for (const QString& typed : {QString("victim"), QString("victim  "), QString("victim.") + c.extension + " "}) {
            SCOPED_TRACE("typed \"" + typed.toStdString() + "\"");
            question = saveByTyping(c.command, dir.path(), typed, QMessageBox::No);
            EXPECT_TRUE(question.startsWith(QString("victim.") + c.extension + " already exists"))
                << question.toStdString();
            if (w->mExportDialog) w->mExportDialog->reject();
            EXPECT_TRUE(zt::readFile(victim) == other) << "the other file changed";
            EXPECT_FALSE(std::filesystem::exists(dir.file("victim")));
            EXPECT_EQ(w->windowTitle(), titled("before"));
        }

        // Yes: replaced.
        question = saveByTyping(c.command, dir.path(), "victim", QMessageBox::Yes);
        EXPECT_FALSE(question.isEmpty());
        c.finish();
        EXPECT_TRUE(c.written(victim)) << zt::readFile(victim).substr(0, 16);
        EXPECT_FALSE(std::filesystem::exists(dir.file("victim")));

        // The hook's answer without an extension, and one with spaces after it.
        for (const char* name : {"hooked", "spaced"}) {
            zt::answerNextFileDialog(dir.file(name) + (name == std::string("spaced") ? " \t" : ""));
            c.command();
            unsetenv("ZONELS_FILE_ANSWER");
            c.finish();
            const std::string hooked = dir.file(name + std::string(".") + c.extension);
            EXPECT_TRUE(c.written(hooked)) << hooked;
            EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
        }
        // No name written ends in white space or holds the space before its extension.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find_first_of(" \t"), std::string::npos) << entry.path();
    }

    // A type named by the extension typed before the spaces is the type written.
    startUntitled(true);
    EXPECT_TRUE(saveByTyping([&] { w->ui->actionExport->trigger(); }, dir.path(), "cells.xml ", QMessageBox::No)
                    .isEmpty());
    if (w->mExportDialog) w->mExportDialog->reject();
    EXPECT_EQ(zt::readFile(dir.file("cells.xml")).rfind("<zonport", 0), 0u) << zt::readFile(dir.file("cells.xml"));
}

TEST_F(Flows, FilesThatCannotBeUsedAreRefusedAndShapeFoldersHoldDocuments) {
    for (const std::string& path : {folder().file("missing.znl"), folder().file("a.txt")}) {
        mark = Loggin::instance().sessionLog.size();
        w->openFile(path, false);
        EXPECT_EQ(count("ALERT: Zonels can't open the file " + path + ".  Sorry!"), 1) << path;
        EXPECT_EQ(w->windowTitle(), titled("before"));
    }
    // ".zsp" in a folder's name does not make a document a shape.
    w->openFile(folder().file("d.zsp.d/a.znl"), false);
    EXPECT_EQ(w->windowTitle(), titled("a"));
    EXPECT_EQ(w->mCurrentFileName.toStdString(), folder().file("d.zsp.d/a.znl"));

    // A shape file that cannot be read says so, once, and the document stays open.
    const std::string badShape = folder().file("bad.zsp");
    zt::writeFile(badShape, "<shape><point><x>nan</x>");
    mark = Loggin::instance().sessionLog.size();
    w->openFile(badShape, false);
    EXPECT_EQ(count("ALERT: "), 1) << logged();
    EXPECT_EQ(count("ALERT: There was a problem loading the preset file " + badShape), 1) << logged();
    EXPECT_EQ(w->mCurrentFileName.toStdString(), folder().file("d.zsp.d/a.znl"));
}

TEST_F(Flows, NewShowsTheWindowIcon) {
    w->newFile();
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_FALSE(QIcon("resources/ui/icon.ico").availableSizes().isEmpty());
}

TEST_F(Flows, RecentEntriesFollowThePreferenceList) {
    Prefs& prefs = Prefs::instance();
    prefs.clearRecentFiles();
    prefs.addRecentFile(folder().file("one.znl"));
    prefs.addRecentFile("C:\\art\\two.znl");
    w->recentFilesChanged();
    EXPECT_TRUE(w->mRecentFileActions[0]->isVisible());
    EXPECT_EQ(w->mRecentFileActions[0]->text(), "two.znl");
    EXPECT_EQ(w->mRecentFileActions[0]->toolTip(), "C:\\art\\two.znl");
    EXPECT_EQ(w->mRecentFileActions[1]->text(), "one.znl");
    EXPECT_FALSE(w->mRecentFileActions[2]->isVisible());
    prefs.clearRecentFiles();
    EXPECT_FALSE(w->mRecentFileActions[0]->isVisible());
}

// ---- Failures lose nothing ----------------------------------------------------------------------

TEST_F(Flows, ASaveAsThatCannotWriteKeepsNameTitleMarkAndRecents) {
    startUntitled(true);
    const std::string recentBefore = Prefs::instance().recentFiles[0];
    setenv("ZONELS_FILE_ANSWER", folder().file("no/such/folder/x").c_str(), 1);
    w->saveAs();
    EXPECT_EQ(count("ALERT: "), 1) << logged();
    EXPECT_EQ(w->windowTitle(), titled("before"));
    EXPECT_EQ(w->mCurrentFileName, "before.znl");
    EXPECT_TRUE(app().mFilename.empty());
    EXPECT_TRUE(app().mNeedsSave);
    EXPECT_EQ(Prefs::instance().recentFiles[0], recentBefore);
}

TEST_F(Flows, AFailedSaveStopsNewOpenAndQuitAndKeepsTheAutosave) {
    // A named, changed document whose writes fail.
    w->openFile(docPath(), false);
    app().setNeedsSave();
    ASSERT_TRUE(app().save(""));  // the autosave file
    ASSERT_TRUE(zt::fileExists(ZonelApp::getAutosaveName()));
    ZonelApp::sWriteFailureAfterBytes = 0;
    setenv("ZONELS_AUTO_ANSWER", "yes", 1);
    mark = Loggin::instance().sessionLog.size();

    w->saveFile();
    EXPECT_EQ(count("ALERT: "), 1);
    w->newFile();
    w->openFile(folder().file("d.zsp.d/a.znl"), false);
    w->hitQuit();  // must not end the program
    EXPECT_EQ(count("ALERT: Save changes to " + docPath() + "?"), 3);
    EXPECT_EQ(count("ALERT: There was a problem saving the file"), 4);
    EXPECT_EQ(w->windowTitle(), titled("doc"));
    EXPECT_EQ(app().mFilename, docPath());
    EXPECT_TRUE(app().mNeedsSave);
    EXPECT_TRUE(zt::fileExists(ZonelApp::getAutosaveName()));

    // The flatten asks too, and stops.
    w->ui->actionFlattenCanvas->trigger();
    EXPECT_FALSE(w->mFlattenAfterExport);
    EXPECT_TRUE(w->mExportDialog == nullptr || !w->mExportDialog->isVisible());
    ZonelApp::sWriteFailureAfterBytes = -1;
    app().mNeedsSave = false;
}

TEST_F(Flows, ADamagedDocumentOpenedAfterDiscardChangesNothing) {
    startUntitled(true);
    Zonel& cell = app().mZonels[5 + 5 * ZonelApp::ZONEL_WIDTH];
    cell.color[0] = 11;
    cell.color[1] = 22;
    setenv("ZONELS_AUTO_ANSWER", "no", 1);
    w->openFile(folder().file("damaged.znl"), false);
    EXPECT_EQ(count("ALERT: "), 2) << logged();  // the question and the core's one alert
    EXPECT_EQ(w->windowTitle(), titled("before"));
    EXPECT_EQ(w->mCurrentFileName, "before.znl");
    EXPECT_EQ(cell.color[0], 11);
    EXPECT_EQ(cell.color[1], 22);
    EXPECT_TRUE(app().mNeedsSave);
}

// A document cut short opens as far as it goes, says so naming the file, and is untitled and
// unsaved: a plain Save asks for a name and leaves the damaged file as it is.
TEST_F(Flows, ADocumentCutShortIsToldAndAPlainSaveKeepsTheDamagedFile) {
    const std::string whole = zt::readFile(imageDocPath());
    const std::size_t image = whole.find("CanvasImageCompressed");
    const std::size_t textures = whole.find("ZontureData");
    const std::size_t version = whole.find("VersionData");
    ASSERT_NE(image, std::string::npos);
    ASSERT_LT(image, textures);
    struct Cut {
        const char* label;
        std::size_t size;
        const char* reason;
    };
    for (const Cut& c : {Cut{"inside the canvas image", (image + textures) / 2, "its data block \"CanvasImageCompressed\""},
                         Cut{"inside a block's name", textures + 4, "it ends inside the name of a data block"},
                         Cut{"between two blocks", version, "it ends before its last data block"}}) {
        SCOPED_TRACE(c.label);
        const std::string path = folder().file(std::string("cut-") + std::to_string(c.size) + ".znl");
        zt::writeFile(path, whole.substr(0, c.size));
        startUntitled(false);
        w->openFile(path, false);
        EXPECT_EQ(count("ALERT: "), 1) << logged();
        EXPECT_EQ(count("ALERT: Part of the file " + path + " could not be read:  " + c.reason), 1) << logged();
        EXPECT_TRUE(app().mFilename.empty());
        EXPECT_TRUE(app().mNeedsSave);
        EXPECT_NE(Prefs::instance().recentFiles[0], path);
        // Save asks for a name; cancelled, nothing is written.
        setenv("ZONELS_FILE_ANSWER", "\n", 1);
        mark = Loggin::instance().sessionLog.size();
        w->saveFile();
        EXPECT_EQ(zt::readFile(path), whole.substr(0, c.size));
        EXPECT_TRUE(app().mNeedsSave);
        unsetenv("ZONELS_FILE_ANSWER");
    }
    // The whole file opens named and clean, without a word.
    startUntitled(false);
    w->openFile(imageDocPath(), false);
    EXPECT_EQ(count("ALERT: "), 0) << logged();
    EXPECT_EQ(app().mFilename, imageDocPath());
    EXPECT_FALSE(app().mNeedsSave);
}

// A document the core opens untitled (cut short, too new for this version) is named "Untitled" as
// a new one is: the title and the save question name what a Save writes.
TEST_F(Flows, DocumentsOpenedUntitledAreNamedUntitled) {
    const std::string whole = zt::readFile(docPath());
    std::string newer = whole;
    newer[7] = 10;  // the format version
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {{"cut.znl", whole.substr(0, whole.find("VersionData"))}, {"newer.znl", newer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder().file(c.name);
        zt::writeFile(path, c.bytes);
        startUntitled(false);
        setenv("ZONELS_AUTO_ANSWER", "yes", 1);  // open the newer one anyway
        w->openFile(path, false);
        ASSERT_TRUE(app().mFilename.empty());
        EXPECT_EQ(w->windowTitle().toStdString(), titled("Untitled").toStdString());
        EXPECT_EQ(w->windowFilePath().toStdString(), "Untitled");
        app().setNeedsSave();
        setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
        w->hitQuit();
        EXPECT_EQ(count("ALERT: Save changes to Untitled.znl?"), 1) << logged();
    }
}

// A document whose file this user may not write opens named by its file, with no word. Ctrl+S
// says that the file is read-only and offers Save As: Cancel writes nothing, Save As writes the
// new file and names the document by it. The save question names the read-only file.
TEST_F(Flows, AReadOnlyDocumentKeepsItsNameAndSaveOffersSaveAs) {
    zt::TempDir own;  // reachable for the reader of the read-only file
    const std::string path = own.file("read only.znl");
    const std::string bytes = zt::readFile(docPath());
    zt::writeFile(path, bytes);
    chmod(path.c_str(), 0444);
    chmod(own.path().c_str(), 0711);
    const std::string notice =
        "ALERT: The file " + path + " is read-only, so Zonels can't save over it.  Save the document under another name?";
    GLWidget* canvas = w->getGLWidget();
    ASSERT_TRUE(wt::activate(w)) << "the main window did not come to the front";
    canvas->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(wt::waitFor([&] { return canvas->hasFocus(); }));
    const auto keys = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    {
        // Root writes any file: the reader of the read-only one is then another user.
        const zt::Unprivileged reader;
        if (!reader.failure().empty()) GTEST_SKIP() << "no read-only document case: " << reader.failure();
        zt::answerNextFileDialog(path);
        keys(Qt::Key_O, Qt::ControlModifier);
    }
    ASSERT_EQ(w->windowTitle().toStdString(), titled("read only").toStdString()) << logged();
    EXPECT_EQ(w->windowFilePath().toStdString(), path);
    EXPECT_EQ(w->mCurrentFileName.toStdString(), path);
    EXPECT_TRUE(app().mFilename.empty());
    EXPECT_FALSE(app().mNeedsSave);
    EXPECT_EQ(count("ALERT: "), 0) << logged();

    // Changed; Ctrl+S, and Cancel on the notice: nothing written, nothing asked for, all kept.
    app().setNeedsSave();
    setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
    keys(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(count(notice), 1) << logged();
    EXPECT_EQ(count("FILE DIALOG: "), 1) << logged();  // the Open's alone
    EXPECT_EQ(zt::readFile(path), bytes);
    EXPECT_EQ(w->windowTitle().toStdString(), titled("read only").toStdString());
    EXPECT_TRUE(app().mNeedsSave);

    // The save question names the file; its Save says the same, and stops when cancelled there.
    mark = Loggin::instance().sessionLog.size();
    setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
    keys(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(count("ALERT: Save changes to " + path + "?"), 1) << logged();
    EXPECT_EQ(w->windowTitle().toStdString(), titled("read only").toStdString());

    // Ctrl+S, Save As: the copy is written and names the document.
    const std::string copy = folder().file("copy of read only.znl");
    mark = Loggin::instance().sessionLog.size();
    setenv("ZONELS_AUTO_ANSWER", "yes", 1);
    zt::answerNextFileDialog(copy);
    keys(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(count(notice), 1) << logged();
    EXPECT_EQ(count("FILE DIALOG: Save Document"), 1) << logged();
    EXPECT_TRUE(zt::fileExists(copy));
    EXPECT_EQ(zt::readFile(path), bytes);
    EXPECT_EQ(app().mFilename, copy);
    EXPECT_EQ(w->windowTitle().toStdString(), titled("copy of read only").toStdString());
    EXPECT_FALSE(app().mNeedsSave);

    // A further Ctrl+S writes the copy without a word.
    mark = Loggin::instance().sessionLog.size();
    app().setNeedsSave();
    keys(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(count("ALERT: "), 0) << logged();
    EXPECT_FALSE(app().mNeedsSave);
}

// Save As proposes the document's own name, in its folder; a folder removed since gives the
// nearest one left, never its own name as the file's. Open starts there too, proposing nothing.
TEST_F(Flows, SaveAsProposesTheDocumentsOwnNameWhenItsFolderIsGone) {
    zt::TempDir dir;
    const std::string gone = dir.file("gone");
    std::filesystem::create_directories(gone);
    setenv("ZONELS_FILE_ANSWER", (gone + "/art.znl").c_str(), 1);
    w->saveAs();
    ASSERT_EQ(app().mFilename, gone + "/art.znl");
    unsetenv("ZONELS_AUTO_ANSWER");
    unsetenv("ZONELS_FILE_ANSWER");
    const zt::Watchdog watchdog(60000, "the file dialogs");
    // The real dialog, as the user sees it; closed with Cancel once looked at.
    struct Shown {
        QString folder;
        QString name;
    };
    auto shownBy = [&](QAction* action) {
        Shown shown;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!name || !dialog->isVisible()) return;
            shown = {dialog->directory().absolutePath(), name->text()};
            dialog->reject();
        });
        look.start(10);
        action->trigger();
        return shown;
    };
    struct Case {
        const char* label;
        bool removed;
        QAction* action;
        std::string folder;
        const char* name;
    };
    for (const Case& c : {Case{"Save As", false, w->ui->actionSave_Ass, gone, "art.znl"},
                          Case{"Save As, folder gone", true, w->ui->actionSave_Ass, dir.path(), "art.znl"},
                          Case{"Open, folder gone", true, w->ui->actionOpen, dir.path(), ""}}) {
        SCOPED_TRACE(c.label);
        if (c.removed) std::filesystem::remove_all(gone);
        const Shown shown = shownBy(c.action);
        EXPECT_EQ(shown.folder.toStdString(), c.folder);
        EXPECT_EQ(shown.name.toStdString(), c.name);
    }
    EXPECT_EQ(app().mFilename, gone + "/art.znl");
    EXPECT_FALSE(app().mNeedsSave);
}

// Files that are no document at all are refused naming the file, and the open one stays.
TEST_F(Flows, RefusedDocumentsAreNamed) {
    std::string wide = zt::readFile(docPath()).substr(0, 16);
    wide[8] = wide[9] = wide[10] = char(0xff);
    wide[11] = 0x7f;  // a width of 2^31 - 1
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : {Case{"empty.znl", ""}, Case{"header.znl", zt::readFile(docPath()).substr(0, 10)},
                          Case{"wide.znl", wide}}) {
        const std::string path = folder().file(c.name);
        zt::writeFile(path, c.bytes);
        startUntitled(true);
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        w->openFile(path, false);
        EXPECT_EQ(count("ALERT: Zonels can't open " + path + ":  This is an invalid zonel file!"), 1) << logged();
        EXPECT_EQ(w->windowTitle(), titled("before"));
        EXPECT_TRUE(app().mNeedsSave);
    }
}

// A pipe, a folder, a link to nothing or an unreadable file named as a document is refused with
// its reason before the save question, by every way a document is opened; none blocks.
TEST_F(Flows, FilesThatAreNoRegularFilesAreRefusedBeforeTheQuestion) {
    zt::TempDir dir;
    const zt::Watchdog watchdog(60000, "opening special files");
    enum class Way { RecentOrCommandLine, OpenDialog, CanvasDrop };
    const zt::SpecialFiles specials = zt::makeSpecialFiles(dir, "znl");
    for (const zt::SpecialFile& special : specials) {
        for (Way way : {Way::RecentOrCommandLine, Way::OpenDialog, Way::CanvasDrop}) {
            SCOPED_TRACE(special.path + " way " + std::to_string(int(way)));
            startUntitled(true);
            setenv("ZONELS_AUTO_ANSWER", "no", 1);
            const zt::Unprivileged reader(special.asOtherUser);
            if (way == Way::RecentOrCommandLine) w->openFile(special.path, false);
            if (way == Way::OpenDialog) {
                // The menu's question comes before its dialog; Discard, then the name.
                setenv("ZONELS_FILE_ANSWER", special.path.c_str(), 1);
                w->openFile();
                unsetenv("ZONELS_FILE_ANSWER");
            }
            if (way == Way::CanvasDrop) {
                const bool taken = wt::dropFile(w, special.path);
                EXPECT_TRUE(taken);
            }
            EXPECT_EQ(count("ALERT: Zonels can't open " + special.path + ":  " + special.reason + "."), 1) << logged();
            EXPECT_EQ(count("ALERT: Save changes"), way == Way::OpenDialog ? 1 : 0) << logged();
            EXPECT_EQ(count("ALERT: "), way == Way::OpenDialog ? 2 : 1) << logged();
            EXPECT_EQ(w->windowTitle(), titled("before"));
        }
    }
    if (!specials.missing.empty()) GTEST_SKIP() << specials.missing;
}

}  // namespace
