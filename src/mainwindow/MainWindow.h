#pragma once
// The main window: the form (ui/MainWindow.ui), start-up, the 10 ms tick, focus handling, the
// application-wide event filter, menus and shortcuts, and the launchers of the dialogs.
//
// The code is split by concern: MainWindow.cpp (construction, tick, focus, event filter),
// MainWindowMenus.cpp (menus, the dispatcher, shortcuts), MainWindowHandlers.cpp (event handlers
// and dialog launchers), MainWindowTools.cpp (tool pages, cursors, colour dialog and swatches, page
// controls, scroll bars), MainWindowFloater.cpp (the floating panel, style sheets, the widget
// refresh, dropped files), MainWindowDocuments.cpp (New, Open, Save, recent files, the save
// question), MainWindowExport.cpp (exports, their progress window and tick), MainWindowImport.cpp
// (picture import) and MainWindowSamples.cpp (the sample picker and the update check).

#include <QColor>
#include <QCursor>
#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AwesomeScreen;
class ColorAdjustmentDialog;
class EditWatch;
class ExportDialog;
class FeedbackForm;
class GLWidget;
class PNLItem;
class ProTipsWindow;
class QAction;
class QColorDialog;
class RQColorDialog;
class QDialog;
class QLabel;
class QProgressBar;
class QTabWidget;
class QTableWidgetItem;
class QTFileDownloader;
class QTimer;
class QToolButton;
class QWindow;
class RGBPicker;
class RenderOptions;
class ROWindow;
class Ui_BrushToolWidget;
class Ui_ColorDropToolWidget;
class Ui_FillToolWidget;
class Ui_GridToolWidget;
class Ui_MainWindow;
class Ui_SampleDialog;
class Ui_ZoomToolWidget;

