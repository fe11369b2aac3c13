// The tool-option pages and cursors, the shared colour dialog and the colour swatches, the
// controls of the pages, the tool buttons, the scroll bars, the View options and the About toggle.
#include "mainwindow/MainWindow.h"

#include "ui_BrushToolWidget.h"
#include "ui_ColorDropToolWidget.h"
#include "ui_FillToolWidget.h"
#include "ui_GridToolWidget.h"
#include "ui_MainWindow.h"
#include "ui_ZoomToolWidget.h"

#include "core/ZonelApp.h"
#include "drawers/DrawerHost.h"
#include "drawers/RenderData.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilWidgets.h"
#include "mainwindow/AwesomeScreen.h"
#include "mainwindow/GLWidget.h"
#include "panels/ProTipsWindow.h"
#include "panels/RGBPicker.h"
#include "panels/RQColorDialog.h"
#include "panels/RenderOptions.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// Tool numbers run from 0 to 20 and index mToolPages and mCursors directly. A new tool mode needs
// this count raised, or toolChanged ignores it and no page is made for it.
constexpr int kToolCount = 21;

// The value as an int when it is finite; out-of-range values are clamped to [lo, hi].
bool toInt(double value, int lo, int hi, int& out) {
    // NaN and infinity are refused and out keeps its old value. The clamp comes before the cast
    // because converting a double outside int's range is undefined. The cast drops the fraction,
    // so with limits 0 and 100, 250.0 gives 100 and 49.9 gives 49; callers that want the nearest
    // number round first.
    if (!std::isfinite(value)) return false;
    out = static_cast<int>(std::clamp(value, double(lo), double(hi)));
    return true;
}

// An image cursor with its hot spot (the centre when x is negative); the arrow when the file
// does not load. Missing files are not reported.
QCursor imageCursor(const char* path, int x = -1, int y = -1) {
    if (!QFile::exists(path)) return QCursor(Qt::ArrowCursor);
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return QCursor(Qt::ArrowCursor);
    const QPixmap pixmap = QPixmap::fromImage(image);
    // Only x is tested, so a caller that gives a hot spot must give both numbers. With the
    // defaults a 32 by 32 picture gets its hot spot at 16, 16.
    if (x < 0) {
        x = pixmap.width() / 2;
        y = pixmap.height() / 2;
    }
    return QCursor(pixmap, x, y);
}

// Writes the packed colour lowest byte first, whatever the machine's byte order: 0x80402010
// becomes 0x10, 0x20, 0x40, 0x80.
void packColor(unsigned char out[4], const QMath::Vec4& color) {
    const unsigned packed = color.toUInt();
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((packed >> (8 * i)) & 0xffu);
}

}  // namespace

// ---- Pages and cursors ----------------------------------------------------------------------------

