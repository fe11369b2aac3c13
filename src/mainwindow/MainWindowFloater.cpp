// The floating panel (building, rebuilding, page swaps, size and place), the style sheets, the
// refresh that copies the core's values into every widget, the canvas repaint request and files
// dropped on the window.
#include "mainwindow/MainWindow.h"

#include "ui_BrushToolWidget.h"
#include "ui_FillToolWidget.h"
#include "ui_Floater.h"
#include "ui_GridToolWidget.h"
#include "ui_MainWindow.h"

#include "core/DocData.h"
#include "core/PreparedPicture.h"
#include "core/ZonelApp.h"
#include "drawers/DrawerHost.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilStrings.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/ROWindow.h"
#include "panels/GridWidget.h"
#include "panels/PNLItem.h"
#include "panels/RGBPicker.h"
#include "panels/RQColorDialog.h"
#include "panels/RenderOptions.h"
#include "panels/TextureTab.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMimeData>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>

bool gQuitting = false;

namespace {

constexpr int kPanelTabs = 5;
const char* const kTabTexts[kPanelTabs] = {"Color", "Modes", "Glow", "Document", "Texture"};
// The height the tab row adds to the shown page.
constexpr int kTabRowHeight = 29;

// Panel coordinates are held far inside int, so that sums with a size never overflow.
constexpr long long kFarAway = 1 << 24;
int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, -kFarAway, kFarAway)); }

// The place the panel takes when the stored one is on no screen: the settings file's
// "RenderOptionsX" and "RenderOptionsY", else 20 from the right edge and 200 from the top.
QPoint defaultPanelPlace(int widest, int panelWidth) {
    int fromRight = 20;
    int top = 200;
    Settings::instance().getValue("RenderOptionsX", fromRight);
    Settings::instance().getValue("RenderOptionsY", top);
    return {clampToInt(static_cast<long long>(widest) - panelWidth - fromRight), clampToInt(std::max(top, 0))};
}

bool onSomeScreen(const QRect& place) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(place)) return true;
    return false;
}

// A style sheet file's whole text, read as Latin-1; false when it cannot be opened.
bool readSheet(const QString& path, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    text = QString::fromLatin1(file.readAll());
    return true;
}

// The page of each tab, in tab order.
PNLItem* floaterPage(const MainWindow& window, int index) {
    RenderOptions* modes = window.mRenderOptions;
    switch (index) {
    case 0: return window.mRGBPicker;
    case 1: return modes;
    case 2: return modes ? modes->mGlowPage : nullptr;
    case 3: return modes ? modes->mGridWidget : nullptr;
    case 4: return modes ? modes->mTextureTab : nullptr;
    default: return nullptr;
    }
}

// Dropped files with these extensions become the canvas image; any other goes to openFile.
bool isCanvasImageFile(const std::string& path) {
    const std::string ext = Util::getFileExtension(path);
    for (const char* image : {"PNG", "JPG", "GIF", "JPEG", "PSD"})
        if (Util::CICompare(ext, image)) return true;
    return false;
}

