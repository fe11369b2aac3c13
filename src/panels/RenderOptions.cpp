#include "panels/RenderOptions.h"

#include "core/DocData.h"
#include "core/PreparedPicture.h"
#include "core/ZonelApp.h"
#include "drawers/DrawerUIBase.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilWidgets.h"
#include "mainwindow/DocumentNames.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "panels/GridWidget.h"
#include "panels/RGBPicker.h"
#include "panels/RQComboBox.h"
#include "panels/RQGridComboBox.h"
#include "panels/TextureTab.h"
#include "ui_GlowWidget.h"
#include "ui_RenderOptions.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Slider and box value v stands for the amount (v k)^2, k = 1/106.05.
constexpr double kAmountStep = 0.00942951438000943;
constexpr int kAmountBoxMax = 500;
constexpr int kRadiusSliderMax = 1000;
const char* const kGlowFolder = "./Resources/Glows/";

// One picture for every mode and state of an icon; an empty icon when the file does not load.
QIcon iconFromFile(const QString& path, bool* loaded = nullptr) {
    QIcon icon;
    const QPixmap picture(path);
    if (loaded) *loaded = !picture.isNull();
    if (picture.isNull()) return icon;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        for (QIcon::State state : {QIcon::Off, QIcon::On}) icon.addPixmap(picture, mode, state);
    return icon;
}

}  // namespace

float RenderOptions::glowAmountFromSlider(int value) {
    const float a = static_cast<float>(value * kAmountStep);
    return a * a;
}

float RenderOptions::glowRadiusFromSlider(int value) { return static_cast<float>(value * 0.02); }

int RenderOptions::glowAmountForSlider(float amount) {
    if (!(amount > 0.0f)) return 0;  // zero, negative or NaN
    const double v = std::sqrt(double(amount)) * 106.05 + 0.1;
    return v >= kAmountBoxMax ? kAmountBoxMax : static_cast<int>(v);
}

int RenderOptions::glowRadiusForSlider(float radius) {
    if (!(radius > 0.0f)) return 0;
    const double v = double(radius) * 50.0 + 0.1;
    return v >= kRadiusSliderMax ? kRadiusSliderMax : static_cast<int>(v);
}

float RenderOptions::maxGlowAmount() { return glowAmountFromSlider(kAmountBoxMax); }

RenderOptions::RenderOptions(QWidget* parent) : PNLItem(parent) {
    ScopedBlock block("RenderOptions");
    mUpdating = false;

    ui = new Ui_RenderOptions;
    ui->setupUi(this);
    mModeBox = ui->mModeBox;
    mDrawerOptions = ui->mDrawerOptions;
    verticalLayout = ui->verticalLayout;

    mGlowPage = new PNLItem(parent);
    glowUi = new Ui_GlowWidget;
    glowUi->setupUi(mGlowPage);

    mGridWidget = new GridWidget(parent);
    mTextureTab = new TextureTab(parent);
    mTextureTab->hide();

    auto changed = qOverload<int>(&RenderOptions::changeValue);
    for (QCheckBox* box : {glowUi->mHDRBox, glowUi->mInvertGlowBox, glowUi->mHQGlowBox, glowUi->mGlowEnabledBox})
        connect(box, &QCheckBox::stateChanged, this, changed);
    connect(glowUi->mGlowAmountSlider, &QSlider::valueChanged, this, changed);
    connect(glowUi->mGlowRadiusSlider, &QSlider::valueChanged, this, changed);
    connect(glowUi->mGlowAmountSpinner, qOverload<int>(&QSpinBox::valueChanged), this, changed);
    connect(glowUi->mGlowRadiusSpinner, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            qOverload<double>(&RenderOptions::changeValue));
    connect(glowUi->mLoadGlowButton, &QPushButton::clicked, this, &RenderOptions::loadCustomGlow);
    connect(glowUi->mTemplatesBox, &QComboBox::currentIndexChanged, this, changed);

    updateInterfaceForCurrentVersion();
    // Connected after the list is built, so that building it changes nothing.
    connect(mModeBox, &QComboBox::currentIndexChanged, this, changed);
    mModeBox->installEventFilter(this);

    setAcceptDrops(true);
    if (parentWidget()) parentWidget()->setAcceptDrops(true);

    // The settings file may set the glow of the document open at start-up; values the Glow page
    // cannot show are held to its range.
    ZonelApp& app = ZonelApp::instance();
    Settings& settings = Settings::instance();
    float radius = app.docData().glowRadius;
    if (settings.getValue("glowRadius", radius))
        app.docData().glowRadius = DocData::heldGlowRadius(radius, "the settings key \"glowRadius\"");
    float amount = app.docData().glowAmount;
    if (settings.getValue("glowAmount", amount)) {
        const float held = std::isfinite(amount) ? std::clamp(amount, 0.0f, maxGlowAmount()) : 0.0f;
        if (std::memcmp(&held, &amount, sizeof held) != 0)
            Loggin::instance()(LogLevel::Warn,
                               "Glow amount %g from the settings key \"glowAmount\" is out of range; using %g\n",
                               double(amount), double(held));
        app.setGlow(held);
    }

    updateGUI();
}

