#include "modes/CubeDrawerWidget.h"

#include "modes/CubeDrawer.h"
#include "drawers/DrawerGLWidget.h"
#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilWidgets.h"

#include "ui_CubeDrawer.h"

#include <QColorDialog>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

int toByte(float v) { return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) : 0; }

}  // namespace

CubeDrawerWidget::CubeDrawerWidget() : form(new Ui_CubeDrawer) {
    form->setupUi(this);
    form->mGLWidget->setPanel(this);
    glWidget = form->mGLWidget;

    connect(form->mLocalitySlider, &QSlider::valueChanged, this,
            static_cast<void (CubeDrawerWidget::*)(const int&)>(&CubeDrawerWidget::controlChanged));
    connect(form->mColorPickButton, &QToolButton::clicked, this, &CubeDrawerWidget::buttonHit);
    connect(form->mColorBox, &QRadioButton::clicked, this, &CubeDrawerWidget::buttonHit);
    connect(form->mWhiteBox, &QRadioButton::clicked, this, &CubeDrawerWidget::buttonHit);
    setMouseTracking(true);
}

CubeDrawerWidget::~CubeDrawerWidget() { delete form; }

void CubeDrawerWidget::setDrawer(ZonelDrawer* d) {
    ZonelDrawerWidget::setDrawer(d);
    cube = dynamic_cast<CubeDrawer*>(d);
}

void CubeDrawerWidget::updateUI() {
    if (!cube) return;
    updating = true;
    // Rounded, not truncated: 0.29 is stored as 0.2899999917 and must show as 29.
    const double locality = static_cast<double>(cube->getCurrentLocality()) * 100.0;
    form->mLocalitySlider->setValue(std::isfinite(locality) ? static_cast<int>(std::lround(locality)) : 0);
    // Checking one button of the exclusive pair unchecks the other.
    if (cube->getUseColorPreview())
        form->mColorBox->setChecked(true);
    else
        form->mWhiteBox->setChecked(true);
    Util::setWidgetBG(form->mColorPickButton, cube->getCurrentColor());
    updating = false;
}

void CubeDrawerWidget::controlChanged(const int&) {
    // While updateUI moves the slider the light already holds the value: writing the slider's
    // hundredths back would round away what the document stored.
    if (updating || !cube) return;
    cube->setCurrentLocality(static_cast<float>(form->mLocalitySlider->value() / 100.0));
    drawGL();
    Util::redrawMainViewport(true, false);
}

void CubeDrawerWidget::buttonHit() {
    const QObject* from = sender();
    if (from == form->mColorPickButton) {
        showColorPicker();
    } else if (from == form->mColorBox || from == form->mWhiteBox) {
        if (cube) cube->setUseColorPreview(form->mColorBox->isChecked());
        drawGL();
    }
}

void CubeDrawerWidget::showColorPicker() {
    Loggin::instance()(LogLevel::Echo, "Cube drawer show color picker!\n");
    if (!cube) return;
    const QMath::Vec4 c = cube->getCurrentColor();
    std::copy(std::begin(cube->lightColor), std::end(cube->lightColor), mOpenedColors.begin());
    mHasOpenedColor = true;
    DrawerHost::setColorTarget(this);
    DrawerHost::showColorPicker();
    savedColor = QColor(toByte(c.r), toByte(c.g), toByte(c.b), 255);
    if (colorDialog) {
        // The dialog echoes the colour it is given; the light keeps its own exact value.
        updating = true;
        colorDialog->setCurrentColor(savedColor);
        updating = false;
    }
}

void CubeDrawerWidget::colorChanged(const QColor& color) {
    if (DrawerHost::colorTarget() != this || updating || !drawer) return;
    applyColor(QMath::Vec4(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                           static_cast<float>(color.blueF()), 1.0f));
}

void CubeDrawerWidget::cancelColor() {
    if (DrawerHost::colorTarget() != this || !cube || !mHasOpenedColor) return;
    // Every light gets back the colour it had when the dialog opened: the editor may have moved
    // on to another light meanwhile, which then took the dialog's colours as well.
    DrawerHost::showUnconfirmed(cube->lightColor, sizeof cube->lightColor,
                                [&] { std::copy(mOpenedColors.begin(), mOpenedColors.end(), cube->lightColor); });
    Util::setWidgetBG(form->mColorPickButton, cube->getCurrentColor());
    Util::redrawMainViewport(true, false);
    drawGL();
}

void CubeDrawerWidget::applyColor(QMath::Vec4 color) {
    if (!drawer) return;
    if (cube)
        DrawerHost::showUnconfirmed(cube->lightColor, sizeof cube->lightColor, [&] { drawer->colorChanged(color); });
    else
        drawer->colorChanged(color);
    Util::setWidgetBG(form->mColorPickButton, cube ? cube->getCurrentColor() : color);
    Util::redrawMainViewport(true, false);
    drawGL();
}
