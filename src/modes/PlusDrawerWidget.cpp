/*
 * Carries edits between two sliders, two number boxes and the mode's `amount` and `shift`. Each
 * edit passes through a controlChanged overload to apply, which stores both values, rebuilds the
 * outline, redraws only while the panel is visible, and ends in updateUI so that slider and box
 * agree. The `updating` flag keeps updateUI's own writes from coming back as edits.
 */
#include "modes/PlusDrawerWidget.h"

#include "drawers/DrawerCore.h"
#include "foundation/UtilBridge.h"
#include "modes/PanelValues.h"
#include "modes/PlusDrawer.h"

#include "ui_PlusDrawer.h"

PlusDrawerWidget::PlusDrawerWidget() : form(new Ui_PlusDrawer) {
    form->setupUi(this);
    const auto intChanged = static_cast<void (PlusDrawerWidget::*)(const int&)>(&PlusDrawerWidget::controlChanged);
    const auto doubleChanged = static_cast<void (PlusDrawerWidget::*)(const double&)>(&PlusDrawerWidget::controlChanged);
    connect(form->mPlusWidthSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mXShiftSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mAmountBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, doubleChanged);
    connect(form->mShiftBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, doubleChanged);
}

PlusDrawerWidget::~PlusDrawerWidget() { delete form; }

void PlusDrawerWidget::setDrawer(ZonelDrawer* d) {
    ZonelDrawerWidget::setDrawer(d);
    // Null while the mode's base part is still being built; the mode calls again when done.
    plus = dynamic_cast<PlusDrawer*>(d);
    // The literal 0 only selects the int overload, which ignores its argument and reads the
    // sliders.
    if (plus) controlChanged(0);
}

void PlusDrawerWidget::updateUI() {
    if (!plus) return;
    // setValue emits valueChanged at once when the position changes; without the flag, the
    // slider's rounded value would be applied over the one just set.
    updating = true;
    form->mPlusWidthSlider->setValue(PanelValues::roundedPosition(form->mPlusWidthSlider, plus->amount * 1000.0));
    form->mXShiftSlider->setValue(PanelValues::roundedPosition(form->mXShiftSlider, plus->shift * 1000.0));
    const QObject* from = sender();
    PanelValues::showValue(form->mAmountBox, plus->amount, from);
    PanelValues::showValue(form->mShiftBox, plus->shift, from);
    updating = false;
}

void PlusDrawerWidget::apply(float amount, float shift) {
    plus->amount = amount;
    plus->recalc();
    plus->shift = shift;
    plus->recalc();
    if (isVisible()) {
        DrawerCore::app().setLightupGrid();
        drawGL();
        Util::redrawMainViewport(true, false);
    }
    updateUI();
}

void PlusDrawerWidget::controlChanged(const int&) {
    if (updating || !plus) return;
    // Slider positions are thousandths: 500 gives 0.5.
    apply(static_cast<float>(form->mPlusWidthSlider->value() * 0.001),
          static_cast<float>(form->mXShiftSlider->value() * 0.001));
}

void PlusDrawerWidget::controlChanged(const double&) {
    if (updating || !plus) return;
    apply(static_cast<float>(form->mAmountBox->value()), static_cast<float>(form->mShiftBox->value()));
}
