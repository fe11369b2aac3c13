/*
 * Turns clicks, typed numbers and keys on the panel into changes of the drawer's shape, and shows
 * the drawer's values back on the controls. The two controlChanged overloads find the control
 * through sender(), store its value, have recalcLines rebuild the derived data and then redraw.
 * The updating flag separates the two directions: it is set while code fills the controls, so that
 * their signals are ignored. Without a CustomDrawer from setDrawer the control handlers return at
 * once. Preset names are listed first, and their icons follow when renderPendingPresetIcons runs
 * with a GL context current.
 */
#include "foundation/GLIncludes.h"

#include "modes/CustomDrawerWidget.h"

#include "drawers/DrawerCore.h"
#include "drawers/DrawerGLWidget.h"
#include "drawers/DrawerHost.h"
#include "drawers/VertexBatch.h"
#include "foundation/InputHold.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/TamFBO.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilPaths.h"
#include "modes/CustomDrawer.h"
#include "modes/CustomLayout.h"
#include "modes/PanelValues.h"

#include "ui_CustomDrawer.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The panel shows the column aspect as a multiple of this value, half the square root of three:
// 1.00 on the panel is stored as about 0.866.
constexpr double kHexWidth = 0.866025404;
constexpr int kIconSize = 128;

// Sets a slider without its signals: a value shown is never snapped or written back.
void showOnSlider(QSlider* slider, int value) {
    // The blocker lasts until the function returns, so no handler hears of the new value.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

}  // namespace

CustomDrawerWidget::CustomDrawerWidget() : ui(new Ui_CustomDrawer) {
    ui->setupUi(this);
    ui->mGLWidget->setPanel(this);

    // controlChanged is overloaded, so the casts are needed to pick one: whole-number controls go
    // to the int version, decimal boxes to the double version.
    const auto intChanged = static_cast<void (CustomDrawerWidget::*)(const int&)>(&CustomDrawerWidget::controlChanged);
    const auto doubleChanged =
        static_cast<void (CustomDrawerWidget::*)(const double&)>(&CustomDrawerWidget::controlChanged);
    connect(ui->mPointSpinner, &QSpinBox::valueChanged, this, intChanged);
    connect(ui->mColAngleSpinner, &QSpinBox::valueChanged, this, intChanged);
    connect(ui->mRowOffsetSlider, &QSlider::valueChanged, this, intChanged);
    // The two snapping sliders are followed through valueSnapped, not valueChanged as the row
    // offset slider is, so the handler runs on their snapped signal.
    connect(ui->mAspectSlider, &RQSnappingSlider::valueSnapped, this, intChanged);
    connect(ui->mVSpacingSlider, &RQSnappingSlider::valueSnapped, this, intChanged);
    for (QCheckBox* box : {ui->mColHFlipBox, ui->mColVFlipBox, ui->mRowHFlipBox, ui->mRowVFlipBox})
        connect(box, &QCheckBox::stateChanged, this, intChanged);
    connect(ui->mLoadBox, &QComboBox::currentIndexChanged, this, intChanged);
    for (QDoubleSpinBox* box : {ui->mXSpinner, ui->mYSpinner, ui->mAspectSpinner, ui->mRowOffsetSpinner,
                                ui->mVSpacingSpinner})
        connect(box, &QDoubleSpinBox::valueChanged, this, doubleChanged);
    for (QPushButton* button : {ui->mLoadButton, ui->mResetButton, ui->mSaveButton, ui->mPlusButton, ui->mMinusButton})
        connect(button, &QPushButton::clicked, this, &CustomDrawerWidget::buttonHit);

    // Slider positions are hundredths. An aspect of 100 stores 0.866, and 116 stores 1.16 * 0.866,
    // a column aspect of almost exactly 1.
    ui->mAspectSlider->mSnapValues << 100 << 116;
    ui->mVSpacingSlider->mSnapValues << 100;
    // Keeps the spinner from asking for more points than the mode allows.
    ui->mPointSpinner->setMaximum(CustomDrawer::kMaxPoints);
    glWidget = ui->mGLWidget;
    // Moves without a button reach the editor too: with Space held they pan the view.
    setMouseTracking(true);
    ui->mGLWidget->setMouseTracking(true);
    updateInterfaceForCurrentVersion();
    updateCoords();
    setMinimumHeight(height());
}

