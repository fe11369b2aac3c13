// Menus, the dispatcher behind them, and the tool keys from the settings file.
#include "mainwindow/MainWindow.h"

#include "ui_BrushToolWidget.h"
#include "ui_GridToolWidget.h"
#include "ui_MainWindow.h"
#include "ui_ZoomToolWidget.h"

#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/QTFileDownloader.h"
#include "foundation/Settings.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilPlatform.h"
#include "foundation/UtilStrings.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/LegalDialog.h"
#include "mainwindow/ROWindow.h"
#include "panels/FeedbackForm.h"
#include "panels/GridWidget.h"
#include "panels/RenderOptions.h"

#include <QAbstractButton>
#include <QMenu>
#include <QTabWidget>
#include <QKeySequence>
#include <QUrl>

#include <cstdio>

namespace {

// Opens a web page in the browser; where no browser can be launched, the user is told the address.
void openWebPage(const std::string& url) {
    if (!Util::openURL(url))
        Util::showAlert("Zonels couldn't open a web browser to show the page.  Its address is " + url);
}

constexpr const char* kDefaultMakerURL = "https://oakrim.example.org/";

const char* kFlattenQuestion =
    "This will export your current image to the canvas background and clear everything else in the document.  It "
    "is NOT undo-able except by re-opening your document.  Make sure you export with as high of resolution as your "
    "final product.  Continue?";

// The key a settings text names; empty when it names none (or only Qt's unknown key).
QKeySequence keyFromSetting(const std::string& text) {
    // PortableText reads the same text alike on every platform and in every language; the default
    // would follow the platform's own key names.
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
    if (sequence.isEmpty()) return {};
    // A sequence may hold several key combinations, and Qt turns a part it cannot read into
    // Key_unknown. One such part refuses the whole text, so a shortcut is never set from the
    // readable half of a setting.
    for (int i = 0; i < sequence.count(); ++i)
        if (sequence[i].key() == Qt::Key_unknown) return {};
    return sequence;
}

}  // namespace

std::string MainWindow::makerURL() {
    std::string url;
    // A key that is missing and a key that is present but empty both end at the built-in address,
    // so the result is never empty.
    if (!Settings::instance().getValue("MakerURL", url) || url.empty()) url = kDefaultMakerURL;
    return url;
}