// The panel's size for a page: the page's minimum size, 29 pixels for the tab row below the
// title, and whatever more the panel's own frame and title bar take (Qt draws them inside the
// window on X11) and the tab row needs to show every tab whole, without scroll arrows.
QSize panelSizeFor(ROWindow& panel, QTabWidget& tabs, PNLItem& page) {
    QSize need(page.minimumWidth(), page.minimumHeight() + kTabRowHeight);
    // Measured in the style the panel will be shown in, also while it is still hidden.
    panel.ensurePolished();
    tabs.setMinimumWidth(tabs.tabBar()->sizeHint().width());
    tabs.setMinimumHeight(std::min(tabs.tabBar()->sizeHint().height(), tabs.maximumHeight()));
    // The layouts between the page and the panel forget the sizes they hold, so the panel's
    // layout answers for the page and the tabs as they are now, shown or hidden.
    for (QWidget* w = &page; w && w != &panel; w = w->parentWidget()) {
        if (QLayout* inner = w->layout()) inner->invalidate();
        w->updateGeometry();
    }
    if (QLayout* layout = panel.layout()) {
        // The dock's layout counts the panel's own minimum in; the size it had for the last
        // page must not keep it from shrinking.
        panel.setMinimumSize(0, 0);
        panel.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        layout->invalidate();
        const QSize whole = layout->minimumSize();
        // What the panel puts around its page area, whichever page the area holds now.
        QSize area(0, 0);
        if (panel.mContent) {
            if (QLayout* inner = panel.mContent->layout()) inner->invalidate();
            area = panel.mContent->minimumSizeHint().expandedTo(QSize(0, 0));
        }
        const QSize around = whole - area;
        need = need.expandedTo(QSize(std::max(whole.width(), page.minimumWidth() + around.width()),
                                     page.minimumHeight() + around.height()));
    }
    return need;
}

}  // namespace

// ---- The floating panel ---------------------------------------------------------------------------

// The place is stored as it is (a hidden panel stands where it was shown): its right edge's
// distance from the widest screen's right edge, and its top.
void MainWindow::storePanelPlace() {
    if (!mFloater) return;
    Prefs& prefs = Prefs::instance();
    const int widest = static_cast<int>(Util::getScreenSize(true).x);
    const QPoint at = mFloater->pos();
    prefs.renderOptionsX = clampToInt(static_cast<long long>(widest) - mFloater->width() - at.x());
    prefs.renderOptionsY = at.y();
    prefs.setCallback();
}

void MainWindow::remakeFloatingWindow() {
    ScopedBlock block("remakeFloatingWindow");
    Loggin::instance()(LogLevel::Echo, "Remake floating window!\n");
    Prefs& prefs = Prefs::instance();
    const int widest = static_cast<int>(Util::getScreenSize(true).x);

    bool wasVisible = true;
    int tab = 0;
    if (mFloater) {
        wasVisible = mFloater->isVisible();
        tab = mFloaterTabs ? mFloaterTabs->currentIndex() : 0;
        // The pages leave the old panel before it goes, and keep their state.
        if (mFloater->mContent && mFloater->mContent->layout() && mFloater->mCurrentPage)
            mFloater->mContent->layout()->removeWidget(mFloater->mCurrentPage);
        for (int i = 0; i < kPanelTabs; ++i) {
            PNLItem* page = floaterPage(*this, i);
            if (!page || !page->parentWidget()) continue;
            page->hide();
            page->setParent(nullptr);
        }
        storePanelPlace();
        delete mFloater;
        mFloater = nullptr;
    }
    mFloaterTabs = nullptr;
    if (tab < 0 || tab >= kPanelTabs) tab = 0;

    mFloater = new ROWindow(this);
    mFloater->mCurrentPage = nullptr;
    mFloater->hide();
    mFloater->setAcceptDrops(true);
    Ui_Floater form;
    form.setupUi(mFloater);
    mFloater->mContent = form.mTabArea;
    mFloaterTabs = form.tabWidget;
    while (mFloaterTabs->count() > 0) {
        QWidget* placeholder = mFloaterTabs->widget(0);
        mFloaterTabs->removeTab(0);
        delete placeholder;
    }
    for (const char* text : kTabTexts) mFloaterTabs->addTab(new QWidget(), text);
    mFloaterTabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    mFloaterTabs->setCurrentIndex(tab);
    miniWindowTabChanged(tab);
    connect(mFloaterTabs, &QTabWidget::currentChanged, this, &MainWindow::miniWindowTabChanged);

    mFloater->setVisible(wasVisible);
    const int width = mFloater->width();
    QPoint place(clampToInt(static_cast<long long>(widest) - width - prefs.renderOptionsX),
                 clampToInt(prefs.renderOptionsY));
    if (!onSomeScreen(QRect(place, mFloater->size()))) place = defaultPanelPlace(widest, width);
    mFloater->move(place);
    resizeFloatingWindow();
}