// The sub-pages have no parent while the floating panel does not hold them. A hosted mode panel
// belongs to this page's widget tree and goes with it (its mode allows for that).
RenderOptions::~RenderOptions() {
    delete mGlowPage;
    delete mGridWidget;
    delete mTextureTab;
    delete glowUi;
    delete ui;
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
    if (mGridWidget) mGridWidget->updateUI();
    if (mTextureTab) mTextureTab->updateUI();
    ZonelApp& core = ZonelApp::instance();
    const DocData& doc = core.docData();

    glowUi->mGlowRadiusSlider->setValue(glowRadiusForSlider(doc.glowRadius));
    const int amount = glowAmountForSlider(doc.glowAmount);
    glowUi->mGlowAmountSlider->setValue(amount);
    glowUi->mGlowAmountSpinner->setValue(amount);
    // The box saturates into its range by itself, but a NaN must count as its minimum.
    glowUi->mGlowRadiusSpinner->setValue(std::isnan(doc.glowRadius) ? 0.0 : double(doc.glowRadius));
    glowUi->mHDRBox->setChecked(core.mUseHDR);
    glowUi->mInvertGlowBox->setChecked(doc.glowInvert);
    glowUi->mHQGlowBox->setChecked(Prefs::instance().hqGlow);
    glowUi->mGlowEnabledBox->setChecked(!doc.glowDisabled);

    const int current = core.mCurrentDrawer;
    if (current >= 0 && current < mModeBox->count()) mModeBox->setCurrentIndex(current);
    mUpdating = false;
    enableGlowables();
}

void RenderOptions::updateInterfaceForCurrentVersion() {
    Loggin& log = Loggin::instance();
    log(LogLevel::Info | LogLevel::Echo, "Updating drawers list in renderoptions\n");
    ZonelApp& core = ZonelApp::instance();

    {
        // Building the preset list applies no preset, whatever cell the grid kept from a pick.
        RQGridComboBox* presets = glowUi->mTemplatesBox;
        const QSignalBlocker quiet(presets);
        presets->clearGrid();
        presets->addItem("Preset Glow...");
        glowUi->mHDRBox->setEnabled(core.shadersLoaded());
        for (const std::string& name : Util::listDir("./Resources/Glows")) {
            if (name.find(".png") == std::string::npos || name.rfind(".", 0) == 0) continue;
            const QString path = QString::fromStdString(kGlowFolder + name);
            const QString shown = QString::fromStdString(name.substr(0, name.size() - 4));
            presets->addItem(shown);
            presets->addItemToGrid(shown, iconFromFile(path));
            presets->setIconSize(QSize(64, 64));
        }
        presets->setCurrentIndex(0);
    }

    mUpdating = true;
    mModeBox->clear();
    log(LogLevel::Info, "current drawer:  %i\n", core.mCurrentDrawer);
    const int n = static_cast<int>(core.mDrawers.size());
    for (int i = 0; i < n; ++i) {
        const std::string name = core.mDrawers[static_cast<std::size_t>(i)]->getName();
        log(LogLevel::Info, "Adding %s drawer (%i of %i)\n", name.c_str(), i + 1, n);
        const std::string path = "./resources/ui/" + name + "_over.png";
        bool loaded = false;
        const QIcon icon = iconFromFile(QString::fromStdString(path), &loaded);
        log(LogLevel::Info, "Shape Mode Icon %s:  %i\n", path.c_str(), loaded ? 1 : 0);
        mModeBox->addItem(icon, QString::fromStdString(name));
        mModeBox->setIconSize(QSize(32, 32));
    }
    if (mGridWidget) mGridWidget->updateInterfaceForCurrentVersion();
    mUpdating = false;
    log(LogLevel::Info, "Done updating renderoptions\n");
}