// The About button was pressed while the About screen was hidden.
extern bool gAwesomePrimed;
// Set once quitting has begun; the floating panel then no longer changes its page.
extern bool gQuitting;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kToolSlots = 64;
    static constexpr int kRecentSlots = 100;
    static constexpr int kRecentEntries = 10;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The one main window; null until its constructor registered it (before the form exists).
    static MainWindow* getMW();

    // The clock of the tick and of the key-press statistic: seconds on the profiler's clock.
    // Tests install their own; an empty function restores the profiler's.
    static float now();
    static void setClock(std::function<float()> clock);

    // "Zonels - " + name, with the modified mark.
    void setWindowTitle(const QString& name);
    // Names the open document: the name the save question shows and the window's file path
    // become fileName, the title shows title.
    void showDocumentName(const QString& fileName, const QString& title);
    GLWidget* getGLWidget();

    // Support page and maker's page: the settings "SupportURL" and "MakerURL", else built-in
    // addresses.
    static std::string makerURL();

    // ---- Members, in declaration order ----
    RenderOptions* mRenderOptions = nullptr;
    bool mUpdatingGUI = false;
    Ui_MainWindow* ui = nullptr;
    ExportDialog* mExportDialog = nullptr;
    bool mExportAsSVG = false;
    Ui_FillToolWidget* mFillToolUi = nullptr;
    Ui_BrushToolWidget* mBrushToolUi = nullptr;
    Ui_GridToolWidget* mGridToolUi = nullptr;
    Ui_ZoomToolWidget* mZoomToolUi = nullptr;
    Ui_ColorDropToolWidget* mColorDropToolUi = nullptr;
    QWidget* mToolPages[kToolSlots] = {};
    QDialog* mExportProgressWindow = nullptr;
    // When the progress window was last shown, on now()'s clock.
    float mProgressShownAt = 0.0f;
    QProgressBar* mExportProgressBar = nullptr;
    QLabel* mExportProgressLabel = nullptr;
    RQColorDialog* mColorDialog = nullptr;
    ColorAdjustmentDialog* mColorAdjustmentDialog = nullptr;
    // The colour dialog's receiver is DrawerHost::colorTarget(): the window or one mode panel.
    QToolButton* mForegroundButton = nullptr;
    QToolButton* mBackgroundButton = nullptr;
    QToolButton* mActiveColorButton = nullptr;
    std::string mExportFileName;
    QTimer* mExportTimer = nullptr;
    QCursor mCursors[kToolSlots];
    ROWindow* mFloater = nullptr;
    RGBPicker* mRGBPicker = nullptr;
    QTabWidget* mFloaterTabs = nullptr;
    bool mEditingGridColor = false;
    bool mEditingCanvasColor = false;
    QColor mSavedColor;
    QString mCurrentFileName;
    FeedbackForm* mFeedbackForm = nullptr;
    AwesomeScreen* mAwesomeScreen = nullptr;
    QString mStylesheet;
    QString mMacStylesheet;
    QTFileDownloader* mUpdateDownloader = nullptr;
    ProTipsWindow* mTipsWindow = nullptr;
    QAction* mRecentFileActions[kRecentSlots] = {};
    bool mFlattenAfterExport = false;
    // The user's last export while a flatten's export to the scratch file runs; put back into
    // ZonelApp::mExportPath when the flatten ends, however it ends.
    std::string mExportPathBeforeFlatten;
    bool mFlattenExportStarted = false;
    int mKeyPressCount = 0;
    bool mWasFrontApp = false;
    // When stillInFront last asked the window system.
    std::optional<std::chrono::steady_clock::time_point> mFrontCheckedAt;
    // Has the document looked at for edits of its settings after each user action (by the tick).
    EditWatch* mEditWatch = nullptr;
    Ui_SampleDialog* mSampleDialogUi = nullptr;
    QDialog* mSampleDialog = nullptr;
    // The tick's own state: the first three ticks are counted; the previous tick's time is
    // negative before the first tick.
    int mTickCount = 0;
    float mLastTickTime = -1.0f;
    // Whether the window was maximised when it went full screen.
    Qt::WindowStates mStateBeforeFullScreen;

    // ---- Operations ----
    void setupMenuBar();
    void updateShortcuts();
    void fixEditMenu();
    void ZonelsGotFocus();
    void ZonelsLostFocus();
    // Whether the program is still in front although the toolkit sees none of its windows active:
    // false once another program's window is in front, or nobody for longer than one of the
    // program's windows takes to close.
    bool stillInFront();
    // Full screen on or off; off gives the window back the state it had before (maximised stays
    // maximised).
    void setFullScreen(bool on);
    void keyWasPressed();
    // Quit without a question, for a program told to end by a signal: unsaved changes go to the
    // autosave file, kept for the next start's offer; then the quit runs as usual.
    void quitOnSignal();
    void updateInterfaceForCurrentVersion();
    void weHaveATablet();
    void showColorPicker();

    void setupToolOptionsWindow();
    void setupCursors();
    void toolChanged(int tool, bool temporary);
    // Checks the tool button of a tool (the one button for both zoom tools).
    void checkToolButton(int tool);
    // The tool buttons of the left frame, each with the tool it chooses (the zoom button stands
    // for Zoom In), and the tool of one of them (-1 for any other widget).
    struct ToolButton {
        QToolButton* button;
        int tool;
    };
    std::vector<ToolButton> toolButtons() const;
    int toolOfButton(const QObject* widget) const;
    void updateColorPreviews();
    // Opens the shared colour dialog for one of the two swatches.
    void colorBox(QToolButton* swatch);
    void updateAlphaSliders(float opacity);
    void updateScrollBars();
    void reloadGUIValues(bool full);
    void reloadStyleSheet();
    void repaintGL(bool force);
    void fileWasLoaded();
    void recentFilesChanged();
    bool askToSave();
    void openFile(std::string path, bool alreadyAsked);
    // Reads the document the user chose after the save question (Open, a sample); true when it
    // was opened. A Discard given to that question holds while it is read: a close or another
    // document meanwhile does not ask again about the changes already discarded.
    bool readAfterQuestion(const std::string& path, bool isSample);
    void exportImage(std::string fileName);
    void setupExportStuff();
    void reconfigureExportDialog();
    // Shows the fraction (0..1) and the text in the export progress window while it is shown.
    void updateProgressBar(float fraction, std::string text);
    void checkForUpdates();

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The About screen is on show (it takes every key while it is).
    bool aboutScreenShown() const;
    // Hides the About screen on a key or a click.
    void closeAboutScreen();
    // The receiver of a shortcut belongs to this window or its floating panel while a modal
    // dialog is open.
    bool blockedByModalDialog(QObject* receiver) const;
    // After Return in a number box of this window or its floating panel, the canvas takes the
    // keyboard back.
    void keyboardBackAfterNumberBox(QObject* receiver);
    // The height the page may take with the whole floating panel on the free area of the panel's
    // screen; 0 when there is no panel or screen to tell.
    int panelPageRoom(PNLItem& page);