void MainWindow::setupToolOptionsWindow() {
    ScopedBlock block("setupToolOptionsWindow");
    ZonelApp& core = ZonelApp::instance();
    // Each tool first gets an empty page of its own, so that any index can be filled or shared
    // below. None is hidden here; toolChanged does that when it picks the page to show.
    for (int tool = 0; tool < kToolCount; ++tool) {
        mToolPages[tool] = new QWidget(ui->mTopArea);
        ui->mToolSpot->addWidget(mToolPages[tool]);
    }
    // A tool that shares another tool's page: its own empty page goes.
    auto share = [this](int tool, int owner) {
        // Afterwards both indices hold the same widget. Call this once per tool and never with
        // tool equal to owner: a second call would delete the shared page and leave the owner's
        // entry dangling.
        delete mToolPages[tool];
        mToolPages[tool] = mToolPages[owner];
    };
    const auto spinChanged = QOverload<int>::of(&QSpinBox::valueChanged);

    mFillToolUi = new Ui_FillToolWidget();
    mFillToolUi->setupUi(mToolPages[ZonelApp::Fill]);
    // Slider and number box go to the same slot, which copies the value to the other one. The
    // opacity pairs on these pages work the same way through alphaValueChanged.
    connect(mFillToolUi->mTolerance, &QSlider::valueChanged, this, &MainWindow::fillTolChanged);
    connect(mFillToolUi->mTolBox, spinChanged, this, &MainWindow::fillTolChanged);
    connect(mFillToolUi->mContiguousBox, &QCheckBox::stateChanged, this, &MainWindow::hitCheckBox);
    connect(mFillToolUi->mAlphaSlider, &QSlider::valueChanged, this, &MainWindow::alphaValueChanged);
    connect(mFillToolUi->mAlphaBox, spinChanged, this, &MainWindow::alphaValueChanged);
    share(ZonelApp::MagicWand, ZonelApp::Fill);

    mBrushToolUi = new Ui_BrushToolWidget();
    mBrushToolUi->setupUi(mToolPages[ZonelApp::Paint]);
    // The pressure choice and its label stay hidden until weHaveATablet shows them.
    mBrushToolUi->label->hide();
    mBrushToolUi->mPressureBox->hide();
    // Set before hitCheckBox is connected. That slot copies the state of the controls into the
    // core, so an early signal would overwrite mContiguousFill with whatever the new form happens
    // to show. The clamp keeps a stored mode outside 0 to 4 from selecting no entry.
    mBrushToolUi->mPressureBox->setCurrentIndex(std::clamp(core.mPenPressureMode, 0, 4));
    connect(mBrushToolUi->mBrushSizeSlider, &QSlider::valueChanged, this, &MainWindow::brushSizeChanged);
    connect(mBrushToolUi->mAlphaSlider, &QSlider::valueChanged, this, &MainWindow::alphaValueChanged);
    connect(mBrushToolUi->mAlphaBox, spinChanged, this, &MainWindow::alphaValueChanged);
    connect(mBrushToolUi->mPressureBox, &QComboBox::currentIndexChanged, this, &MainWindow::hitCheckBox);
    connect(mBrushToolUi->mBlendBox, &QRadioButton::clicked, this, &MainWindow::menuItem);
    connect(mBrushToolUi->mReplaceBox, &QRadioButton::clicked, this, &MainWindow::menuItem);
    share(ZonelApp::Erase, ZonelApp::Paint);
    share(ZonelApp::Line, ZonelApp::Paint);
    share(ZonelApp::Select, ZonelApp::Paint);

    mGridToolUi = new Ui_GridToolWidget();

    mColorDropToolUi = new Ui_ColorDropToolWidget();
    mColorDropToolUi->setupUi(mToolPages[ZonelApp::ColorDrop]);
    connect(mColorDropToolUi->mWYSIWYGBox, &QCheckBox::stateChanged, this, &MainWindow::hitCheckBox);
    connect(mColorDropToolUi->mSampleTextureBox, &QCheckBox::stateChanged, this, &MainWindow::hitCheckBox);
    connect(mColorDropToolUi->mSampleColorBox, &QCheckBox::stateChanged, this, &MainWindow::hitCheckBox);

    mGridToolUi->setupUi(mToolPages[ZonelApp::GridPaint]);
    for (QRadioButton* radio : {mGridToolUi->mOutsideBox, mGridToolUi->mOutsideBox_2, mGridToolUi->mNormalButton,
                                mGridToolUi->mColorButton, mGridToolUi->mEraseButton})
        connect(radio, &QRadioButton::clicked, this, &MainWindow::menuItem);
    connect(mGridToolUi->mLineWidthSpinner, spinChanged, this, &MainWindow::toolSliderChanged);
    connect(mGridToolUi->mAlphaSlider, &QSlider::valueChanged, this, &MainWindow::alphaValueChanged);
    connect(mGridToolUi->mAlphaBox, spinChanged, this, &MainWindow::alphaValueChanged);
    connect(mGridToolUi->mLineWidthSlider, &QSlider::valueChanged, this, &MainWindow::toolSliderChanged);
    share(ZonelApp::GridPaintInverse, ZonelApp::GridPaint);

    // Sharing before the form is set up works because only the page pointer is copied; the
    // controls added to the ZoomIn page below appear for both zoom tools.
    share(ZonelApp::ZoomOut, ZonelApp::ZoomIn);
    mZoomToolUi = new Ui_ZoomToolWidget();
    mZoomToolUi->setupUi(mToolPages[ZonelApp::ZoomIn]);
    connect(mZoomToolUi->mInBox, &QRadioButton::clicked, this, &MainWindow::menuItem);
    connect(mZoomToolUi->mOutBox, &QRadioButton::clicked, this, &MainWindow::menuItem);
}