void RenderOptions::updateGlowImage() {
    ScopedBlock block("updateGlowImage");
    Loggin::instance()(LogLevel::Info, "updating glow\n");
    QLabel* preview = glowUi->mGlowPreview;
    const int w = preview->width();
    const int h = preview->height();
    DocData& doc = ZonelApp::instance().docData();
    // Scaled from the smallest of the pattern's texture levels at least twice the preview's size:
    // a large pattern is not read whole on the GUI thread, and it looks as smooth.
    const unsigned char* source = doc.mGlowPatternBuffer;
    int sourceWidth = doc.mGlowPatternWidth, sourceHeight = doc.mGlowPatternHeight;
    const bool large = sourceWidth / 2 >= 2 * w && sourceHeight / 2 >= 2 * h;
    if (const auto levels = large ? PreparedPictures::levelsOf(doc, PreparedPictures::Picture::Glow) : nullptr)
        for (const Util::MipLevels::Level& level : levels->levels) {
            if (level.width < 2 * w || level.height < 2 * h) break;
            source = level.pixels.get();
            sourceWidth = level.width;
            sourceHeight = level.height;
        }
    unsigned char* copy =
        Util::scaleBuffer(const_cast<unsigned char*>(source), sourceWidth, sourceHeight, w, h, false, true);
    if (!copy) return;  // no pattern to show: the preview keeps what it shows
    Util::setWidgetBG(preview, copy, w, h);
    delete[] copy;
}

void RenderOptions::fileWasLoaded() {
    updateGlowImage();
    if (mTextureTab) mTextureTab->updateTextures();
    const int current = ZonelApp::instance().mCurrentDrawer;
    if (current != -1) setDrawer(current);
    QTimer::singleShot(250, this, &RenderOptions::redrawEverything);
}

void RenderOptions::changeValue(int value) {
    ScopedBlock block("changeValue");
    QObject* from = sender();
    if (from == glowUi->mTemplatesBox) {
        RQGridComboBox* presets = glowUi->mTemplatesBox;
        const int picked = presets->getGridSelection();
        {
            // Back to the caption without a second round through here, which would load the
            // same preset again.
            const QSignalBlocker quiet(presets);
            presets->setCurrentIndex(0);
        }
        if (picked < 0) return;
        if (picked == 0) {
            // The first preset stands for the built-in pattern; its file is only its icon.
            restoreGlow();
            return;
        }
        const QString name = presets->itemText(picked + 1);
        if (name.isEmpty()) return;
        ZonelApp::instance().loadGlowPattern(kGlowFolder + name.toStdString() + ".png");
        Util::redrawMainViewport(true, false);
        updateGlowImage();
    } else if (from == mModeBox) {
        if (mUpdating) return;
        setDrawer(mModeBox->currentIndex());
        // Not for a window still hidden (a document loaded at the start): activated then, it
        // would take the keyboard as it shows.
        if (!mKeyOnModeBox)
            if (MainWindow* window = MainWindow::getMW(); window && window->isVisible()) window->activateWindow();
    } else if (from == glowUi->mHQGlowBox && !mUpdating) {
        Prefs& prefs = Prefs::instance();
        prefs.hqGlow = glowUi->mHQGlowBox->isChecked();
        prefs.setCallback();
    }
    if (mUpdating) return;
    applyGlowControls(from, value);
}

void RenderOptions::applyGlowControls(QObject* from, int value) {
    mUpdating = true;
    ZonelApp& core = ZonelApp::instance();
    DocData& doc = core.docData();
    // HDR follows a click on its own box only; the other controls leave it as it draws. The box
    // then shows what the core took (off where the GL has no float textures).
    if (from == glowUi->mHDRBox) {
        core.setUseHDR(glowUi->mHDRBox->isChecked());
        glowUi->mHDRBox->setChecked(core.mUseHDR);
    }
    // Only the amount's own controls write the amount: the others leave the document's value
    // as it is, also where the box shows it rounded.
    if (from == glowUi->mGlowAmountSpinner) {
        glowUi->mGlowAmountSlider->setValue(value);
        core.setGlow(glowAmountFromSlider(glowUi->mGlowAmountSpinner->value()));
    } else if (from == glowUi->mGlowAmountSlider) {
        glowUi->mGlowAmountSpinner->setValue(glowUi->mGlowAmountSlider->value());
        core.setGlow(glowAmountFromSlider(glowUi->mGlowAmountSlider->value()));
    } else if (from == glowUi->mGlowRadiusSlider) {
        doc.glowRadius = glowRadiusFromSlider(glowUi->mGlowRadiusSlider->value());
        glowUi->mGlowRadiusSpinner->setValue(doc.glowRadius);
    }
    doc.glowDisabled = !glowUi->mGlowEnabledBox->isChecked();
    doc.glowInvert = glowUi->mInvertGlowBox->isChecked();
    Util::redrawMainViewport(true, false);
    mUpdating = false;
    enableGlowables();
    repaint();
}

void RenderOptions::changeValue(double) {
    ScopedBlock block("changeValue");
    if (mUpdating) return;
    mUpdating = true;
    DocData& doc = ZonelApp::instance().docData();
    doc.glowRadius = static_cast<float>(glowUi->mGlowRadiusSpinner->value());
    glowUi->mGlowRadiusSlider->setValue(glowRadiusForSlider(doc.glowRadius));
    Util::redrawMainViewport(true, false);
    mUpdating = false;
    enableGlowables();
}

