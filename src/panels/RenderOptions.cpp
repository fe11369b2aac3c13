#include "panels/RenderOptions.h"

#include "core/DocData.h"
#include "core/ZonelApp.h"
#include "drawers/DrawerUIBase.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "foundation/UtilBridge.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "panels/GlowPage.h"
#include "panels/GridWidget.h"
#include "panels/RGBPicker.h"
#include "panels/RQComboBox.h"
#include "panels/TextureTab.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

RenderOptions::RenderOptions(QWidget* parent) : PNLItem(parent) {
    ScopedBlock block("RenderOptions");
    mUpdating = false;

    // The mode box above the area that hosts the current mode's panel.
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setObjectName("pageLayout");
    mModeBox = new RQComboBox(this);
    mModeBox->setObjectName("mModeBox");
    pageLayout->addWidget(mModeBox);
    mDrawerOptions = new QWidget(this);
    mDrawerOptions->setObjectName("mDrawerOptions");
    verticalLayout = new QVBoxLayout(mDrawerOptions);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(mDrawerOptions, 1);

    mGlowPage = new GlowPage(nullptr);
    mGridWidget = new GridWidget(nullptr);
    mTextureTab = new TextureTab(nullptr);
    mTextureTab->hide();

    updateInterfaceForCurrentVersion();
    // Connected after the list is built, so that building it changes nothing.
    connect(mModeBox, &QComboBox::currentIndexChanged, this, &RenderOptions::changeValue);

    setAcceptDrops(true);
    if (parentWidget()) parentWidget()->setAcceptDrops(true);

    // The settings file may set the glow of the document open at start-up.
    ZonelApp& app = ZonelApp::instance();
    Settings& settings = Settings::instance();
    float radius = app.docData().glowRadius;
    if (settings.getValue("glowRadius", radius))
        app.docData().glowRadius = DocData::heldGlowRadius(radius, "the settings file");
    float amount = app.docData().glowAmount;
    if (settings.getValue("glowAmount", amount)) app.setGlow(amount);

    updateGUI();
}

// The sub-pages have no parent while the floating panel does not hold them. A hosted mode panel
// belongs to this page's widget tree and goes with it (its mode allows for that).
RenderOptions::~RenderOptions() {
    delete mGlowPage;
    delete mGridWidget;
    delete mTextureTab;
}

void RenderOptions::setDrawer(int index) {
    ScopedBlock block("setDrawer");
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "setdrawer to %i\n", index);
    ZonelApp& core = ZonelApp::instance();
    // A change of mode comes back here through the core's report, which hosts the panel first.
    core.setCurrentDrawer(index);

    ZonelDrawer* drawer = core.getCurrentDrawer();
    QWidget* panel = drawer ? drawer->getUIWidget() : nullptr;
    if (panel) {
        const QSize wanted(std::max(295, panel->minimumWidth()), panel->minimumHeight() + 65);
        setMinimumSize(wanted);
        log(LogLevel::Info | LogLevel::Echo, "have drawerwidget:  using size %i x %i, now min is %i x %i\n",
            wanted.width(), wanted.height(), minimumWidth(), minimumHeight());
        if (MainWindow* window = MainWindow::getMW()) window->resizeFloatingWindow();
    } else {
        std::printf("no drawer widget\n");
    }

    if (panel && !panel->isVisible()) {
        for (ZonelDrawer* mode : core.mDrawers) {
            QWidget* other = mode ? mode->getUIWidget() : nullptr;
            if (!other) continue;
            other->hide();
            verticalLayout->removeWidget(other);
        }
        panel->setParent(mDrawerOptions);
        verticalLayout->addWidget(panel, 0);
        panel->show();
        drawer->selected();
    }

    Util::redrawMainViewport(true, false);
    for (int ms : {50, 100, 250}) QTimer::singleShot(ms, this, &RenderOptions::redrawEverything);
    std::printf("done setting drawer\n");
    std::fflush(stdout);
    updateGUI();
}

void RenderOptions::updateGUI() {
    ScopedBlock block("updateGUI");
    mUpdating = true;
    if (mTextureTab) mTextureTab->updateUI();
    const int current = ZonelApp::instance().mCurrentDrawer;
    if (current >= 0 && current < mModeBox->count()) mModeBox->setCurrentIndex(current);
    mUpdating = false;
}