void MainWindow::setupCursors() {
    ScopedBlock block("setupCursors");
    const QCursor cross(Qt::CrossCursor);
    for (int tool : {ZonelApp::Paint, ZonelApp::Line, ZonelApp::Select, ZonelApp::GridPaint, ZonelApp::MarqueSelect,
                     ZonelApp::GridPaintInverse, ZonelApp::InvertColor})
        mCursors[tool] = cross;
    // These paths are relative to the working directory. Started from elsewhere, the program falls
    // back to the arrow for each picture it cannot find.
    mCursors[ZonelApp::Fill] = imageCursor("./resources/ui/fill.png");
    // The hot spot is given here, 2 pixels from the left and 20 down, because this tool does not
    // act at the centre of its picture.
    mCursors[ZonelApp::ColorDrop] = imageCursor("./resources/ui/colorDrop.png", 2, 20);
    mCursors[ZonelApp::Pan] = imageCursor("./resources/ui/pan.png");
    mCursors[ZonelApp::Erase] = imageCursor("./resources/ui/erase.png");
    mCursors[ZonelApp::Deselect] = mCursors[ZonelApp::MarqueDeselect] = imageCursor("./resources/ui/deselect.png");
    mCursors[ZonelApp::SelectAdd] = mCursors[ZonelApp::MarqueSelectAdd] = imageCursor("./resources/ui/plusSelect.png");
    mCursors[ZonelApp::MagicWand] = imageCursor("./resources/ui/wand.png");
    mCursors[ZonelApp::MagicWandAdd] = imageCursor("./resources/ui/wand_plus.png");
    mCursors[ZonelApp::MagicWandDeselect] = imageCursor("./resources/ui/wand_minus.png");
    mCursors[ZonelApp::ZoomIn] = imageCursor("./resources/ui/zoomIn.png");
    mCursors[ZonelApp::ZoomOut] = imageCursor("./resources/ui/zoomOut.png");
    mCursors[ZonelApp::Drag] = imageCursor("./resources/ui/move.png");
}

void MainWindow::weHaveATablet() {
    // Has an effect only after setupToolOptionsWindow has built the brush page; an earlier call is
    // dropped, not remembered.
    if (!mBrushToolUi) return;
    mBrushToolUi->label->show();
    mBrushToolUi->mPressureBox->show();
}

// ---- The shared colour dialog ---------------------------------------------------------------------

void MainWindow::showColorPicker() {
    ScopedBlock block("showColorPicker");
    Loggin& log = Loggin::instance();
    const bool avoidNative = !Prefs::instance().useNativeColorPicker;
    if (!mColorDialog) {
        log(LogLevel::Info, "Creating color dialog\n");
        mColorDialog = new RQColorDialog(this);
        mColorDialog->hide();
        mColorDialog->setOption(QColorDialog::ShowAlphaChannel, true);
        mColorDialog->setOption(QColorDialog::DontUseNativeDialog, avoidNative);
        // Both signals lead to the same slot: the first follows the user's moves in the dialog,
        // the second delivers the colour confirmed with OK.
        connect(mColorDialog, &QColorDialog::currentColorChanged, this, &MainWindow::colorChanged);
        connect(mColorDialog, &QColorDialog::colorSelected, this, &MainWindow::colorChanged);
        connect(mColorDialog, &QColorDialog::rejected, this, &MainWindow::colorRejected);
        // What the dialog shows is kept by its OK, and goes back otherwise (after every receiver
        // of its colour-selected or rejected signal).
        connect(mColorDialog, &QDialog::finished, this,
                [](int result) { ZonelApp::instance().finishPreview(result == QDialog::Accepted); });
        DrawerHost::setShowUnconfirmedHandler([](void* field, std::size_t size, const std::function<void()>& show) {
            ZonelApp::instance().showUnconfirmed(field, size, show);
        });
        DrawerHost::setColorDialog(mColorDialog);
        // The first call only builds the dialog and leaves it hidden; later calls go on to show
        // it.
        return;
    }
    // Opened for another target: what the dialog showed before stays as it is.
    ZonelApp::instance().confirmShown();
    log(LogLevel::Info, "showcolor picker()?!?!  Presently it's %i\n", mColorDialog->isVisible() ? 1 : 0);
    if (mColorDialog->isVisible() && mColorDialog->testOption(QColorDialog::DontUseNativeDialog) == avoidNative) {
        // Shown already: it comes to the front where it is.
        mColorDialog->raise();
        mColorDialog->activateWindow();
        return;
    }
    // Reached when the dialog is hidden or the native-dialog preference has changed. That option
    // takes effect when the dialog is shown, so a visible one has to be hidden before the switch
    // and shown again.
    mColorDialog->hide();
    mColorDialog->setOption(QColorDialog::DontUseNativeDialog, avoidNative);
    mColorDialog->show();
}

