/*
 * Carries settings both ways between the form and an EmbossDrawer. A slider or number box signal
 * leads to controlChanged, which reads its own group of three controls and hands them to apply;
 * that stores them in the mode, works out the light direction and calls updateUI to bring the
 * other group into line. While `updating` is set, signals caused by the panel's own writes are
 * ignored, so the two groups cannot drive each other in a loop. The light colour has a separate
 * path: opening the picker records it, and later picks and a cancel both go through applyColor.
 */
#include "modes/EmbossDrawerWidget.h"

#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilWidgets.h"
#include "modes/EmbossDrawer.h"
#include "modes/PanelValues.h"

#include "ui_EmbossWidget.h"

#include <QColorDialog>

#include <cmath>

EmbossDrawerWidget::EmbossDrawerWidget() : form(new Ui_EmbossWidget) {
    form->setupUi(this);
    const auto intChanged = static_cast<void (EmbossDrawerWidget::*)(const int&)>(&EmbossDrawerWidget::controlChanged);
    const auto doubleChanged =
        static_cast<void (EmbossDrawerWidget::*)(const double&)>(&EmbossDrawerWidget::controlChanged);
    connect(form->mAmountSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mThetaSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mPhiSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mAmountBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, doubleChanged);
    connect(form->mThetaBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, doubleChanged);
    connect(form->mPhiBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, doubleChanged);
    connect(form->mColorPickButton, &QToolButton::clicked, this, &EmbossDrawerWidget::buttonHit);
    setMouseTracking(true);
}

EmbossDrawerWidget::~EmbossDrawerWidget() { delete form; }

void EmbossDrawerWidget::setDrawer(ZonelDrawer* d) {
    ZonelDrawerWidget::setDrawer(d);
    // Null while the mode's base part is still being built; the mode calls again when done.
    emboss = dynamic_cast<EmbossDrawer*>(d);
    // The literal 0 is an int, so the slider overload runs and the boxes are not read; the number
    // itself is unused. Writing 0.0 here would push the boxes' values instead.
    if (emboss) controlChanged(0);
}

void EmbossDrawerWidget::updateUI() {
    if (!emboss) return;
    updating = true;
    // Rounded, not truncated: 0.35 is held as 0.3499999940 and must show as 35.
    form->mAmountSlider->setValue(PanelValues::roundedPosition(form->mAmountSlider, emboss->getAmount() * 100.0));
    form->mThetaSlider->setValue(PanelValues::truncatedPosition(form->mThetaSlider, emboss->getTheta()));
    form->mPhiSlider->setValue(PanelValues::truncatedPosition(form->mPhiSlider, emboss->getPhi()));
    // The object whose signal is being handled, or null outside a slot call; showValue needs it to
    // leave a box alone while the user types into it.
    const QObject* from = sender();
    PanelValues::showValue(form->mAmountBox, emboss->getAmount(), from);
    PanelValues::showValue(form->mThetaBox, emboss->getTheta(), from);
    PanelValues::showValue(form->mPhiBox, emboss->getPhi(), from);
    Util::setWidgetBG(form->mColorPickButton, emboss->getLightColor());
    updating = false;
}

void EmbossDrawerWidget::apply(float amount, float angle, float height) {
    emboss->setAmount(amount);
    emboss->setTheta(angle);
    emboss->setPhi(height);
    if (isVisible()) Util::redrawMainViewport(true, false);
    // The angles are in degrees and 57.3 is close to 180/pi, so 90 becomes about 1.5707. The
    // vector built from them has length 1: angle 0 with height 90 gives nearly (0, 0, 1), angle 90
    // with height 0 nearly (0, 1, 0).
    const double t = static_cast<double>(angle) / 57.3;
    const double p = static_cast<double>(height) / 57.3;
    emboss->setLightVector(QMath::Vec4(static_cast<float>(std::cos(t) * std::cos(p)),
                                       static_cast<float>(std::sin(t) * std::cos(p)), static_cast<float>(std::sin(p)),
                                       0.0f));
    updateUI();
}

void EmbossDrawerWidget::controlChanged(const int&) {
    if (updating || !emboss) return;
    apply(static_cast<float>(form->mAmountSlider->value() * 0.01), static_cast<float>(form->mThetaSlider->value()),
          static_cast<float>(form->mPhiSlider->value()));
}

void EmbossDrawerWidget::controlChanged(const double&) {
    if (updating || !emboss) return;
    apply(static_cast<float>(form->mAmountBox->value()), static_cast<float>(form->mThetaBox->value()),
          static_cast<float>(form->mPhiBox->value()));
}

void EmbossDrawerWidget::buttonHit() {
    if (sender() == form->mColorPickButton) showColorPicker();
}

void EmbossDrawerWidget::showColorPicker() {
    Loggin::instance()(LogLevel::Echo, "Zonel drawer show color picker!\n");
    if (!emboss) return;
    mOpenedColor = emboss->getLightColor();
    mHasOpenedColor = true;
    DrawerHost::setColorTarget(this);
    DrawerHost::showColorPicker();
    // Cutting to 8 bits loses precision: a channel of 0.5 becomes 127, which would come back from
    // the dialog as about 0.498.
    savedColor = PanelValues::dialogColor(mOpenedColor);
    if (colorDialog) {
        // The dialog echoes the colour it is given; the light keeps its own exact value.
        updating = true;
        colorDialog->setCurrentColor(savedColor);
        updating = false;
    }
}

void EmbossDrawerWidget::colorChanged(const QColor& color) {
    if (DrawerHost::colorTarget() != this || updating || !emboss) return;
    applyColor(QMath::Vec4(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                           static_cast<float>(color.blueF()), 1.0f));
}

void EmbossDrawerWidget::cancelColor() {
    // Before the picker has been opened once, mOpenedColor holds no colour to go back to.
    if (DrawerHost::colorTarget() != this || !emboss || !mHasOpenedColor) return;
    applyColor(mOpenedColor);
}

void EmbossDrawerWidget::applyColor(QMath::Vec4 color) {
    // The lambda captures the parameter by reference, so it may run only until this function
    // returns.
    DrawerHost::showUnconfirmed(&emboss->lightColor, sizeof emboss->lightColor, [&] { emboss->colorChanged(color); });
    Util::redrawMainViewport(true, false);
    drawGL();
}