// Wires the menus to menuItem, then some actions to slots of their own as well. Qt calls slots in
// the order they were connected, so for an action in a top-level menu menuItem runs first, finds
// no branch for it and only refreshes, and its own slot follows. An action given both a slot here
// and a branch in menuItem would do its work twice. Only the menus directly under the bar are
// searched; the entries of Open Recent are connected by hand below.
void MainWindow::setupMenuBar() {
    ScopedBlock block("setupMenuBar");
    for (QMenu* menu : ui->menuBar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        for (QAction* action : menu->actions()) connect(action, &QAction::triggered, this, &MainWindow::menuItem);

    ui->actionQuick_Export->setVisible(false);
    // No application menu takes these two over here; they keep their place in File.
    ui->actionAbout_Zonels->setText("About Zonels");
    ui->actionPreferences->setText("Preferences...");

    connect(ui->actionNoo, &QAction::triggered, this, &MainWindow::newFile);
    // openFile also has an overload taking a path and a flag; the empty qOverload picks the one
    // without arguments, as the address alone would be ambiguous.
    connect(ui->actionOpen, &QAction::triggered, this, qOverload<>(&MainWindow::openFile));
    connect(ui->actionSave, &QAction::triggered, this, &MainWindow::saveFile);
    connect(ui->actionSave_Ass, &QAction::triggered, this, &MainWindow::saveAs);
    connect(ui->actionQuit, &QAction::triggered, this, &MainWindow::hitQuit);
    connect(ui->actionAbout_Zonels, &QAction::triggered, this, &MainWindow::showAwesomeScreen);
    connect(ui->actionSnap_to_Grid, &QAction::triggered, this, &MainWindow::setViewOption);
    connect(ui->actionBackground, &QAction::triggered, this, &MainWindow::setViewOption);
    // Unlike triggered, changed also fires when the check mark is set from code, and when the
    // shortcut, tool tip or other properties change. updateShortcuts can therefore reach
    // setViewOption too, without the grid having been toggled.
    connect(ui->actionGrid, &QAction::changed, this, &MainWindow::setViewOption);

    // The menu is emptied so that the recent entries come first, then the separator, then Clear
    // Recents, which is put back last. The entries are created once, with the window as parent,
    // and reused from then on: recentFilesChanged runs only after every slot of mRecentFileActions
    // is filled.
    ui->menuOpen_Recent->clear();
    for (int i = 0; i < kRecentEntries; ++i) {
        mRecentFileActions[i] = new QAction(this);
        ui->menuOpen_Recent->addAction(mRecentFileActions[i]);
        connect(mRecentFileActions[i], &QAction::triggered, this, &MainWindow::menuItem);
    }
    ui->menuOpen_Recent->addSeparator();
    ui->menuOpen_Recent->addAction(ui->actionClearRecents);
    recentFilesChanged();
    connect(ui->actionClearRecents, &QAction::triggered, this, &MainWindow::menuItem);
    // Another copy of the program may have opened a file or cleared the list since: the menu
    // shows the stored list.
    connect(ui->menuOpen_Recent, &QMenu::aboutToShow, this, [this] {
        Prefs::instance().readRecentFiles();
        recentFilesChanged();
    });
}

// One slot for many senders: it finds the branch by comparing the sender's address, then falls
// through to the recent entries, the tool page buttons and a full refresh. A sender that matches
// nothing still gets the refresh.
void MainWindow::menuItem() {
    ScopedBlock block("menuItem");
    Loggin& log = Loggin::instance();
    ZonelApp& core = ZonelApp::instance();
    // sender() is set only while a signal is being delivered; on a plain call it is null. That is
    // why pointers that may themselves be null are tested before they are compared with it.
    const QObject* s = sender();

    if (s == ui->actionExport) {
        exportAs(false);
    } else if (s == ui->actionExport_Again) {
        exportAs(true);
    } else if (s == ui->actionExample_Files) {
        showSamplePicker();
    } else if (s == ui->actionImport_Canvas_Image) {
        if (mRenderOptions && mRenderOptions->mGridWidget) mRenderOptions->mGridWidget->chooseCanvasImage();
    } else if (s == ui->actionImport_Image) {
        importImage();
    } else if (s == ui->actionPreferences) {
        showPrefs();
    } else if (s == ui->actionClose_Window) {
        log(LogLevel::Echo, "Close window!\n");
        // When the user agrees, hitQuit ends the process and does not come back here. It returns
        // only when askToSave refused, and then the refresh below runs as usual.
        hitQuit();
    } else if (s == ui->actionUndoo) {
        core.undo();
    } else if (s == ui->actionRedoo) {
        core.redo();
    } else if (s == ui->actionCut) {
        core.copy(true);
    } else if (s == ui->actionCopy) {
        core.copy(false);
    } else if (s == ui->actionPaste) {
        core.paste();
    } else if (s == ui->actionSelect_All) {
        core.selectAll();
    } else if (s == ui->actionSelect_None) {
        core.selectNone();
    } else if (s == ui->actionInvert_Selection) {
        core.invertSelection();
    } else if (s == ui->actionInvert) {
        core.invert();
    } else if (s == ui->actionFill) {
        core.selectionFill();
    } else if (s == ui->actionHFlip) {
        core.flipSelection(true, false);
    } else if (s == ui->actionVFlip) {
        core.flipSelection(false, true);
    } else if (s == ui->actionFlattenCanvas) {
        // A refusal leaves at once, skipping the refresh at the end; nothing has changed by then.
        if (!flattenToCanvas()) return;
    } else if (s == ui->actionAdjustColors) {
        showColorAdjustmentDialog();
    } else if (s == ui->actionFlattenTransparency) {
        core.flattenImage();
    } else if (s == ui->actionZoom_In) {
        core.zoomIn();
    } else if (s == ui->actionZoom_Out) {
        core.zoomOut();
    } else if (s == ui->actionZoom_Standard) {
        core.zoomStandard();
    } else if (mZoomToolUi && s == mZoomToolUi->mOutBox) {
        // The sender here is a box on the zoom tool's page, not a menu action.
        core.setTool(ZonelApp::ZoomOut);
    } else if (mZoomToolUi && s == mZoomToolUi->mInBox) {
        core.setTool(ZonelApp::ZoomIn);
    } else if (s == ui->actionColorPicker || s == ui->actionModes || s == ui->actionGlow ||
               s == ui->actionDocSettings || s == ui->actionTexturing) {
        // The floating panel is shown, then turned to the chosen tab (which swaps the page in).
        const QAction* const tabs[] = {ui->actionColorPicker, ui->actionModes, ui->actionGlow,
                                       ui->actionDocSettings, ui->actionTexturing};
        if (mFloater) mFloater->show();
        // The position in the table is the tab index, so its order must match the order of the
        // tabs: actionGlow is entry 2 and selects tab 2. A new tab needs its entry at the same
        // place and a higher loop bound.
        for (int i = 0; i < 5; ++i)
            if (s == tabs[i] && mFloaterTabs) mFloaterTabs->setCurrentIndex(i);
    } else if (s == ui->actionShow_Histogram) {
        // Qt flips the check mark before it emits triggered, so isChecked already gives the new
        // state.
        core.mShowHistogram = ui->actionShow_Histogram->isChecked();
    } else if (s == ui->actionZonels_Tips) {
        showStartupTips();
    } else if (s == ui->actionZonels_Support) {
        openWebPage(ZonelApp::getSupportURL());
    } else if (s == ui->actionOakrim_Studios_Website) {
        openWebPage(makerURL());
    } else if (s == ui->actionReveal_Log_File) {
        // Where no file manager can be launched, the user is told where the log is.
        const std::string folder = Loggin::logDirectory();
        if (!Util::openURL(QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString()))
            Util::showAlert("Zonels couldn't open a file manager to show its log.  The log file, " +
                            Util::getFileSansDirectory(Loggin::logFileName()) + ", is in the folder " + folder);
    } else if (s == ui->actionSubmitFeedback) {
        std::printf("Feedback form!\n");
        // The form is shared with handleURL: whichever comes first creates it, and later calls
        // show the same one again.
        if (!mFeedbackForm) mFeedbackForm = new FeedbackForm(this);
        mFeedbackForm->show();
    } else if (s == ui->actionLegal_Stuff) {
        log(LogLevel::Echo, "Show legal stuff\n");
        runLegalDialog(this);
    } else if (s == ui->actionClearRecents) {
        // Only the stored list is cleared here; the menu reads it again at the latest when Open
        // Recent is next about to show.
        Prefs::instance().clearRecentFiles();
    } else if (mUpdateDownloader && s == mUpdateDownloader) {
        // The downloader reports through this same slot, so a finished download also ends in the
        // refresh below.
        log(LogLevel::Echo, "Data download returned!\n");
        const QByteArray bytes = mUpdateDownloader->downloadedData();
        // The reply is text up to its first zero byte.
        const std::string text(bytes.constData(), qstrnlen(bytes.constData(), uint(bytes.size())));
        log(LogLevel::Echo, "Download data string;  %s\n", text.c_str());
        core.processDownloadedXML(text, false);
    }

    for (int i = 0; i < kRecentEntries; ++i) {
        if (mRecentFileActions[i] && s == mRecentFileActions[i]) {
            log(LogLevel::Echo, "Opening recent item %s\n",
                mRecentFileActions[i]->text().replace("&&", "&").toLocal8Bit().constData());
            // The tool tip carries the path to open. The text is only the label, in which an
            // ampersand is doubled so that Qt does not take it for a mnemonic: "A && B" is logged
            // as "A & B".
            openFile(mRecentFileActions[i]->toolTip().toStdString(), false);
        }
    }

    // The tool pages' radio buttons: inside or outside lines, Blend or Replace, the grid tool mode.
    if (mGridToolUi && mGridToolUi->mOutsideBox) {
        // The buttons are read whoever the sender was, so they have the last word: a value put
        // into the core without moving its button lasts only until the next command that gets this
        // far.
        core.mGridLinesOutside = mGridToolUi->mOutsideBox->isChecked();
        if (mGridToolUi->mNormalButton->isChecked())
            core.setGridToolMode(ZonelApp::SetLines);
        else if (mGridToolUi->mEraseButton->isChecked())
            core.setGridToolMode(ZonelApp::EraseLines);
        else if (mGridToolUi->mColorButton->isChecked())
            core.setGridToolMode(ZonelApp::RecolorLines);
    }
    if (mBrushToolUi) {
        if (mBrushToolUi->mBlendBox->isChecked())
            core.mReplaceMode = false;
        else if (mBrushToolUi->mReplaceBox->isChecked())
            core.mReplaceMode = true;
    }
    Util::redrawMainViewport(true, false);
    core.postRedraw(true);
    reloadGUIValues(false);
}

// Asks twice, first about flattening and then about saving, and changes no state until both are
// agreed to. True means that the export was begun, not that it succeeded, since nothing
// exportImage reports is looked at here.
bool MainWindow::flattenToCanvas() {
    if (!Util::showAlert(kFlattenQuestion, true, false)) return false;
    if (!askToSave()) return false;
    Loggin::instance()(LogLevel::Echo, "Flatten to canvas!\n");
    // The name is appended directly, so logDirectory has to end with a separator: "/logs/" gives
    // "/logs/tempExport.png". This and the two flags are set before exportImage is called.
    mExportFileName = Loggin::logDirectory() + "tempExport.png";
    mFlattenAfterExport = true;
    mExportAsSVG = false;
    if (GLWidget* canvas = getGLWidget()) canvas->update();
    if (!mExportProgressWindow) setupExportStuff();
    exportImage(mExportFileName);
    return true;
}

// Gives the tools and the grid the keys named in the settings and writes the key into each tool
// tip. It can be run again after the settings change.
void MainWindow::updateShortcuts() {
    Loggin& log = Loggin::instance();
    // Either an action or a button: both have a shortcut, a tool tip and a what's-this text.
    struct Target {
        // Exactly one of action and button is set in each row. The code below takes the action if
        // there is one and otherwise uses the button without testing it, so a row with neither
        // would crash.
        const char* key;
        QAction* action;
        QAbstractButton* button;
    };
    const Target targets[] = {
        {"FillToolKey", nullptr, ui->mFillButton},        {"ToggleGridKey", ui->actionGrid, nullptr},
        {"ColorPickerKey", nullptr, ui->mColorButton},    {"ColorDropKey", nullptr, ui->mColorDropButton},
        {"OutlineToolKey", nullptr, ui->mGridPaintButton}, {"BrushToolKey", nullptr, ui->mPaintButton},
        {"LineToolKey", nullptr, ui->mLineButton},        {"MarqueeToolKey", nullptr, ui->mRectSelectButton},
        {"ZoomToolKey", nullptr, ui->mZoomButton},
    };
    // Qt reads an empty action tool tip back as the action's text, so the grid's tip is kept here.
    QString gridTip;
    for (const Target& target : targets) {
        const QString whatsThis = target.action ? target.action->whatsThis() : target.button->whatsThis();
        std::string text;
        QKeySequence sequence;
        // A missing or empty setting passes silently, while a text that names no key is logged. In
        // both cases the sequence stays empty, setShortcut is not called, and the key in force
        // remains.
        if (Settings::instance().getValue(target.key, text) && !text.empty()) {
            sequence = keyFromSetting(text);
            if (sequence.isEmpty())
                log(LogLevel::Warn, "The settings key %s names no key; the built-in key stays\n", target.key);
        }
        // The tip is built from the what's-this text and not from the present tip, so a second run
        // does not append the key twice.
        QString tip = whatsThis;
        if (!sequence.isEmpty()) {
            log(LogLevel::Info, "setting tool to %s\n", text.c_str());
            if (target.action)
                target.action->setShortcut(sequence);
            else
                target.button->setShortcut(sequence);
            tip += " (" + QString::fromStdString(Util::convertShortcut(text)) + ")";
        }
        if (target.action)
            target.action->setToolTip(tip);
        else
            target.button->setToolTip(tip);
        if (target.action == ui->actionGrid) gridTip = tip;
    }
    // No space is added here because the key part brings its own: with an empty what's-this text
    // on the grid action, the tip reads "Toggle Grid (…)" with the key in the brackets, or just
    // "Toggle Grid" when no key is set.
    ui->mGridButton->setToolTip("Toggle Grid" + gridTip);
}