void MainWindow::colorChanged(const QColor& chosen) {
    ScopedBlock block("colorChanged");
    // The dialog is shared, so its signals also arrive here while another object is choosing a
    // colour. Without this test such a choice would be written to the grid, the canvas or a
    // swatch.
    if (DrawerHost::colorTarget() != this) return;
    ZonelApp& core = ZonelApp::instance();
    QColor c = chosen;
    // An invalid colour stands for no choice, so the colour saved when the edit began is applied
    // again.
    if (!c.isValid()) {
        c = mSavedColor;
        Loggin::instance()(LogLevel::Info, "going back to olllld color\n");
    }
    if (mEditingGridColor) {
        // A colour that arrives while the dialog is hidden ends the grid edit. It is still written
        // below, but the next one takes the last branch, where the null mActiveColorButton set by
        // changeGridColor selects no swatch.
        if (!mColorDialog || !mColorDialog->isVisible()) mEditingGridColor = false;
        unsigned char* grid = core.docData().gridColor;
        // The write goes through showUnconfirmed so that the bytes can be put back if the dialog
        // is not accepted. The size is taken from the document's field, since sizeof grid would
        // measure the pointer.
        DrawerHost::showUnconfirmed(grid, sizeof core.docData().gridColor, [&] {
            packColor(grid, QMath::Vec4(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())));
        });
        core.mNeedsRedraw = true;
        if (mRenderOptions) mRenderOptions->updateGUI();
        Util::redrawMainViewport(true, false);
    } else if (mEditingCanvasColor) {
        unsigned char* canvas = core.docData().canvasColor;
        DrawerHost::showUnconfirmed(canvas, sizeof core.docData().canvasColor, [&] {
            // Alpha is fixed at 1, so the canvas stays opaque whatever alpha the dialog reports.
            packColor(canvas, QMath::Vec4(float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f));
        });
        core.mNeedsRedraw = true;
        if (mRenderOptions) mRenderOptions->updateGUI();
        Util::redrawMainViewport(true, false);
    } else {
        const QMath::Vec3 rgb(float(c.redF()), float(c.greenF()), float(c.blueF()));
        // Null when neither swatch opened the dialog; then no colour is stored and only the
        // previews are refreshed.
        QMath::Vec3* swatch = mActiveColorButton == ui->mColorButton     ? &core.mForegroundColor
                              : mActiveColorButton == ui->mBGColorButton ? &core.mBackgroundColor
                                                                         : nullptr;
        // The swatch colours are previewed as preferences rather than as part of the document,
        // hence the extra argument. Only red, green and blue are kept.
        if (swatch)
            core.showUnconfirmed(swatch, sizeof *swatch, [&] { *swatch = rgb; }, ZonelApp::PreviewOf::Preferences);
        updateColorPreviews();
    }
}

void MainWindow::updateColorPreviews() {
    ScopedBlock block("updateColorPreviews");
    ZonelApp& core = ZonelApp::instance();
    const QMath::Vec3 fg = core.mForegroundColor;
    const QMath::Vec3 bg = core.mBackgroundColor;
    Util::setWidgetBG(ui->mColorButton, QMath::Vec4(fg.x, fg.y, fg.z, 1.0f));
    Util::setWidgetBG(ui->mBGColorButton, QMath::Vec4(bg.x, bg.y, bg.z, 1.0f));
    if (mRGBPicker) {
        // Clamps before scaling, so 1.2 gives 255 and a negative value gives 0. The fraction is
        // dropped: 0.5 becomes 127.
        auto channel = [](float v) { return std::clamp(static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f), 0, 255); };
        mRGBPicker->setColor(QColor(channel(fg.x), channel(fg.y), channel(fg.z), 255));
    }
}

void MainWindow::colorBox(QToolButton* swatch) {
    ScopedBlock block("colorBox");
    ZonelApp& core = ZonelApp::instance();
    // Both flags must be cleared, because colorChanged tests them before it looks at the active
    // button; one left over from an earlier edit would send the swatch's colour to the grid or
    // canvas.
    mEditingGridColor = mEditingCanvasColor = false;
    const QMath::Vec3 c = swatch == ui->mBGColorButton ? core.mBackgroundColor : core.mForegroundColor;
    mSavedColor = QColor::fromRgbF(std::clamp(c.x, 0.0f, 1.0f), std::clamp(c.y, 0.0f, 1.0f),
                                   std::clamp(c.z, 0.0f, 1.0f), 1.0f);
    mActiveColorButton = swatch;
    DrawerHost::setColorTarget(this);
    showColorPicker();
    // Comes after showColorPicker for two reasons: the first call creates the dialog, and later
    // calls confirm what was shown for the previous target before a new colour arrives. Setting
    // the colour can signal colorChanged at once, so the target and the button are already in
    // place.
    mColorDialog->setCurrentColor(mSavedColor);
    Loggin::instance()(LogLevel::Info, "clicked color box\n");
    reloadGUIValues(true);
    repaintGL(false);
}

