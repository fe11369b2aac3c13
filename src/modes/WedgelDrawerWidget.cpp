#include "modes/WedgelDrawerWidget.h"

#include "drawers/DrawerCore.h"
#include "modes/WedgelDrawer.h"
#include "foundation/Prefs.h"
#include "foundation/UtilBridge.h"
#include "modes/PanelValues.h"

#include "ui_WedgelDrawer.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The width shown to the user is relative to the equilateral triangle's.
constexpr double kEquilateralWidth = 1.1547;

}  // namespace

WedgelDrawerWidget::WedgelDrawerWidget() : form(new Ui_WedgelDrawer) {
    form->setupUi(this);

    const auto intChanged = static_cast<void (ZonelDrawerWidget::*)(const int&)>(&ZonelDrawerWidget::controlChanged);
    const auto doubleChanged =
        static_cast<void (ZonelDrawerWidget::*)(const double&)>(&ZonelDrawerWidget::controlChanged);
    connect(form->mWidthSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mOffsetSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mPitchSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mOffsetBox, &QDoubleSpinBox::valueChanged, this, doubleChanged);
    connect(form->mWidthBox, &QDoubleSpinBox::valueChanged, this, doubleChanged);
    connect(form->mPitchBox, &QDoubleSpinBox::valueChanged, this, doubleChanged);
    connect(form->mDeskewBox, &QCheckBox::stateChanged, this, intChanged);
    connect(form->mRotateBox, &QCheckBox::stateChanged, this, intChanged);
    connect(form->mAlignmentBox, &QCheckBox::stateChanged, this, intChanged);

    form->mDeskewBox->hide();
}

WedgelDrawerWidget::~WedgelDrawerWidget() { delete form; }

void WedgelDrawerWidget::setDrawer(ZonelDrawer* d) {
    drawer = d;
    // Null while the mode's base part is still being built; the mode calls again when done.
    wedge = dynamic_cast<WedgelDrawer*>(d);
    updateUI();
}

int WedgelDrawerWidget::sliderPosition(float value) {
    // Nearest step: 0.29 is position 290, where truncation of 0.28999999 gave 289.
    const double steps = static_cast<double>(value) / 0.001;
    if (!std::isfinite(steps)) return 0;
    return static_cast<int>(std::lround(std::clamp(steps, -1.0e6, 1.0e6)));
}

int WedgelDrawerWidget::widthSliderPosition(float width) {
    return sliderPosition(static_cast<float>(static_cast<double>(width) / kEquilateralWidth));
}

void WedgelDrawerWidget::updateUI() {
    if (!wedge) return;
    updating = true;
    const float relativeWidth = static_cast<float>(static_cast<double>(wedge->width) / kEquilateralWidth);
    const float offset = wedge->getRowOffset();

    form->mWidthSlider->setValue(widthSliderPosition(wedge->width));
    form->mOffsetSlider->setValue(sliderPosition(offset));
    form->mPitchSlider->setValue(sliderPosition(wedge->pitch));

    const QObject* from = sender();
    PanelValues::showValue(form->mWidthBox, relativeWidth, from);
    PanelValues::showValue(form->mOffsetBox, offset, from);
    PanelValues::showValue(form->mPitchBox, wedge->pitch, from);

    form->mDeskewBox->setChecked(wedge->deskew);
    form->mRotateBox->setChecked(wedge->rotate90);
    form->mAlignmentBox->setChecked(wedge->align);
    form->mDeskewBox->setEnabled(wedge->align);

    const bool experimental = Prefs::instance().expOn;
    form->mZonpIcon->setVisible(experimental);
    form->mDeskewBox->setVisible(experimental);
    updating = false;
}

void WedgelDrawerWidget::controlChanged(const int& value) {
    if (updating || !wedge) return;
    const QObject* from = sender();

    // A slider writes its setting only when it was moved away from the position the setting
    // shows, so that a check box or another slider leaves values between the slider's steps
    // (from a document or a typed box) exactly as they are.
    const int widthPos = form->mWidthSlider->value();
    if (widthPos != widthSliderPosition(wedge->width)) {
        const float relative = static_cast<float>(widthPos * 0.001);
        wedge->width = static_cast<float>(relative * kEquilateralWidth);
        wedge->clampSettings();
        wedge->recalcLines();
    }

    const int offsetPos = form->mOffsetSlider->value();
    if (offsetPos != sliderPosition(wedge->rowOffset)) {
        wedge->rowOffset = static_cast<float>(offsetPos * 0.001);
        wedge->clampSettings();
        wedge->recalcLines();
    }

    if (from == form->mDeskewBox) {
        wedge->deskew = form->mDeskewBox->isChecked();
        wedge->recalcLines();
    }
    if (from == form->mRotateBox) {
        wedge->rotate90 = form->mRotateBox->isChecked();
        wedge->recalcLines();
    }

    // Small pitches snap to 0 unless Shift is held. Setting the slider to 0 comes back here
    // with 0, which completes the whole update.
    if (from == form->mPitchSlider && value != 0 && std::abs(value) <= 99 && !DrawerCore::app().mShiftDown) {
        form->mPitchSlider->setValue(0);
        return;
    }

    wedge->align = form->mAlignmentBox->isChecked();
    const int pitchPos = form->mPitchSlider->value();
    if (pitchPos != sliderPosition(wedge->pitch)) wedge->pitch = static_cast<float>(pitchPos * 0.001);
    wedge->clampSettings();
    wedge->recalcLines();

    finishChange();
}

void WedgelDrawerWidget::controlChanged(const double&) {
    if (updating || !wedge) return;

    // As with the sliders, a box writes its setting only when it no longer shows that setting:
    // the boxes hold two decimals.
    const double relativeWidth = static_cast<float>(static_cast<double>(wedge->width) / kEquilateralWidth);
    if (form->mWidthBox->value() != PanelValues::boxShows(form->mWidthBox, relativeWidth)) {
        wedge->width = static_cast<float>(form->mWidthBox->value() * kEquilateralWidth);
        wedge->clampSettings();
        wedge->recalcLines();
    }
    if (form->mOffsetBox->value() != PanelValues::boxShows(form->mOffsetBox, wedge->getRowOffset())) {
        wedge->rowOffset = static_cast<float>(form->mOffsetBox->value());
        wedge->clampSettings();
        wedge->recalcLines();
    }
    if (form->mPitchBox->value() != PanelValues::boxShows(form->mPitchBox, wedge->pitch)) {
        wedge->pitch = static_cast<float>(form->mPitchBox->value());
        wedge->clampSettings();
        wedge->recalcLines();
    }

    finishChange();
}

void WedgelDrawerWidget::finishChange() {
    if (isVisible()) {
        ZonelApp& app = DrawerCore::app();
        app.pan(0.0f, 0.0f);  // the drawable area changed: re-clamp the view
        drawGL();
        Util::redrawMainViewport(true, false);
        app.setLightupGrid();
    }
    updateUI();
}

void WedgelDrawerWidget::updateInterfaceForCurrentVersion() { updateUI(); }
