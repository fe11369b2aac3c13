// The user's side of the document's life: the save question, New, Open (dialog, recent files,
// drops, the command line), Save and Save As, the Open Recent entries and the refresh after a
// document was loaded. A save that fails is told by the core and keeps the document, its name
// and its title; the flows that asked to save stop there.
#include "mainwindow/MainWindow.h"

#include "ui_MainWindow.h"

#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilPaths.h"
#include "mainwindow/DocumentNames.h"
#include "mainwindow/GLWidget.h"
#include "panels/RenderOptions.h"

#include <QAction>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// A line on standard output, flushed.
void trace(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Names the document by its file, or "Untitled" when it has none (the core leaves a damaged or
// too-new file's document untitled). A file this user may not write names its document although
// a Save asks for a name.
void showCoreDocumentName(MainWindow& window) {
    const ZonelApp& core = ZonelApp::instance();
    const std::string& path = core.mFilename.empty() ? core.mReadOnlyFile : core.mFilename;
    if (!path.empty()) {
        window.showDocumentName(QString::fromStdString(path), DocumentNames::documentTitle(path));
        return;
    }
    window.showDocumentName("Untitled.znl", "Untitled");
    window.setWindowFilePath("Untitled");
}

// The folder itself, or the nearest folder above it that still exists: a file dialog started at
// a folder that is gone would offer the folder's name as the file's.
std::string existingFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path(folder);
    while (!path.empty() && !std::filesystem::is_directory(path, error)) {
        if (path == path.parent_path()) return {};
        path = path.parent_path();
    }
    return path.string();
}

// The look every question of the program has, with the program's name as title.
void prepareQuestion(QMessageBox& box, const QString& text) {
    box.setStyleSheet("QPushButton{margin-left: 5px; margin-right: 5px;}");
    // A title bar with the program's name and no buttons, like every alert.
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint);
    box.setWindowTitle(Util::kAlertTitle);
    const QPixmap icon("./resources/ui/appIcon2.png");
    if (!icon.isNull()) box.setIconPixmap(icon.scaledToHeight(48, Qt::SmoothTransformation));
    box.setText(text);
}

// Saves under the document's name, or asks for one; true when the document was written.
bool saveDocument(MainWindow& window);

// Save As; true when the document was written under the chosen name. The name, the title and
// the window's file path change only then.
bool saveDocumentAs(MainWindow& window) {
    ZonelApp& core = ZonelApp::instance();
    std::string folder = existingFolder(core.mZNLDirectory);
    if (folder.empty()) folder = Util::getDefaultSaveDir();
    trace("saveas dir:  " + folder + "\n");
    // A document with a name proposes it.
    const std::string start =
        core.mFilename.empty() ? folder : folder + "/" + Util::getFileSansDirectory(core.mFilename);
    trace("opening save dialog\n");
    // The name ends in ".znl" (Open takes documents by it), and is the one the dialog asked about.
    const std::string path = Util::runFileDialog(&window, Util::FileDialogKind::SaveWithExtension, "Save Document",
                                                 start, "Zonel files (*.znl)");
    if (path.empty()) return false;
    trace("saving\n");
    if (!core.save(path)) return false;
    trace("setting window title\n");
    showCoreDocumentName(window);
    window.activateWindow();
    window.repaintGL(true);
    trace("all done\n");
    return true;
}

// A document read from a file this user may not write: says so and offers Save As; true when the
// user took it.
bool offerSaveAsForReadOnly(MainWindow& window, const std::string& file) {
    QMessageBox box(&window);
    prepareQuestion(box, QString::fromStdString("The file " + file +
                                                " is read-only, so Zonels can't save over it.  Save the document "
                                                "under another name?"));
    QPushButton* saveAs = box.addButton("Save As...", QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(saveAs);
    Util::runMessageBox(box);
    return box.clickedButton() == saveAs;
}

bool saveDocument(MainWindow& window) {
    ZonelApp& core = ZonelApp::instance();
    bool saved = false;
    if (!core.mFilename.empty())
        saved = core.save(core.mFilename);
    else if (core.mReadOnlyFile.empty() || offerSaveAsForReadOnly(window, core.mReadOnlyFile))
        saved = saveDocumentAs(window);
    window.reloadGUIValues(false);
    return saved;
}

}  // namespace