void MainWindow::clickColorBoxForeground() { colorBox(ui->mColorButton); }
void MainWindow::clickColorBoxBackground() { colorBox(ui->mBGColorButton); }

void MainWindow::changeGridColor() {
    const QMath::Vec4 grid = ZonelApp::instance().getGridColor();
    mSavedColor = QColor::fromRgbF(grid.r, grid.g, grid.b, grid.a);
    DrawerHost::setColorTarget(this);
    mEditingGridColor = true;
    // One target at a time: a canvas-colour edit ends here.
    mEditingCanvasColor = false;
    // With no active button, a colour that arrives after the grid edit has ended cannot change a
    // swatch.
    mActiveColorButton = nullptr;
    showColorPicker();
    // Grid colours keep their alpha. The channel is switched on again here because
    // changeCanvasColor switches it off on the same dialog.
    mColorDialog->setOption(QColorDialog::ShowAlphaChannel, true);
    mColorDialog->setCurrentColor(mSavedColor);
}

void MainWindow::changeCanvasColor() {
    const QMath::Vec4 canvas = ZonelApp::instance().getCanvasColor();
    mSavedColor = QColor::fromRgbF(canvas.r, canvas.g, canvas.b, canvas.a);
    DrawerHost::setColorTarget(this);
    mEditingCanvasColor = true;
    mEditingGridColor = false;
    mActiveColorButton = nullptr;
    mColorDialog->setCurrentColor(mSavedColor);
    showColorPicker();
    // The canvas colour is stored opaque, so the dialog does not offer an alpha that would be
    // ignored.
    mColorDialog->setOption(QColorDialog::ShowAlphaChannel, false);
}

// ---- Tools ----------------------------------------------------------------------------------------

std::vector<MainWindow::ToolButton> MainWindow::toolButtons() const {
    // The table links each button to one tool and is read in both directions, by toolOfButton and
    // checkToolButton. Tools without a button, such as MagicWandAdd, are left out, and the ZoomIn
    // entry stands for ZoomOut as well.
    return {
        {ui->mPaintButton, ZonelApp::Paint},
        {ui->mLineButton, ZonelApp::Line},
        {ui->mFillButton, ZonelApp::Fill},
        {ui->mEraseButton, ZonelApp::Erase},
        {ui->mSelectButton, ZonelApp::Select},
        {ui->mGridPaintButton, ZonelApp::GridPaint},
        {ui->mMagicWandButton, ZonelApp::MagicWand},
        {ui->mPanButton, ZonelApp::Pan},
        {ui->mZoomButton, ZonelApp::ZoomIn},
        {ui->mColorDropButton, ZonelApp::ColorDrop},
        {ui->mRectSelectButton, ZonelApp::MarqueSelect},
    };
}

int MainWindow::toolOfButton(const QObject* widget) const {
    for (const ToolButton& entry : toolButtons())
        if (entry.button == widget) return entry.tool;
    // Tools count from 0, so -1 cannot be mistaken for one.
    return -1;
}

void MainWindow::changeTool() {
    ZonelApp& core = ZonelApp::instance();
    for (const ToolButton& entry : toolButtons()) {
        if (!entry.button->isChecked()) continue;
        // The zoom button zooms the way its page says.
        if (entry.tool == ZonelApp::ZoomIn && !(mZoomToolUi && mZoomToolUi->mInBox->isChecked()))
            core.setTool(ZonelApp::ZoomOut);
        else
            core.setTool(static_cast<ZonelApp::ClickMode>(entry.tool));
    }
    // A click that unchecks its own button leaves the loop nothing to set for it, so the tool
    // stays as it was; checking the button again keeps the tool bar in step. A sender that is not
    // a tool button is ignored.
    if (auto* button = qobject_cast<QToolButton*>(sender())) button->setChecked(true);
}

