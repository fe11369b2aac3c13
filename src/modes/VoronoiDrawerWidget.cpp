/*
 * Turns edits of the panel's controls into values of the edited Voronoi mode and shows those
 * values back in the controls. Sliders and the preset list arrive in the int overload of
 * controlChanged, the numeric boxes in the double one; both write through setJitter and setAtOnce,
 * which mark the mode's points dirty when a value differs. Both then repaint and call updateUI,
 * which brings slider and box of each value into line while the updating flag stops the signals
 * this causes. Until setDrawer has supplied a Voronoi mode, the handlers return without effect.
 */
#include "modes/VoronoiDrawerWidget.h"

#include "drawers/DrawerCore.h"
#include "foundation/UtilBridge.h"
#include "modes/PanelValues.h"
#include "modes/VoronoiDrawer.h"

#include "ui_VoronoiDrawer.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The order is that of the pointer table in setAtOnce, which these values index.
enum Which { kWidth, kRowOffset, kDiagonalOffset };

}  // namespace

VoronoiDrawerWidget::VoronoiDrawerWidget() : ui(new Ui_VoronoiDrawer) {
    ui->setupUi(this);

    // controlChanged is overloaded, so the casts pick the version whose argument fits the signal.
    const auto intChanged =
        static_cast<void (VoronoiDrawerWidget::*)(const int&)>(&VoronoiDrawerWidget::controlChanged);
    const auto doubleChanged =
        static_cast<void (VoronoiDrawerWidget::*)(const double&)>(&VoronoiDrawerWidget::controlChanged);
    connect(ui->mJitterSlider, &QSlider::valueChanged, this, intChanged);
    connect(ui->mJitterBox, &QDoubleSpinBox::valueChanged, this, doubleChanged);
    connect(ui->mRowOffsetSlider, &QSlider::valueChanged, this, intChanged);
    connect(ui->mRowOffsetBox, &QDoubleSpinBox::valueChanged, this, doubleChanged);
    connect(ui->mWidthSlider, &RQSnappingSlider::valueSnapped, this, intChanged);
    connect(ui->mWidthBox, &QDoubleSpinBox::valueChanged, this, doubleChanged);
    connect(ui->mDiagOffsetSlider, &QSlider::valueChanged, this, intChanged);
    connect(ui->mDiagOffsetBox, &QDoubleSpinBox::valueChanged, this, doubleChanged);
    connect(ui->mReseedButton, &QPushButton::pressed, this, &VoronoiDrawerWidget::buttonHit);
    connect(ui->mPresetBox, &QComboBox::currentIndexChanged, this, intChanged);

    // Slider positions are thousandths: 1154 stands for a width of 1.154.
    ui->mWidthSlider->mSnapValues << 1000 << 1154 << 577;
    ui->mRowOffsetSlider->mSnapValues << 500;
    ui->mDiagOffsetSlider->mSnapValues << 333;
}

VoronoiDrawerWidget::~VoronoiDrawerWidget() { delete ui; }

void VoronoiDrawerWidget::setDrawer(ZonelDrawer* d) {
    drawer = d;
    // Null while the mode's base part is still being built; the mode calls again when done.
    mVoronoiDrawer = dynamic_cast<VoronoiDrawer*>(d);
    updateUI();
}

int VoronoiDrawerWidget::sliderPosition(float value) {
    return PanelValues::nudgedPosition(static_cast<double>(value) / 0.001);
}

// Expects a drawer, which the callers have checked. An equal value returns early, before the
// target is touched or the points are marked.
void VoronoiDrawerWidget::setAtOnce(int which, float v) {
    VoronoiDrawer* m = mVoronoiDrawer;
    VoronoiDrawer::AnimatedValue* values[3] = {&m->width, &m->rowOffset, &m->diagonalOffset};
    VoronoiDrawer::AnimatedValue& a = *values[which];
    if (v == a.value) return;
    a.value = v;
    // The target moves along with the value, or the animation would be left with an old one to run
    // to.
    a.target = v;
    a.speed = 1.0f;
    m->clampValues();
    m->pointsDirty = true;
}

