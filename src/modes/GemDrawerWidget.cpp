/*
 * Keeps a GemDrawer and its form in step. Slider and box signals pass through controlChanged to
 * apply, which updates the mode, asks for a redraw if the panel is visible, and refreshes the
 * controls with `updating` set so that their signals are ignored. Two colours share one dialog:
 * buttonHit notes which one is being edited in the mode's editingOuterColor flag, and colorChanged
 * and cancelColor then reach that colour through applyColor.
 */
#include "modes/GemDrawerWidget.h"

#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilWidgets.h"
#include "modes/GemDrawer.h"
#include "modes/PanelValues.h"

#include "ui_GemWidget.h"

#include <QColorDialog>

GemDrawerWidget::GemDrawerWidget() : form(new Ui_GemWidget) {
    form->setupUi(this);
    const auto intChanged = static_cast<void (GemDrawerWidget::*)(const int&)>(&GemDrawerWidget::controlChanged);
    const auto doubleChanged = static_cast<void (GemDrawerWidget::*)(const double&)>(&GemDrawerWidget::controlChanged);
    connect(form->mBandSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mWidthSlider, &QSlider::valueChanged, this, intChanged);
    connect(form->mBandBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, doubleChanged);
    connect(form->mWidthBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, doubleChanged);
    connect(form->mColorPickButton, &QToolButton::clicked, this, &GemDrawerWidget::buttonHit);
    connect(form->mOuterColorButton, &QToolButton::clicked, this, &GemDrawerWidget::buttonHit);
}

GemDrawerWidget::~GemDrawerWidget() { delete form; }

void GemDrawerWidget::setDrawer(ZonelDrawer* d) {
    ZonelDrawerWidget::setDrawer(d);
    // During the mode's base constructor the cast yields null, so updateUI does nothing.
    // GemDrawer's constructor calls again later and then has updateUI fill the form from the
    // mode's settings.
    gem = dynamic_cast<GemDrawer*>(d);
}

void GemDrawerWidget::updateUI() {
    if (!gem) return;
    updating = true;
    // Rounding matters because 0.29 is held as slightly less: times 100 it is 28.9999992, which
    // truncation would show as 28.
    form->mWidthSlider->setValue(PanelValues::roundedPosition(form->mWidthSlider, gem->getWidth() * 100.0));
    form->mBandSlider->setValue(PanelValues::roundedPosition(form->mBandSlider, gem->getBand() * 100.0));
    const QObject* from = sender();
    PanelValues::showValue(form->mBandBox, gem->getBand(), from);
    PanelValues::showValue(form->mWidthBox, gem->getWidth(), from);
    Util::setWidgetBG(form->mColorPickButton, gem->getInnerColor());
    Util::setWidgetBG(form->mOuterColorButton, gem->getOuterColor());
    updating = false;
}

void GemDrawerWidget::apply(float band, float width) {
    // Each setter rebuilds the rings, the first one still with the old width; the redraw is
    // requested only after both.
    gem->setBand(band);
    gem->setWidth(width);
    if (isVisible()) Util::redrawMainViewport(true, false);
    updateUI();
}

void GemDrawerWidget::controlChanged(const int&) {
    if (updating || !gem) return;
    apply(static_cast<float>(form->mBandSlider->value() * 0.01), static_cast<float>(form->mWidthSlider->value() * 0.01));
}

void GemDrawerWidget::controlChanged(const double&) {
    if (updating || !gem) return;
    apply(static_cast<float>(form->mBandBox->value()), static_cast<float>(form->mWidthBox->value()));
}

void GemDrawerWidget::buttonHit() {
    const QObject* from = sender();
    // A direct call has no sender, matches neither button and ends here.
    if (!gem || (from != form->mColorPickButton && from != form->mOuterColorButton)) return;
    const bool outer = from == form->mOuterColorButton;
    mOpenedColor = outer ? gem->getOuterColor() : gem->getInnerColor();
    mOpenedOuter = outer;
    mHasOpenedColor = true;
    // Must be set before any colour comes back, since it decides which of the two colours that one
    // replaces.
    gem->editingOuterColor = outer;
    ZonelDrawerWidget::showColorPicker();
    savedColor = PanelValues::dialogColor(mOpenedColor);
    if (colorDialog) {
        // The dialog echoes the colour it is given; the mode keeps its own exact value.
        updating = true;
        colorDialog->setCurrentColor(savedColor);
        updating = false;
    }
}

void GemDrawerWidget::colorChanged(const QColor& color) {
    if (DrawerHost::colorTarget() != this || updating || !gem) return;
    applyColor(QMath::Vec4(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                           static_cast<float>(color.blueF()), 1.0f));
}

void GemDrawerWidget::cancelColor() {
    if (DrawerHost::colorTarget() != this || !gem || !mHasOpenedColor) return;
    // Into the colour the dialog was opened for, whatever the mode edits now.
    const bool editing = gem->editingOuterColor;
    // If the dialog was opened for the outer colour and the flag has since turned to the inner
    // one, the outer colour is still the one restored; the flag is then put back.
    gem->editingOuterColor = mOpenedOuter;
    applyColor(mOpenedColor);
    gem->editingOuterColor = editing;
}

void GemDrawerWidget::applyColor(QMath::Vec4 color) {
    // Has to pick the same member as GemDrawer::colorChanged, so that the address handed to the
    // host is that of the colour the lambda changes.
    QMath::Vec4* edited = gem->editingOuterColor ? &gem->outerColor : &gem->innerColor;
    DrawerHost::showUnconfirmed(edited, sizeof *edited, [&] { gem->colorChanged(color); });
    Util::redrawMainViewport(true, false);
    drawGL();
}