// This frees only the structure of pointers; the controls are children of this widget and Qt
// deletes them with it.
CustomDrawerWidget::~CustomDrawerWidget() { delete ui; }

void CustomDrawerWidget::setDrawer(ZonelDrawer* d) {
    drawer = d;
    // A drawer of another mode gives null here, and the handlers test for that before they touch
    // the shape.
    mCustomDrawer = dynamic_cast<CustomDrawer*>(d);
}

// Sliders count in hundredths, so 1.16 is position 116. The product may fall just below a whole
// number: 0.29 * 100.0 is slightly less than 29, and a plain cast would give 28.
int CustomDrawerWidget::sliderPosition(double value) { return PanelValues::nudgedPosition(value * 100.0); }

std::string CustomDrawerWidget::loadFilters() {
    // Two semicolons separate the filters in a Qt file dialog. The SVG entry is offered only with
    // the expOn preference set.
    if (Prefs::instance().expOn) return "Zonel Shape files (*.zsp);;SVG files (*.svg);;All files (*)";
    return "Zonel Shape files (*.zsp);;All files (*)";
}

// ---- Mouse and keys -----------------------------------------------------------------------------

void CustomDrawerWidget::mouseMoveEvent(QMouseEvent* event) { ZonelDrawerWidget::mouseMoveEvent(event); }

void CustomDrawerWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    Loggin::instance()(LogLevel::Info | LogLevel::Echo, "[custom drawer widget]key down %i\n", key);
    // A held key repeats as release-press pairs on X11: only the real press and release count,
    // so panning never flickers off while Space is held (Util::isKeyRepeat).
    if (Util::isKeyRepeat(*event)) return;
    switch (key) {
    case Qt::Key_Space:
        // Space sets three things: the host's key state, the drawer's panning flag and the cursor.
        // keyReleaseEvent has to undo all three.
        DrawerHost::keyboard(key, true);
        if (mCustomDrawer) mCustomDrawer->mPanning = true;
        setCursor(Qt::OpenHandCursor);
        break;
    case Qt::Key_Shift:
        DrawerHost::keyboard(key, true);
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        Loggin::instance()(LogLevel::Info, "dlete\n");
        if (!mCustomDrawer) break;
        // The point under a drag may be gone: the next move must not drag another one.
        mCustomDrawer->mDragging = false;
        mCustomDrawer->removePoint(mCustomDrawer->mSelectedPoint);
        drawGL();
        break;
    case Qt::Key_S:
        if (mCustomDrawer) mCustomDrawer->resnap();
        break;
    default:
        break;
    }
}

void CustomDrawerWidget::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    Loggin::instance()(LogLevel::Info | LogLevel::Echo, "[custom drawer widget]key up %i\n", key);
    // Auto-repeat is dropped for every key, but the further repeat test is made only for Space and
    // Shift, the two keys whose release does something.
    if (event->isAutoRepeat() || ((key == Qt::Key_Space || key == Qt::Key_Shift) && Util::isKeyRepeat(*event))) return;
    if (key == Qt::Key_Space) {
        DrawerHost::keyboard(key, false);
        setCursor(Qt::ArrowCursor);
        if (mCustomDrawer) mCustomDrawer->mPanning = false;
    } else if (key == Qt::Key_Shift) {
        DrawerHost::keyboard(key, false);
    }
}

// ---- Controls -----------------------------------------------------------------------------------

void CustomDrawerWidget::showChange() {
    // Call this after the new values are stored and recalcLines has run, because the redraws show
    // what is there. While the panel is hidden, nothing is redrawn from here.
    if (!isVisible()) return;
    DrawerCore::app().pan(0.0f, 0.0f);  // the drawable area may have changed: re-clamp the view
    drawGL();
    Util::redrawMainViewport(true, true);
    update();
}