void MainWindow::toolChanged(int tool, bool temporary) {
    ScopedBlock block("toolChanged");
    // The page is still null if this runs before setupToolOptionsWindow.
    if (tool < 0 || tool >= kToolCount || !mToolPages[tool]) return;
    ZonelApp& core = ZonelApp::instance();
    QWidget* page = mToolPages[tool];
    // Pages are compared by pointer, not by index, because tools share them. Going from Paint to
    // Erase, the Paint entry holds the very page that is wanted and must not be hidden.
    for (int i = 0; i < kToolCount; ++i)
        if (mToolPages[i] && mToolPages[i] != page) mToolPages[i]->hide();
    page->show();

    // A temporary tool leaves the opacity controls as they were for the tool it interrupts.
    if (!temporary) {
        const bool opacity = !core.usingNoAlphaTool();
        if (mFillToolUi) {
            mFillToolUi->label_7->setVisible(opacity);
            mFillToolUi->mAlphaSlider->setVisible(opacity);
            mFillToolUi->mAlphaBox->setVisible(opacity);
        }
        if (mBrushToolUi) {
            mBrushToolUi->label_7->setVisible(opacity);
            mBrushToolUi->mAlphaSlider->setVisible(opacity);
            mBrushToolUi->mAlphaBox->setVisible(opacity);
            mBrushToolUi->mBlendModeBox->setVisible(opacity && core.docData().halftone);
        }
    }
    reloadGUIValues(false);
    // The eraser keeps its own opacity, so the sliders are reloaded when the tool changes between
    // it and the painting tools.
    updateAlphaSliders(core.mTool == ZonelApp::Erase ? core.mEraseOpacity : core.mPaintOpacity);
    // The cursor follows the tool in effect, while the checked button follows mBaseTool. During a
    // temporary tool the two may differ on purpose.
    if (GLWidget* canvas = getGLWidget()) canvas->setCursor(mCursors[tool]);
    checkToolButton(core.mBaseTool);
}

// The checked tool button is the tool the user chose, however it was chosen (a button, its key,
// the Zoom page's radios, start-up).
void MainWindow::checkToolButton(int tool) {
    // Both zoom directions belong to one button, listed under ZoomIn. A tool that has no button
    // matches nothing and leaves the checked one alone.
    if (tool == ZonelApp::ZoomOut) tool = ZonelApp::ZoomIn;
    for (const ToolButton& entry : toolButtons())
        if (entry.tool == tool && !entry.button->isChecked()) entry.button->setChecked(true);
}

// ---- Page controls --------------------------------------------------------------------------------

void MainWindow::alphaValueChanged(int value) {
    ZonelApp& core = ZonelApp::instance();
    const float opacity = float(value) / 100.0f;
    // Moving a slider to 35 sets its number box and the other pages' controls to 35, and their
    // signals call this method again. Those calls find the controls already equal and end, having
    // stored the same 0.35.
    updateAlphaSliders(opacity);
    if (core.mTool == ZonelApp::Erase)
        core.mEraseOpacity = opacity;
    else
        core.mPaintOpacity = opacity;
}

void MainWindow::updateAlphaSliders(float opacity) {
    int percent = 0;
    // Rounded: an opacity read back from its byte (50 % is stored as 128 / 255) shows what was set.
    if (!toInt(std::round(double(opacity) * 100.0), 0, 100, percent)) return;
    auto set = [percent](auto* control) {
        if (control && control->value() != percent) control->setValue(percent);
    };
    if (mBrushToolUi) {
        set(mBrushToolUi->mAlphaSlider);
        set(mBrushToolUi->mAlphaBox);
    }
    if (mFillToolUi) {
        set(mFillToolUi->mAlphaSlider);
        set(mFillToolUi->mAlphaBox);
    }
    // The slider is tested as well because setupToolOptionsWindow creates the form object some
    // steps before setupUi fills in its controls.
    if (mGridToolUi && mGridToolUi->mAlphaSlider) {
        set(mGridToolUi->mAlphaSlider);
        set(mGridToolUi->mAlphaBox);
    }
}

void MainWindow::brushSizeChanged(int value) {
    ZonelApp& core = ZonelApp::instance();
    // Brush and eraser share one slider but keep separate sizes, so the tool in effect decides
    // which is stored.
    if (core.mTool == ZonelApp::Erase)
        core.mEraseSize = value;
    else
        core.mBrushSize = value;
}

void MainWindow::fillTolChanged(int value) {
    // While the controls are being filled from the program's state, their signals must not write
    // back into it.
    if (mUpdatingGUI || !mFillToolUi) return;
    if (mFillToolUi->mTolBox->value() != value) mFillToolUi->mTolBox->setValue(value);
    if (mFillToolUi->mTolerance->value() != value) mFillToolUi->mTolerance->setValue(value);
    // The controls count in hundredths, so 25 is stored as 0.25. Setting the partner control above
    // calls this method again with the same value, which changes nothing more.
    ZonelApp::instance().mFillTolerance = float(value) / 100.0f;
}