void RenderOptions::updateInterfaceForCurrentVersion() {
    Loggin& log = Loggin::instance();
    log(LogLevel::Info | LogLevel::Echo, "Updating drawers list in renderoptions\n");
    ZonelApp& core = ZonelApp::instance();
    mUpdating = true;
    mModeBox->clear();
    log(LogLevel::Info, "current drawer:  %i\n", core.mCurrentDrawer);
    const int n = static_cast<int>(core.mDrawers.size());
    for (int i = 0; i < n; ++i) {
        const std::string name = core.mDrawers[static_cast<std::size_t>(i)]->getName();
        log(LogLevel::Info, "Adding %s drawer (%i of %i)\n", name.c_str(), i + 1, n);
        mModeBox->addItem(QString::fromStdString(name));
    }
    mUpdating = false;
    log(LogLevel::Info, "Done updating renderoptions\n");
}

void RenderOptions::updateGlowImage() {}

void RenderOptions::fileWasLoaded() {
    updateGlowImage();
    if (mTextureTab) mTextureTab->updateTextures();
    const int current = ZonelApp::instance().mCurrentDrawer;
    if (current != -1) setDrawer(current);
    QTimer::singleShot(250, this, &RenderOptions::redrawEverything);
}

void RenderOptions::changeValue(int value) {
    ScopedBlock block("changeValue");
    if (mUpdating) return;
    if (sender() == mModeBox) setDrawer(value);
}

void RenderOptions::redrawEverything() {
    if (ZonelDrawer* drawer = ZonelApp::instance().getCurrentDrawer())
        if (DrawerUIBase* ui = drawer->getUI()) ui->drawGL();
    if (mTextureTab && mTextureTab->isVisible()) mTextureTab->updateUI();
}

// ---- Keys, pointer and drops ----------------------------------------------------------------

void RenderOptions::keyPressEvent(QKeyEvent* event) {
    MainWindow* window = MainWindow::getMW();
    if (GLWidget* canvas = window ? window->getGLWidget() : nullptr) canvas->keyPressEvent(event);
}

void RenderOptions::keyReleaseEvent(QKeyEvent* event) {
    MainWindow* window = MainWindow::getMW();
    if (GLWidget* canvas = window ? window->getGLWidget() : nullptr) canvas->keyReleaseEvent(event);
}

void RenderOptions::leaveEvent(QEvent*) {
    std::printf("leave render options!\n");
    std::fflush(stdout);
    if (MainWindow* window = MainWindow::getMW()) window->focusOnZonels();
}

void RenderOptions::dragEnterEvent(QDragEnterEvent* event) {
    Loggin::instance()(LogLevel::Info | LogLevel::Echo, "DragEnter\n");
    if (ROWindow::firstLocalFile(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void RenderOptions::dropEvent(QDropEvent* event) {
    ScopedBlock block("dropEvent");
    Loggin& log = Loggin::instance();
    log(LogLevel::Info | LogLevel::Echo, "drop event!\n");
    const std::string path = ROWindow::acceptLocalFileDrop(event);
    if (path.empty()) return;
    ZonelApp& core = ZonelApp::instance();
    MainWindow* window = MainWindow::getMW();
    // The page on show is the panel's current page (visible or not, it is the one the user sees
    // when the panel shows).
    auto onShow = [window](QWidget* page) {
        if (!page) return false;
        if (window && window->mFloater) return static_cast<QWidget*>(window->mFloater->mCurrentPage) == page;
        return page->isVisible();
    };
    if (onShow(mGlowPage)) {
        core.loadGlowPattern(path);
        updateGlowImage();
    } else if (window && onShow(window->mRGBPicker)) {
        log(LogLevel::Info | LogLevel::Echo, "can't send a file to the RGB picker\n");
    } else {
        std::printf("send dropped file to drawer\n");
        std::fflush(stdout);
        core.setCurrentDrawer(std::string("Custom"));
        if (ZonelDrawer* drawer = core.getCurrentDrawer()) drawer->droppedFile(path);
    }
    Util::redrawMainViewport(true, false);
}