// The argument is ignored: several controls share this slot, so each value is read from the
// control that sender() names. Changes made while updating is set come from code and are skipped.
void CustomDrawerWidget::controlChanged(const int&) {
    if (updating || !mCustomDrawer) return;
    CustomDrawer& mode = *mCustomDrawer;
    const QObject* from = sender();
    Loggin& log = Loggin::instance();

    // Only the point spinner changes the point count: below three points it shows its minimum,
    // which must not regrow the shape when another control moves.
    if (from == ui->mPointSpinner) mode.setNumPoints(ui->mPointSpinner->value());

    if (from == ui->mLoadBox) {
        // Entry 0 is the box's title and stands for no choice.
        if (ui->mLoadBox->currentIndex() == 0) return;
        const int k = ui->mLoadBox->getGridSelection();
        log(LogLevel::Info | LogLevel::Echo, "Load custom preset %i\n", k);
        updating = true;
        // Going back to the title lets the same preset be chosen twice in a row, as the signal
        // comes only when the index changes. The guard stops this step from running the handler
        // again.
        ui->mLoadBox->setCurrentIndex(0);
        updating = false;
        if (k < 0) {
            log(LogLevel::Info | LogLevel::Echo, "hey that shouldn't happen...\n");
            return;
        }
        // The preset replaces the whole shape, so all controls are refreshed and the
        // single-control handling below is skipped.
        mode.loadPreset(k);
        updateUI();
        return;
    }

    if (from == ui->mRowOffsetSlider && !DrawerCore::app().mShiftDown) {
        // Without Shift the offset lands on quarters.
        const int v = ui->mRowOffsetSlider->value();
        // Rounds to the nearest quarter: 30 gives 1.2 + 0.5, cut to 1, so 25; 40 gives 1.6 + 0.5,
        // cut to 2, so 50.
        const int quarter = static_cast<int>(static_cast<int>(v * 0.01 * 4 + 0.5) * 0.25 * 100);
        if (quarter != v) {
            // With the guard up, the signal from setValue returns at once; the slider is read
            // again below, so the stored offset is the snapped one.
            updating = true;
            ui->mRowOffsetSlider->setValue(quarter);
            updating = false;
        }
    }

    bool tiling = false;
    if (from == ui->mRowOffsetSlider) {
        mode.mShape.rowOffset = static_cast<float>(ui->mRowOffsetSlider->value() * 0.01);
        tiling = true;
    } else if (from == ui->mAspectSlider) {
        mode.mShape.columnAspect = static_cast<float>(ui->mAspectSlider->value() * 0.01 * kHexWidth);
        tiling = true;
    } else if (from == ui->mVSpacingSlider) {
        mode.mShape.verticalSpacing = static_cast<float>(ui->mVSpacingSlider->value() * 0.01);
        tiling = true;
    }
    if (from == ui->mColHFlipBox || from == ui->mColVFlipBox || from == ui->mRowHFlipBox || from == ui->mRowVFlipBox ||
        from == ui->mColAngleSpinner) {
        // A change to one of these five controls takes over all five, so the stored flips and
        // column angle match what the panel shows. The row angle has no control here and is set to
        // zero with them.
        mode.mShape.colHFlip = ui->mColHFlipBox->isChecked() ? 1 : 0;
        mode.mShape.colVFlip = ui->mColVFlipBox->isChecked() ? 1 : 0;
        mode.mShape.rowHFlip = ui->mRowHFlipBox->isChecked() ? 1 : 0;
        mode.mShape.rowVFlip = ui->mRowVFlipBox->isChecked() ? 1 : 0;
        mode.mShape.colAngleDelta = static_cast<float>(ui->mColAngleSpinner->value());
        mode.mShape.rowAngleDelta = 0.0f;
        // The transforms are renewed before recalcLines runs below, so that the derived data is
        // built with the new flips and angles.
        mode.updateTransforms();
        tiling = true;
    }
    // A new tiling: the neighbour table, the selection outline and the outline data follow it.
    if (tiling) mode.recalcLines();
    // These three values also have a number box, which must follow the slider.
    if (from == ui->mRowOffsetSlider || from == ui->mAspectSlider || from == ui->mVSpacingSlider) updateUI();
    showChange();
}