void VoronoiDrawerWidget::setJitter(float v) {
    if (v == mVoronoiDrawer->jitter) return;
    mVoronoiDrawer->jitter = v;
    mVoronoiDrawer->clampValues();
    mVoronoiDrawer->pointsDirty = true;
}

void VoronoiDrawerWidget::showChange() {
    if (!isVisible()) return;
    ZonelApp& app = DrawerCore::app();
    app.pan(0.0f, 0.0f);  // the drawable area changed: re-clamp the view
    drawGL();
    Util::redrawMainViewport(true, false);
    app.setLightupGrid();
}

// The argument is ignored and the controls are read again. The row offset is taken only when its
// own slider moved, so an edit elsewhere does not round it to slider steps: 0.3333 would become
// 0.333.
void VoronoiDrawerWidget::controlChanged(const int&) {
    if (updating || !mVoronoiDrawer) return;
    const QObject* from = sender();
    setJitter(static_cast<float>(ui->mJitterSlider->value() * 0.001));
    if (from == ui->mRowOffsetSlider) setAtOnce(kRowOffset, static_cast<float>(ui->mRowOffsetSlider->value() * 0.001));
    setAtOnce(kDiagonalOffset, static_cast<float>(ui->mDiagOffsetSlider->value() * 0.001));
    setAtOnce(kWidth, static_cast<float>(ui->mWidthSlider->value() * 0.001));
    if (from == ui->mPresetBox) {
        VoronoiDrawer& m = *mVoronoiDrawer;
        // The values reach the preset over the next frames; each step marks the document.
        m.goToPreset(ui->mPresetBox->currentText().toStdString(), true);
        // Back to the title entry; that change comes through here again and changes nothing.
        ui->mPresetBox->setCurrentIndex(0);
    }
    showChange();
    updateUI();
    Util::redrawMainViewport(true, true);
    update();
}

void VoronoiDrawerWidget::controlChanged(const double&) {
    if (updating || !mVoronoiDrawer) return;
    const QObject* from = sender();
    setJitter(static_cast<float>(ui->mJitterBox->value()));
    if (from == ui->mRowOffsetBox) setAtOnce(kRowOffset, static_cast<float>(ui->mRowOffsetBox->value()));
    setAtOnce(kWidth, static_cast<float>(ui->mWidthBox->value()));
    setAtOnce(kDiagonalOffset, static_cast<float>(ui->mDiagOffsetBox->value()));
    showChange();
    updateUI();
    Util::redrawMainViewport(true, true);
}

void VoronoiDrawerWidget::buttonHit() {
    if (sender() != ui->mReseedButton || !mVoronoiDrawer) return;
    // The new seed must be in place before calcJitter runs.
    mVoronoiDrawer->seed = static_cast<uint32_t>(std::rand());
    mVoronoiDrawer->pointsDirty = true;
    mVoronoiDrawer->calcJitter();
    Util::redrawMainViewport(true, false);
    DrawerCore::app().setLightupGrid();
}

void VoronoiDrawerWidget::updateUI() {
    if (!mVoronoiDrawer) return;
    const VoronoiDrawer& m = *mVoronoiDrawer;
    const QObject* from = sender();
    // setValue emits valueChanged at once, and the handler would write the rounded slider position
    // back: a jitter of 0.2504 shows as 250 and would return as 0.25. The flag makes the handlers
    // ignore these signals.
    updating = true;
    ui->mJitterSlider->setValue(sliderPosition(m.jitter));
    PanelValues::showValue(ui->mJitterBox, m.jitter, from);
    PanelValues::showValue(ui->mRowOffsetBox, m.rowOffset.value, from);
    ui->mRowOffsetSlider->setValue(sliderPosition(m.rowOffset.value));
    ui->mWidthSlider->setValue(sliderPosition(m.width.value));
    PanelValues::showValue(ui->mWidthBox, m.width.value, from);
    ui->mDiagOffsetSlider->setValue(sliderPosition(m.diagonalOffset.value));
    PanelValues::showValue(ui->mDiagOffsetBox, m.diagonalOffset.value, from);
    updating = false;
}

void VoronoiDrawerWidget::updateInterfaceForCurrentVersion() {}