void MainWindow::miniWindowTabChanged(const int& index) {
    if (gQuitting || !mFloater) return;
    PNLItem* page = floaterPage(*this, index);
    if (!page) return;
    if (QWidget* focused = QApplication::focusWidget()) {
        std::printf("miniwindow tab changed, focus is on %s\n", focused->objectName().toUtf8().constData());
        std::fflush(stdout);
        focused->releaseKeyboard();
    }
    QWidget* content = mFloater->mContent;
    auto* layout = qobject_cast<QVBoxLayout*>(content->layout());
    if (!layout) {
        delete content->layout();
        layout = new QVBoxLayout(content);
    }
    layout->setContentsMargins(0, 0, 0, 0);
    if (PNLItem* shown = mFloater->mCurrentPage) {
        shown->hide();
        layout->removeWidget(shown);
    }
    layout->insertWidget(0, page);
    mFloater->mCurrentPage = page;
    page->show();
    // A box of the page just hidden must not keep the keyboard, nor one chosen for it now.
    mFloater->keepKeyboardOffHiddenPages();
    if (GLWidget* canvas = getGLWidget()) canvas->mNeedsPaint = true;
    QTimer::singleShot(100, this, &MainWindow::resizeFloatingWindow);
    resizeFloatingWindow();
    reloadGUIValues(false);
    if (mRenderOptions && mRenderOptions->mTextureTab) mRenderOptions->mTextureTab->update();
}

void MainWindow::resizeFloatingWindow() {
    ScopedBlock block("resizeFloatingWindow");
    if (!mFloater || !mFloaterTabs || mFloaterTabs->currentIndex() < 0 || !mFloater->mCurrentPage) return;
    static bool veryFirstTime = Prefs::instance().launchCount == 0;
    PNLItem* page = mFloater->mCurrentPage;
    const QSize need = panelSizeFor(*mFloater, *mFloaterTabs, *page);
    const int w = need.width();
    const int h = need.height();
    mFloater->setMinimumSize(w, h);
    mFloater->setMaximumSize(w, h);

    QScreen* screen = nullptr;
    if (veryFirstTime) {
        screen = QGuiApplication::screens().value(0);
    } else {
        screen = QGuiApplication::screenAt(mFloater->geometry().center());
        if (!screen) screen = mFloater->screen();
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, w, h);
    int x = mFloater->pos().x() - area.x();
    int y = mFloater->pos().y() - area.y();
    if (x + w > area.width()) x = area.width() - w;
    if (y + h > area.height()) y = area.height() - h;
    y = std::max(y, 0);
    mFloater->move(x + area.x(), y + area.y());
    mFloater->resize(w, h);
    page->activated();
    if (Loggin::instance().startupDone) veryFirstTime = false;
}

int MainWindow::panelPageRoom(PNLItem& page) {
    if (!mFloater || !mFloaterTabs) return 0;
    QScreen* screen = QGuiApplication::screenAt(mFloater->geometry().center());
    if (!screen) screen = mFloater->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    // Measuring frees the panel's size; it keeps the one it has for its shown page.
    const QSize least = mFloater->minimumSize();
    const QSize most = mFloater->maximumSize();
    const int around = panelSizeFor(*mFloater, *mFloaterTabs, page).height() - page.minimumHeight();
    mFloater->setMinimumSize(least);
    mFloater->setMaximumSize(most);
    const QWindow* handle = mFloater->windowHandle();
    const QMargins frame = handle && mFloater->isVisible() ? handle->frameMargins() : QMargins();
    return std::max(0, screen->availableGeometry().height() - frame.top() - frame.bottom() - around);
}