// The guard is up for the whole body, because setting a paired slider must not count as a user's
// change. Each way out has to lower it again, or the panel would ignore all later input.
void CustomDrawerWidget::controlChanged(const double&) {
    if (updating || !mCustomDrawer) return;
    CustomDrawer& mode = *mCustomDrawer;
    const QObject* from = sender();
    updating = true;
    if (from == ui->mXSpinner || from == ui->mYSpinner) {
        const int selected = mode.mSelectedPoint;
        // With no valid selection the typed number changes nothing, though the views are still
        // redrawn.
        if (selected >= 0 && selected < mode.mNumPoints) {
            // Only the typed coordinate changes: the other box shows its value rounded to three
            // decimals, and taking that back would move the point.
            QMath::Vec3 p = mode.mPoints[selected];
            if (from == ui->mXSpinner)
                p.x = static_cast<float>(ui->mXSpinner->value());
            else
                p.y = static_cast<float>(ui->mYSpinner->value());
            // The point is stored first, since recalcLines builds the mesh from the stored points.
            mode.setSelectedPointPos(p);
            mode.syncShape();
            mode.recalcLines();
        }
        Util::redrawMainViewport(true, false);
        drawGL();
        updating = false;
        return;
    }
    if (from == ui->mRowOffsetSpinner) {
        const double v = ui->mRowOffsetSpinner->value();
        mode.mShape.rowOffset = static_cast<float>(v);
        // The number is stored as typed and the slider only shows it roughly: 0.333 stays 0.333 in
        // the shape while the slider stands at 33.
        showOnSlider(ui->mRowOffsetSlider, static_cast<int>(v * 100.0));
    } else if (from == ui->mAspectSpinner) {
        const double v = ui->mAspectSpinner->value();
        // Undone in updateUI by a division by the same factor; both places and the slider's
        // handler must use one scale.
        mode.mShape.columnAspect = static_cast<float>(v * kHexWidth);
        showOnSlider(ui->mAspectSlider, sliderPosition(v));
    } else if (from == ui->mVSpacingSpinner) {
        const double v = ui->mVSpacingSpinner->value();
        mode.mShape.verticalSpacing = static_cast<float>(v);
        showOnSlider(ui->mVSpacingSlider, sliderPosition(v));
    } else {
        updating = false;
        return;
    }
    mode.recalcLines();
    updating = false;
    showChange();
}

void CustomDrawerWidget::buttonHit() {
    if (!mCustomDrawer) return;
    CustomDrawer& mode = *mCustomDrawer;
    const QObject* from = sender();
    std::string folder = DrawerCore::app().mZNLDirectory;
    // The file dialogs start in the folder kept by the application, or in the default one if none
    // is set.
    if (folder.empty()) folder = Util::getDefaultSaveDir();
    if (from == ui->mResetButton) {
        mode.reset();
    } else if (from == ui->mSaveButton) {
        // A name typed without an extension gets ".zsp" (also under "All files"): a shape file
        // all the same, which Load then lists.
        const std::string name = Util::runFileDialog(this, Util::FileDialogKind::Save, "Save Document",
                                                     folder + "/Custom Shape.zsp",
                                                     "Hex Pattern Files (*.zsp);;All files (*)");
        std::printf("Opened %s\n", name.c_str());
        // An empty name means the dialog was cancelled, and nothing is written.
        if (name.empty()) {
            Loggin::instance()(LogLevel::Info | LogLevel::Echo, "custom shape save canceled\n");
            return;
        }
        mode.saveShape(name);
    } else if (from == ui->mLoadButton) {
        std::printf("LOAD CUSTOM SHAPE\n");
        const std::string name =
            Util::runFileDialog(this, Util::FileDialogKind::Open, "Open Custom Shape", folder, loadFilters());
        mode.loadShape(name);
        drawGL();
    } else if (from == ui->mPlusButton) {
        mode.zoomIn();
    } else if (from == ui->mMinusButton) {
        mode.zoomOut();
    }
}

// ---- Showing the mode's values --------------------------------------------------------------------