void MainWindow::hitCheckBox(int state) {
    ScopedBlock block("hitCheckBox");
    ZonelApp& core = ZonelApp::instance();
    // The settings are all read afresh rather than only the sender's, so one slot can serve
    // several boxes and the pressure list.
    if (mFillToolUi) core.mContiguousFill = mFillToolUi->mContiguousBox->isChecked();
    if (mBrushToolUi) core.mPenPressureMode = mBrushToolUi->mPressureBox->currentIndex();
    if (mColorDropToolUi) {
        core.mColorDropVisible = mColorDropToolUi->mWYSIWYGBox->isChecked();
        core.mColorDropSampleTexture = mColorDropToolUi->mSampleTextureBox->isChecked();
        core.mColorDropSampleColor = mColorDropToolUi->mSampleColorBox->isChecked();
    }
    repaintGL(false);
    // For the pressure list, state is really its index, and index 0 equals Qt::Unchecked. The
    // sender tests below keep that case from touching the colour-drop boxes.
    if (!mColorDropToolUi || state != Qt::Unchecked) return;
    const QObject* s = sender();
    // At least one of the two sample sources stays on. Turning off the colour box while texture is
    // off stores both as false for a moment; checking the texture box then calls this method
    // again, which stores texture as true.
    if (s == mColorDropToolUi->mSampleColorBox)
        mColorDropToolUi->mSampleTextureBox->setChecked(true);
    else if (s == mColorDropToolUi->mSampleTextureBox)
        mColorDropToolUi->mSampleColorBox->setChecked(true);
}

void MainWindow::toolSliderChanged(const int& value) {
    ScopedBlock block("toolSliderChanged");
    if (mUpdatingGUI) return;
    // Stops the setValue calls below from entering this method again with the partner control as
    // sender. A return added after this point would have to clear the flag, or later changes would
    // be ignored.
    mUpdatingGUI = true;
    ZonelApp& core = ZonelApp::instance();
    const QObject* s = sender();
    if (mGridToolUi && mGridToolUi->mLineWidthSlider) {
        // When a scroll bar is the sender, the width is read from the number box and so stays what
        // it was.
        const int width = s == mGridToolUi->mLineWidthSlider ? value : mGridToolUi->mLineWidthSpinner->value();
        if (mGridToolUi->mLineWidthSpinner->value() != width) mGridToolUi->mLineWidthSpinner->setValue(width);
        if (mGridToolUi->mLineWidthSlider->value() != width) mGridToolUi->mLineWidthSlider->setValue(width);
        // The width is read back from the slider, so the slider's own range applies too. The upper
        // limit of 127 is the largest value a signed char holds.
        core.mGridLineWidth = static_cast<signed char>(std::clamp(mGridToolUi->mLineWidthSlider->value(), 0, 127));
    }
    if (s == ui->mScrollbarX || s == ui->mScrollbarY) {
        const ZonelApp::ScrollBounds b = core.getScrollBounds();
        const DocData& data = core.docData();
        // A maximum of 0 means there is nothing to scroll and would divide by zero.
        if (s == ui->mScrollbarX && ui->mScrollbarX->maximum() > 0) {
            const float t = float(value) / float(ui->mScrollbarX->maximum());
            // The horizontal bar runs against the pan and the vertical one with it. With bounds 0
            // to 200 and a bar at 25 of 100, t is 0.25, so panX becomes 150 while panY would
            // become 50.
            core.setPan(b.minX + (b.maxX - b.minX) * (1.0f - t), data.panY);
        } else if (s == ui->mScrollbarY && ui->mScrollbarY->maximum() > 0) {
            const float t = float(value) / float(ui->mScrollbarY->maximum());
            core.setPan(data.panX, b.minY + (b.maxY - b.minY) * t);
        }
    }
    repaintGL(false);
    update();
    mUpdatingGUI = false;
}