void MainWindow::hitMiniWindowButton() {
    QObject* from = sender();
    if (from == ui->mRenderOptionsButton) {
        if (!mFloater) return;
        if (ui->mRenderOptionsButton->isChecked())
            mFloater->show();
        else
            mFloater->close();
    } else if (from == ui->mGridButton) {
        ZonelApp& core = ZonelApp::instance();
        const bool checked = ui->mGridButton->isChecked();
        if (!core.docData().gridDisabled != checked) {
            core.docData().gridDisabled = !checked;
            core.mNeedsRedraw = true;
            ui->actionGrid->setChecked(checked);
            core.postRedraw(true);
            repaintGL(false);
        }
    }
}

void MainWindow::refreshGUIInAMoment() {
    ScopedBlock block("refreshGUIInAMoment");
    QTimer::singleShot(100, this, [this] {
        refreshGUINow();
        remakeFloatingWindow();
    });
}

void MainWindow::refreshGUINow() { reloadGUIValues(true); }

// ---- Style sheets -----------------------------------------------------------------------------------

void MainWindow::reloadStyleSheet() {
    Loggin& log = Loggin::instance();
    if (!readSheet("Resources/stylesheet.qss", mStylesheet)) {
        std::printf("Couldn't find the stylesheet file\n");
        std::fflush(stdout);
    } else {
        if (readSheet("Resources/MacStylesheet.qss", mMacStylesheet))
            log(LogLevel::Info, "Loaded the platform stylesheet:\n%s\n", mMacStylesheet.toUtf8().constData());
        else
            log(LogLevel::Echo, "Couldn't open the platform stylesheet\n");
        setStyleSheet(mStylesheet + mMacStylesheet);
        if (mRenderOptions) mRenderOptions->setStyleSheet(styleSheet());
    }
    QString picker;
    if (mRGBPicker && readSheet("Resources/RGBPicker.qss", picker)) mRGBPicker->setStyleSheet(picker);
    // The sheets change what the panel needs (its tab row above all); it is fitted again and
    // keeps its distance from the right edge, which is the place it was given.
    if (mFloater && mFloater->mCurrentPage) {
        const int right = mFloater->x() + mFloater->width();
        resizeFloatingWindow();
        mFloater->move(right - mFloater->width(), mFloater->y());
    }
}

// ---- Copying the core's values into the widgets ---------------------------------------------------------