void CustomDrawerWidget::updateUI() {
    if (!mCustomDrawer) return;
    const CustomDrawer& mode = *mCustomDrawer;
    const CustomShape& s = mode.mShape;
    // The earlier state is put back at the end instead of plain false, so a call made while a
    // caller has the guard up does not lower it too soon.
    const bool wasUpdating = updating;
    updating = true;
    // This is the control whose signal led here, or null when the method is called outside a slot;
    // showValue receives it along with the value.
    const QObject* from = sender();
    PanelValues::showValue(ui->mPointSpinner, mode.mNumPoints, from);
    showOnSlider(ui->mRowOffsetSlider, sliderPosition(s.rowOffset));
    showOnSlider(ui->mAspectSlider, sliderPosition(s.columnAspect / kHexWidth));
    ui->mColHFlipBox->setChecked(s.colHFlip != 0);
    ui->mColVFlipBox->setChecked(s.colVFlip != 0);
    ui->mRowHFlipBox->setChecked(s.rowHFlip != 0);
    ui->mRowVFlipBox->setChecked(s.rowVFlip != 0);
    PanelValues::showValue(ui->mAspectSpinner, s.columnAspect / kHexWidth, from);
    PanelValues::showValue(ui->mRowOffsetSpinner, s.rowOffset, from);
    // Converting a NaN or an out-of-range float to int is undefined, so such angles are replaced
    // or limited first. Fractions are cut: 2.7 shows as 2.
    PanelValues::showValue(ui->mColAngleSpinner, std::isfinite(s.colAngleDelta)
                                                   ? static_cast<int>(std::clamp(s.colAngleDelta, -1.0e6f, 1.0e6f))
                                                   : 0,
                           from);
    showOnSlider(ui->mVSpacingSlider, sliderPosition(s.verticalSpacing));
    PanelValues::showValue(ui->mVSpacingSpinner, s.verticalSpacing, from);
    updateCoords();
    updating = wasUpdating;
    drawGL();
}

void CustomDrawerWidget::updateCoords() {
    if (!mCustomDrawer) return;
    CustomDrawer& mode = *mCustomDrawer;
    const int selected = mode.mSelectedPoint;
    // With no point selected the two boxes keep the numbers they last showed.
    if (selected < 0 || selected >= mode.mNumPoints) return;
    const bool wasUpdating = updating;
    updating = true;
    // The coordinates shown are those of the corner in cell (0, 0).
    const QMath::Vec3 p = mode.getZonelPoint(selected, 0, 0);
    PanelValues::showValue(ui->mXSpinner, p.x, sender());
    PanelValues::showValue(ui->mYSpinner, p.y, sender());
    updating = wasUpdating;
}

// ---- Presets ------------------------------------------------------------------------------------

void CustomDrawerWidget::fillPresetBox(const std::vector<QImage>& icons) {
    if (!mCustomDrawer) return;
    const bool wasUpdating = updating;
    // Clearing and refilling the box moves its current index, and without the guard that could be
    // taken for the choice of a preset.
    updating = true;
    RQGridComboBox* box = ui->mLoadBox;
    box->clearGrid();
    // The title goes into the list but not into the grid, so grid position i is preset i;
    // controlChanged relies on this when it passes the grid selection to loadPreset.
    box->addItem("Preset...");
    const std::vector<CustomShape>& presets = mCustomDrawer->mPresets;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const QString name = QString::fromStdString(presets[i].name);
        box->addItem(name);
        // Fewer icons than presets is allowed, even none: the rest get an empty icon.
        box->addItemToGrid(name, i < icons.size() ? QIcon(QPixmap::fromImage(icons[i])) : QIcon());
    }
    box->setCurrentIndex(0);
    updating = wasUpdating;
}

void CustomDrawerWidget::updateInterfaceForCurrentVersion() {
    if (!mCustomDrawer) return;
    // The presets must exist before fillPresetBox lists them.
    mCustomDrawer->makePresets();
    ui->mGLWidget->show();
    ui->mGLWidget->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(ui->mTilingBox), static_cast<QWidget*>(ui->mControls)}) {
        w->show();
        w->setEnabled(true);
    }
    fillPresetBox({});
    ui->mZonpIcon->setVisible(Prefs::instance().expOn);
    // The box has only names so far. This flag asks renderPendingPresetIcons to draw the pictures
    // and fill it again.
    mPresetIconsPending = true;
    updating = false;
    ui->mGLWidget->update();
}