// The reverse of the pan calculation in toolSliderChanged; the two must change together, or
// dragging a bar and redrawing it would disagree.
void MainWindow::updateScrollBars() {
    ZonelApp& core = ZonelApp::instance();
    const ZonelApp::ScrollBounds b = core.getScrollBounds();
    const RenderData rd = core.getCurrentRenderData();
    const DocData& data = core.docData();
    const double spanX = double(b.maxX) - double(b.minX);
    const double spanY = double(b.maxY) - double(b.minY);
    const double zoom = rd.zoom;
    // A view without extent or zoom, or a pan that is no number, leaves the bars alone.
    if (!(std::isfinite(spanX) && std::isfinite(spanY) && spanX > 0.0 && spanY > 0.0)) return;
    if (!(std::isfinite(zoom) && zoom > 0.0)) return;
    if (!std::isfinite(double(data.panX)) || !std::isfinite(double(data.panY))) return;

    QScrollBar* bx = ui->mScrollbarX;
    QScrollBar* by = ui->mScrollbarY;
    int pageX = 0, pageY = 0, valueX = 0, valueY = 0;
    constexpr int kLimit = 1 << 30;
    // The page step is the visible share of the scroll span, in bar units. A view 800 pixels wide
    // at zoom 2 shows 400 units; with a span of 1600 and a bar range of 1000 the step is 250. The
    // four numbers are worked out before either bar is touched, so one failure leaves both
    // unchanged.
    if (!toInt(double(rd.width) / zoom * (bx->maximum() - bx->minimum()) / spanX, 0, kLimit, pageX)) return;
    if (!toInt(std::fabs(double(by->maximum() - by->minimum()) * (double(rd.height) / zoom) / -spanY), 0, kLimit,
               pageY))
        return;
    // With bounds 0 to 200, a maximum of 100 and panX at 150, this gives 25, the position that
    // produces that pan.
    if (!toInt((1.0 - (double(data.panX) - b.minX) / spanX) * bx->maximum(), -kLimit, kLimit, valueX)) return;
    if (!toInt((double(data.panY) - b.minY) / spanY * by->maximum(), -kLimit, kLimit, valueY)) return;

    // The bars follow the view; their own change notifications would pan it to a rounded value.
    const QSignalBlocker blockX(bx);
    const QSignalBlocker blockY(by);
    // The blockers hold back signals only; the bars still redraw themselves. Values outside a
    // bar's range are limited by the bar.
    bx->setPageStep(pageX);
    by->setPageStep(pageY);
    if (bx->value() != valueX) bx->setValue(valueX);
    if (by->value() != valueY) by->setValue(valueY);
}

// ---- View options and the About screen -----------------------------------------------------------

void MainWindow::setViewOption() {
    if (mUpdatingGUI) return;
    ZonelApp& core = ZonelApp::instance();
    core.mShowBackground = ui->actionBackground->isChecked();
    // The document stores the opposite of the menu entry: a checked Grid means gridDisabled is
    // false.
    core.docData().gridDisabled = !ui->actionGrid->isChecked();
    core.mNeedsRedraw = true;
    // Bringing the grid button in line can signal back to this method, and the flag makes that
    // call return at once.
    mUpdatingGUI = true;
    ui->mGridButton->setChecked(ui->actionGrid->isChecked());
    mUpdatingGUI = false;
    // The Document page's "Show Grid" follows (the tool bar's grid button comes here too).
    if (mRenderOptions) mRenderOptions->updateGUI();
    repaintGL(false);
}

void MainWindow::awesomeClickDown() {
    // Runs on the press, before the click reaches showAwesomeScreen. A press while the screen is
    // open does not prime it, so if the screen closes in between, the click that follows does not
    // open it again.
    if (!mAwesomeScreen || !mAwesomeScreen->isVisible()) gAwesomePrimed = true;
}

void MainWindow::showAwesomeScreen() {
    // Only the tool bar button needs the primed flag; other senders open or close the screen
    // directly. The flag is used up here, so each click needs a press of its own.
    if (sender() == ui->mZonelButton && !gAwesomePrimed) return;
    gAwesomePrimed = false;
    Loggin::instance()(LogLevel::Info, "Awesome!\n");
    // The screen is created on first use and kept afterwards, so its picture is loaded once.
    if (!mAwesomeScreen) {
        mAwesomeScreen = new AwesomeScreen();
        mAwesomeScreen->setPixmap(QPixmap(QString::fromStdString(ZonelApp::getSplashImage())));
    }
    if (mAwesomeScreen->isVisible()) {
        mAwesomeScreen->hide();
        return;
    }
    mAwesomeScreen->show();
    // The screen takes the front and the keyboard, so that its keys close it and leaving the
    // program closes it.
    mAwesomeScreen->raise();
    mAwesomeScreen->activateWindow();
    mAwesomeScreen->setFocus();
    if (mTipsWindow) mTipsWindow->hide();
}