bool MainWindow::askToSave() {
    ScopedBlock block("askToSave");
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "Ask to save??\n");
    // Every caller ends the document: what the colour dialog only previews goes back first, so
    // that it is neither asked about nor saved.
    ZonelApp::instance().endPreview();
    if (mDiscardHolds) {
        log(LogLevel::Info, "The changes were discarded for the document being read\n");
        return true;
    }
    mDiscardAnswered = false;
    if (!ZonelApp::instance().mNeedsSave) {
        log(LogLevel::Echo, "No unsaved changes!\n");
        return true;
    }
    QMessageBox box(this);
    prepareQuestion(box, "Save changes to " + mCurrentFileName + "?");
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    switch (Util::runMessageBox(box)) {
    case QMessageBox::Discard:
        log(LogLevel::Info, "Discarding changes!\n");
        mDiscardAnswered = true;
        return true;
    case QMessageBox::Save:
        // Going on after a failed save would lose the changes: only a written document agrees.
        return saveDocument(*this);
    default:
        return false;
    }
}

void MainWindow::showDocumentName(const QString& fileName, const QString& title) {
    mCurrentFileName = fileName;
    setWindowTitle(title);
    setWindowFilePath(fileName);
}

void MainWindow::newFile() {
    ScopedBlock block("newFile");
    if (!askToSave()) return;
    ZonelApp::instance().newFile();
    showCoreDocumentName(*this);
    setWindowIcon(QIcon("resources/ui/icon.ico"));
}

void MainWindow::openFile() {
    ScopedBlock block("openFile");
    if (!askToSave()) return;
    Loggin& log = Loggin::instance();
    const std::string last = ZonelApp::instance().mZNLDirectory;
    log(LogLevel::Echo, "last starts as %s\n", last.c_str());
    const std::string folder = existingFolder(last);
    log(LogLevel::Echo, "last changed to %s\n", folder.c_str());
    trace("last dir:  " + folder + "\n");
    const std::string path = Util::runFileDialog(this, Util::FileDialogKind::Open, "Open Document", folder,
                                                 "Zonel files (*.znl);;All files (*)");
    if (!path.empty()) openFile(path, true);
    activateWindow();
    repaintGL(true);
}

void MainWindow::openFile(std::string path, bool alreadyAsked) {
    ScopedBlock block("openFile");
    ZonelApp& core = ZonelApp::instance();
    Loggin::instance()(LogLevel::Echo, "got request for file open %s\n", path.c_str());
    // Refused before the save question. A folder, a pipe or a device is named as what it is.
    const std::string problem = Util::fileProblem(path);
    if (!problem.empty() && problem != Util::kFileMissing) {
        Util::showAlert(Util::cannotOpenText(path, problem));
        return;
    }
    if (!problem.empty() || !Util::hasUsableExtension(path)) {
        Util::showAlert("Zonels can't open the file " + path + ".  Sorry!");
        return;
    }
    if (DocumentNames::isShapeFile(path)) {
        // A custom shape goes into the Custom mode; the document stays.
        core.loadCustomShape(path);
        repaintGL(true);
        return;
    }
    if (alreadyAsked || askToSave()) {
        if (readAfterQuestion(path, false)) showCoreDocumentName(*this);
        repaintGL(true);
    }
}

bool MainWindow::readAfterQuestion(const std::string& path, bool isSample) {
    const QScopedValueRollback holds(mDiscardHolds, mDiscardHolds || std::exchange(mDiscardAnswered, false));
    return ZonelApp::instance().read(path, isSample);
}

void MainWindow::saveFile() {
    ScopedBlock block("saveFile");
    saveDocument(*this);
}

void MainWindow::saveAs() {
    ScopedBlock block("saveAs");
    saveDocumentAs(*this);
}

void MainWindow::recentFilesChanged() {
    Loggin::instance()(LogLevel::Echo, "updating recent files menu\n");
    const Prefs& prefs = Prefs::instance();
    for (int i = 0; i < kRecentEntries; ++i) {
        QAction* action = mRecentFileActions[i];
        if (!action) continue;
        const std::string& entry = i < Prefs::kRecentFileCount ? prefs.recentFiles[i] : std::string();
        if (entry.empty()) {
            action->setVisible(false);
            continue;
        }
        std::size_t slash = entry.rfind('/');
        if (slash == std::string::npos) slash = entry.rfind('\\');
        const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
        // A menu takes "&" for the mnemonic mark; "&&" shows the name as it is written.
        action->setText(QString::fromStdString(name).replace('&', "&&"));
        action->setToolTip(QString::fromStdString(entry));
        action->setVisible(true);
    }
}

void MainWindow::fileWasLoaded() {
    ScopedBlock block("fileWasLoaded");
    if (!mRenderOptions) return;
    mRenderOptions->fileWasLoaded();
    reloadGUIValues(true);
}