public slots:
    void tick();
    void menuItem();
    // Quits after the save question; false when the user cancelled (otherwise it never returns).
    bool hitQuit();

    void showPrefs();
    void showStartupTips();
    void showColorAdjustmentDialog();
    void openCanvasSizeWindow();
    void importImage();
    // Gives the keyboard to the canvas, and the front to the window unless the colour dialog is
    // shown; not while another program is in front or a modal dialog holds the keyboard.
    // inFront: the caller saw the program in front although the toolkit counts no window of it
    // active (a window that held the keyboard is closing).
    void focusOnZonels(bool inFront = false);
    void colorRejected();
    void handleURL(const QUrl& url);

    void changeTool();
    void colorChanged(const QColor& color);
    void changeGridColor();
    void changeCanvasColor();
    void clickColorBoxForeground();
    void clickColorBoxBackground();
    void brushSizeChanged(int value);
    void alphaValueChanged(int value);
    void fillTolChanged(int value);
    void hitCheckBox(int state);
    void toolSliderChanged(const int& value);
    void setViewOption();
    void showAwesomeScreen();
    void awesomeClickDown();

    void remakeFloatingWindow();
    // Stores where the floating panel stands, for the next start.
    void storePanelPlace();
    void miniWindowTabChanged(const int& index);
    void resizeFloatingWindow();
    void hitMiniWindowButton();
    void refreshGUINow();
    void refreshGUIInAMoment();

    void newFile();
    void openFile();
    void saveFile();
    void saveAs();
    void exportAs(bool again);
    void finishExport();
    void renderNextFrame();
    void cancelExport();

    void showSamplePicker();
    void sampleSelectionChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
    void sampleFileDoubleClicked(QTableWidgetItem* item);
    void sampleDialogOkay();
    void closeSampleWindow();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The last save question was answered Discard; a document read for that answer is under way.
    bool mDiscardAnswered = false;
    bool mDiscardHolds = false;
    // The quit after the save question: the core's quit, the URL handler released, exit 0.
    // The quit after the save question; keepAutosave leaves the autosave file for the next start.
    void finishQuit(bool keepAutosave = false);
    // Ends the process with status 0.
    [[noreturn]] void endProcess();
    // The flatten command; false when the user stopped it (the dispatcher's tail is skipped).
    bool flattenToCanvas();
    // A pinch step: zooms once when the scale, in tenths, grew or shrank.
    void pinchStep(double lastScale, double scale);

    // The user closed a window of the program (an alert's OK or Return, the colour dialog's OK,
    // Cancel or close box, Escape): the keyboard goes back to the window of the program that was
    // active when the closed one opened, while it is shown, else to the canvas (the floating
    // panel's keys are the canvas's too). The program asks for it at the closing, with the window
    // system's time of the user's closing input, once more only if the window manager moves it on
    // to another window of the program a moment later (checkKeyboardOwed), and leaves it wherever
    // it goes afterwards.
    void keyboardBackAtClosing(QWidget* closed);
    // The window that closes the keyboard goes back to: the one `closed` opened from, or this one.
    QWidget* keyboardHomeAfter(QWidget* closed);
    // Whether the keyboard goes back from `window` when the user closes it: the program's windows
    // but this one and the About screen, not its menus, lists or tooltips.
    bool keyboardReturnsFrom(const QWidget* window) const;
    // The window of the program that was active as each shown window opened.
    QHash<const QWidget*, QPointer<QWidget>> mOpenedFrom;
    // The window the keyboard went back to at a closing, until a moment after the closing: a
    // window manager that hands the keyboard to another window of the program after the program's
    // request (xfwm4 gives a dialog's owner the keyboard after the dialog's alert has closed) is
    // answered once more, at that moment. A click of the user's ends the wait; so does another
    // program's window in front.
    QPointer<QWidget> mKeyboardOwedTo;
    float mKeyboardOwedUntil = 0.0f;
    QTimer mKeyboardOwedCheck;
    void checkKeyboardOwed();
    // Logs where the keyboard went.
    void keyboardMoved(QWindow* focus);
    // Where the keyboard was last seen, for the log.
    QPointer<QWindow> mLastKeyboardWindow;
    // The window the user's last click or key went to, or that the window manager asked to
    // close, and when, on now()'s clock and on the window system's (0 where it is not known): a
    // window closed by its own OK or Cancel was closed by the user even where the window manager
    // had not yet handed it the keyboard (the click that brings a window to the front also
    // presses its button).
    bool closedByTheUser(const QWidget* window) const;
    QPointer<QWidget> mLastInputWindow;
    // The user has clicked or typed in a window of the program.
    bool mInputSeen = false;
    float mLastInputAt = 0.0f;
    unsigned long mLastInputTime = 0;

    float mLastKeyPressTime = 0.0f;
    double mNativePinchScale = 1.0;  // scale of the running touchpad pinch since its start
};