void MainWindow::reloadGUIValues(bool full) {
    ScopedBlock block("reloadGUIValues");
    if (!mRenderOptions) return;
    mUpdatingGUI = true;
    ZonelApp& core = ZonelApp::instance();

    if (full) {
        QMath::Vec4 editing;
        if (mEditingCanvasColor) {
            editing = core.getCanvasColor();
        } else if (mEditingGridColor) {
            editing = core.getGridColor();
        } else {
            const QMath::Vec3 c = mActiveColorButton == mBackgroundButton ? core.mBackgroundColor : core.mForegroundColor;
            editing = QMath::Vec4(c.x, c.y, c.z, 1.0f);
        }
        if (mColorDialog && DrawerHost::colorTarget() == this && mColorDialog->isVisible() &&
            !mColorDialog->isBeingTyped()) {
            // Showing the colour must not come back as an edit of it. The grid colour keeps its
            // own opacity, which the dialog edits with it. A field being typed into keeps its text
            // (the colour is the typed one already).
            const int alpha = mEditingGridColor && !mEditingCanvasColor ? static_cast<int>(editing.a * 255.0f) : 255;
            auto channel = [](float v) { return std::clamp(static_cast<int>(v * 255.0f), 0, 255); };
            const QSignalBlocker quiet(mColorDialog);
            mColorDialog->setCurrentColor(
                QColor(channel(editing.r), channel(editing.g), channel(editing.b), std::clamp(alpha, 0, 255)));
        }
        updateColorPreviews();
        if (ZonelDrawer* drawer = core.getCurrentDrawer())
            if (QWidget* panel = drawer->getUIWidget()) panel->repaint();
        if (mRenderOptions->mTextureTab) mRenderOptions->mTextureTab->updateUI();
    }

    const bool erasing = core.mTool == ZonelApp::Erase;
    const bool gridShown = !core.docData().gridDisabled;
    ui->mZoomText->setText("");
    if (mBrushToolUi) {
        const QSignalBlocker quiet(mBrushToolUi->mBrushSizeSlider);
        mBrushToolUi->mBrushSizeSlider->setValue(erasing ? core.mEraseSize : core.mBrushSize);
    }
    if (mGridToolUi) {
        const QSignalBlocker quietSlider(mGridToolUi->mLineWidthSlider);
        const QSignalBlocker quietSpinner(mGridToolUi->mLineWidthSpinner);
        mGridToolUi->mLineWidthSlider->setValue(core.mGridLineWidth);
        mGridToolUi->mLineWidthSpinner->setValue(core.mGridLineWidth);
    }
    if (mFillToolUi) {
        const QSignalBlocker quietBox(mFillToolUi->mTolBox);
        const QSignalBlocker quietSlider(mFillToolUi->mTolerance);
        const int tolerance = static_cast<int>(core.mFillTolerance * 100.0f);
        mFillToolUi->mTolBox->setValue(tolerance);
        mFillToolUi->mTolerance->setValue(tolerance);
    }
    mRenderOptions->updateGUI();
    {
        const QSignalBlocker quiet(ui->mGridButton);
        ui->mGridButton->setChecked(gridShown);
    }
    if (mFillToolUi) {
        const QSignalBlocker quiet(mFillToolUi->mContiguousBox);
        mFillToolUi->mContiguousBox->setChecked(core.mContiguousFill);
    }
    {
        const QSignalBlocker quiet(ui->actionGrid);
        ui->actionGrid->setChecked(gridShown);
    }
    if (mBrushToolUi) mBrushToolUi->mBlendModeBox->setVisible(!core.usingNoAlphaTool() && core.docData().halftone);
    {
        const QSignalBlocker quiet(ui->mRenderOptionsButton);
        ui->mRenderOptionsButton->setChecked(mFloater && mFloater->isVisible());
    }
    updateAlphaSliders(erasing ? core.mEraseOpacity : core.mPaintOpacity);
    updateScrollBars();
    core.pan(0.0f, 0.0f);

    mUpdatingGUI = false;
}

// ---- Canvas repaint ---------------------------------------------------------------------------------------

// The canvas skips a paint nobody asked for, so both ways mark the request; force paints at once.
void MainWindow::repaintGL(bool force) {
    GLWidget* canvas = getGLWidget();
    if (!canvas) return;
    canvas->mNeedsPaint = true;
    if (force)
        canvas->repaint();
    else
        canvas->update();
}

// ---- Files dropped on the window ----------------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QString path = ROWindow::firstLocalFile(event->mimeData());
    if (!path.isEmpty()) Loggin::instance()(LogLevel::Echo, "We're dragging %s\n", path.toUtf8().constData());
    // Taken by its name when something is there: a folder called "x.znl" is refused with a
    // message at the drop. Only looked at, never opened (a pipe would block).
    const QFileInfo info(path);
    if (!path.isEmpty() && Util::hasUsableExtension(path.toStdString()) && (info.exists() || info.isSymLink())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    ScopedBlock block("dropEvent");
    Loggin::instance()(LogLevel::Info, "drop event!\n");
    const std::string path = ROWindow::acceptLocalFileDrop(event);
    if (path.empty() || !Util::usableFileOrAlert(path)) return;
    if (isCanvasImageFile(path)) {
        ROWindow::takeDroppedPicture("canvas image", path, [this, path] {
            PreparedPictures::giveCanvasImage(ZonelApp::instance(), path);
            if (mRenderOptions) mRenderOptions->updateGUI();
        });
    } else {
        // A document dropped while a picture is read opens at once, as one the platform passes
        // does: the picture was for the document left, and is not used.
        openFile(path, false);
    }
}