void RenderOptions::enableGlowables() {
    glowUi->mGlowables->setEnabled(!ZonelApp::instance().docData().glowDisabled);
}

void RenderOptions::restoreGlow() {
    ZonelApp& core = ZonelApp::instance();
    core.buildGlowTexture();
    // The upload needs the canvas's context; without a canvas the pattern goes up with the
    // next frame, which finds it marked changed.
    MainWindow* window = MainWindow::getMW();
    GLWidget* canvas = window ? window->getGLWidget() : nullptr;
    if (canvas && canvas->isValid()) {
        canvas->makeCurrent();
        core.setGLContext(ZonelApp::ContextMain);
        canvas->doneCurrent();
    }
    Util::redrawMainViewport(true, false);
    updateGlowImage();
}

void RenderOptions::loadCustomGlow() {
    ScopedBlock block("loadCustomGlow");
    ZonelApp& core = ZonelApp::instance();
    const std::string path = Util::runFileDialog(mGlowPage, Util::FileDialogKind::Open, "Open Document",
                                                 core.mZNLDirectory, Util::imageFiles());
    if (!path.empty()) {
        Loggin::instance()(LogLevel::Info, "Opened glow image %s\n", path.c_str());
        PreparedPictures::giveGlowPattern(core, path);
        Util::redrawMainViewport(true, false);
        updateGlowImage();
    }
    if (MainWindow* window = MainWindow::getMW()) {
        window->focusOnZonels();
        window->activateWindow();
    }
}

void RenderOptions::redrawEverything() {
    if (ZonelDrawer* drawer = ZonelApp::instance().getCurrentDrawer())
        if (DrawerUIBase* view = drawer->getUI()) view->drawGL();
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

bool RenderOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mModeBox) {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress)
            mKeyOnModeBox = true;
        else if (type == QEvent::KeyRelease || type == QEvent::FocusOut || type == QEvent::MouseButtonPress ||
                 type == QEvent::Wheel)
            mKeyOnModeBox = false;
    }
    return PNLItem::eventFilter(watched, event);
}

void RenderOptions::leaveEvent(QEvent*) {
    std::printf("leave render options!\n");
    std::fflush(stdout);
    if (MainWindow* window = MainWindow::getMW()) window->focusOnZonels();
}

bool RenderOptions::isOnShow(const QWidget* page) {
    if (!page) return false;
    MainWindow* window = MainWindow::getMW();
    if (window && window->mFloater) return static_cast<const QWidget*>(window->mFloater->mCurrentPage) == page;
    return page->isVisible();
}

bool RenderOptions::takesDroppedFiles() const {
    MainWindow* window = MainWindow::getMW();
    return !window || !isOnShow(window->mRGBPicker);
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
    if (!takesDroppedFiles()) {
        // The drag source learns that nothing was taken.
        log(LogLevel::Info | LogLevel::Echo, "can't send a file to the RGB picker\n");
        event->ignore();
        return;
    }
    const std::string path = ROWindow::acceptLocalFileDrop(event);
    if (path.empty() || !Util::usableFileOrAlert(path)) return;
    ZonelApp& core = ZonelApp::instance();
    if (isOnShow(mGlowPage)) {
        ROWindow::takeDroppedPicture("glow pattern", path, [page = QPointer<RenderOptions>(this), path] {
            PreparedPictures::giveGlowPattern(ZonelApp::instance(), path);
            if (page) page->updateGlowImage();
        });
    } else if (isOnShow(mTextureTab) && !DocumentNames::isShapeFile(path)) {
        // A file dropped on the Texture page is meant as a texture, never as a custom shape. It
        // lands here when the palette did not take it: texturing is off (the palette is
        // disabled), or it fell beside the palette.
        ROWindow::takeDroppedPicture("texture beside the palette", path,
                                     [page = QPointer<TextureTab>(mTextureTab), path] {
                                         if (page) page->droppedBesidePalette(path);
                                     });
    } else if (!DocumentNames::isShapeFile(path)) {
        // Only a shape goes to the Custom mode: anything else changes neither the mode nor the
        // document.
        log(LogLevel::Info | LogLevel::Echo, "not a shape file: %s\n", path.c_str());
        Util::showAlert(path + " is not a shape file.  Drop a Zonels shape (.zsp) or an SVG file here to load it "
                               "into the Custom mode.");
    } else {
        std::printf("send dropped file to drawer\n");
        std::fflush(stdout);
        core.loadCustomShape(path);
    }
    Util::redrawMainViewport(true, false);
}