// Draws into whatever framebuffer is bound and overwrites both matrices, so the caller must bind
// the target and save the matrices first.
void CustomDrawerWidget::drawPresetIcon(const CustomShape& preset) {
    glViewport(0, 0, kIconSize, kIconSize);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto [lo, hi] = preset.bounds();
    const double e = std::max(std::fabs(static_cast<double>(lo.y) - hi.y), static_cast<double>(hi.x) - lo.x) * 1.5;
    // e is one and a half times the larger side, and s is half of that: a tile 2 units wide and
    // high gives s = 1.5, a view 3 units across with parts of the neighbours in it. Small tiles
    // get at least a view of 2 units, and the finite test catches NaN, which the comparison lets
    // through.
    const double s = e < 2.0 || !std::isfinite(e) ? 1.0 : e / 2.0;
    const double cx = (static_cast<double>(lo.x) + hi.x) * 0.5;
    const double cy = (static_cast<double>(lo.y) + hi.y) * 0.5;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The vertical centre is negated because the vertices below have their y negated; otherwise a
    // tile not centred on zero would slide out of view.
    glOrtho(cx - s, cx + s, -cy - s, -cy + s, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLineWidth(4.0f);
    VertexBatch& b = VertexBatch::shared();
    b.begin(GL_LINES);
    b.color(0.7f, 0.7f, 0.7f, 1.0f);
    const int n = static_cast<int>(preset.points.size());
    // The tile and the eight cells around it are drawn, so the icon shows how the shape repeats;
    // lines beyond the view are clipped.
    for (int c = -1; c <= 1; ++c) {
        for (int r = -1; r <= 1; ++r) {
            const QMath::Vec3 centre = CustomLayout::cellCentre(preset, c, r);
            for (int m = 0; m < n; ++m) {
                // y negated: the rows read back bottom first show the tile upright.
                const QMath::Vec3 p0 = centre + CustomLayout::cellPoint(preset, m, c, r);
                const QMath::Vec3 p1 = centre + CustomLayout::cellPoint(preset, m + 1, c, r);
                b.vertex(p0.x, -p0.y);
                b.vertex(p1.x, -p1.y);
            }
        }
    }
    b.end();
    glLineWidth(1.0f);
}

void CustomDrawerWidget::renderPendingPresetIcons() {
    // Needs a current GL context. It does nothing until updateInterfaceForCurrentVersion has
    // raised the flag.
    if (!mPresetIconsPending || !mCustomDrawer) return;
    // Lowered before the drawing starts, so a failed framebuffer is not tried again on each call;
    // the box then keeps its names without pictures.
    mPresetIconsPending = false;
    const std::vector<CustomShape> presets = mCustomDrawer->mPresets;
    TamFBO fbo(kIconSize, kIconSize);
    fbo.name = "presetIcons";
    fbo.glInit();
    fbo.enable();
    if (!fbo.enabled) {
        Loggin::instance()(LogLevel::Warn, "The preset icons could not be drawn: no framebuffer\n");
        return;
    }
    fbo.capture(0);
    // Blending, texturing or depth testing left on by earlier drawing could alter or hide the
    // plain lines of the icons.
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    // drawPresetIcon replaces both matrices, so each stack is pushed here and popped after the
    // last icon.
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    std::vector<QImage> icons;
    icons.reserve(presets.size());
    for (const CustomShape& preset : presets) {
        drawPresetIcon(preset);
        QImage image(kIconSize, kIconSize, QImage::Format_RGBA8888);
        // An icon row is 128 * 4 = 512 bytes, a multiple of four, so the rows GL writes match the
        // image's rows without padding. Both sides hold the bytes as red, green, blue, alpha.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kIconSize, kIconSize, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        icons.push_back(image);
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    fbo.disable();
    mPresetIcons = icons;
    // The icons were made in preset order, which is how fillPresetBox pairs them with the names.
    // Refilling also puts the box back on its title.
    fillPresetBox(icons);
}
