/*
 * Keeps the Document page's controls and the document's settings in step, in both directions.
 * updateUI copies the document into the controls; a handler finds the changed control through
 * sender(), writes the document, sets any partner control and asks for a redraw. Qt emits a change
 * signal for values set by code too, so mUpdating is raised around both directions to stop a write
 * from echoing back. The document is fetched afresh on each call, so the page holds no copy that
 * could go stale.
 */
#include "panels/GridWidget.h"

#include "core/DocData.h"
#include "core/PreparedPicture.h"
#include "core/ZonelApp.h"
#include "drawers/DrawerCore.h"
#include "drawers/DrawerHost.h"
#include "foundation/QMath.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilWidgets.h"
#include "mainwindow/MainWindow.h"

#include "ui_GridWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A document value as a box position: not a number counts as the box's minimum, anything else
// is held to its range.
double boxValue(double value, const QDoubleSpinBox* box) {
    // Tested first because every comparison with NaN is false, so std::clamp would hand it back
    // unchanged.
    if (std::isnan(value)) return box->minimum();
    return std::clamp(value, box->minimum(), box->maximum());
}

// Scales bytes to 0..1, so 255 becomes 1.0 and 51 becomes 0.2.
QMath::Vec4 colorOf(const unsigned char rgba[4]) {
    return QMath::Vec4(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
}

// Compared with 0 rather than 1 because the remainder takes the sign of the size: -3 % 2 is -1,
// which is still odd.
bool isOdd(std::int64_t size) { return size % 2 != 0; }

}  // namespace

GridWidget::GridWidget(QWidget* parent) : PNLItem(parent), ui(new Ui_GridWidget) {
    ui->setupUi(this);
    for (QSlider* slider : {ui->mOutlineWidthSlider, ui->mOpacitySlider})
        connect(slider, &QSlider::valueChanged, this, &GridWidget::sliderMoved);
    for (QSpinBox* box : {ui->mWidthBox, ui->mHeightBox})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &GridWidget::sliderMoved);
    for (QDoubleSpinBox* box : {ui->mOutlineWidthSpinner, ui->mOpacitySpinner})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &GridWidget::spinner);
    for (QCheckBox* box : {ui->mShowGridButton, ui->mBorderBox, ui->mEmptyGridBox, ui->mHalftoneBox, ui->mWrappedBox})
        connect(box, &QCheckBox::stateChanged, this, &GridWidget::checkBoxHit);
    // The combo box can share the check boxes' slot because both signals carry an int, which
    // checkBoxHit ignores in favour of reading the controls.
    connect(ui->mCanvasBGBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &GridWidget::checkBoxHit);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{ui->mColorPickButton, ui->mCanvasColorButton})
        connect(button, &QAbstractButton::clicked, this, &GridWidget::buttonHit);
    connect(ui->mChooseCanvasImageButton, &QPushButton::clicked, this, &GridWidget::chooseCanvasImage);
    mUpdating = false;
}

GridWidget::~GridWidget() { delete ui; }

void GridWidget::updateUI() {
    mUpdating = true;
    const DocData& d = ZonelApp::instance().docData();

    // The float product, truncated without an undefined conversion, then held to the slider.
    ui->mOutlineWidthSlider->setValue(
        std::clamp(DrawerCore::truncToInt(static_cast<float>(1000.0f * d.outlineWidth)), 0, 500));
    ui->mOutlineWidthSpinner->setValue(boxValue(d.outlineWidth, ui->mOutlineWidthSpinner));
    ui->mShowGridButton->setChecked(!d.gridDisabled);
    ui->mWidthBox->setValue(d.cropX1);
    ui->mHeightBox->setValue(d.cropY1);
    ui->mBorderBox->setChecked(!d.exportBorders);
    ui->mEmptyGridBox->setChecked(d.HideGrid);
    ui->mHalftoneBox->setChecked(d.halftone);
    // The document stores transparency, the controls show opacity. A stored 55 puts the slider at
    // 200 and the spinner at about 0.78.
    ui->mOpacitySpinner->setValue(double(1.0f - d.ZonelTransparency / 255.0f));
    ui->mOpacitySlider->setValue(255 - d.ZonelTransparency);

    if (ui->mWrappedBox->isChecked() != d.wrapped) ui->mWrappedBox->setChecked(d.wrapped);
    ui->mBorderBox->setVisible(!d.wrapped);
    // Sizes from any document: the differences of two 32-bit ends fit in 64 bits.
    const std::int64_t width = std::int64_t(d.cropX1) - d.cropX0;
    const std::int64_t height = std::int64_t(d.cropY1) - d.cropY0;
    // The parity is that of end minus start, not of the number in the size box: cropX0 = 2 and
    // cropX1 = 11 give 9, which shows the warning on a wrapped canvas.
    ui->mEvenWarning->setVisible(d.wrapped && (isOdd(width) || isOdd(height)));

    // The canvas type doubles as the item index, here and in checkBoxHit, so the combo box's items
    // must stay in the enum's order.
    ui->mCanvasBGBox->setCurrentIndex(d.canvasType <= ZonelApp::ImageTransparent ? d.canvasType : 0);
    ui->mCanvasColorButton->setEnabled(true);

    Util::setWidgetBG(ui->mColorPickButton, colorOf(d.gridColor));
    Util::setWidgetBG(ui->mCanvasColorButton, colorOf(d.canvasColor));
    // A handler that calls updateUI loses its own guard here, so it must not set further controls
    // afterwards and expect silence.
    mUpdating = false;
}

// updateUI's setValue is held to these maxima, so they must be raised before a larger canvas can
// be shown in full.
void GridWidget::updateInterfaceForCurrentVersion() {
    ui->mWidthBox->setMaximum(ZonelApp::ZONEL_WIDTH);
    ui->mHeightBox->setMaximum(ZonelApp::ZONEL_HEIGHT);
}

void GridWidget::sliderMoved(int value) {
    if (mUpdating) return;
    mUpdating = true;
    ZonelApp& core = ZonelApp::instance();
    DocData& d = core.docData();
    QObject* from = sender();
    if (from == ui->mOutlineWidthSlider) {
        // The slider counts thousandths: 25 stores 0.025. The guard keeps the spinner, which
        // rounds to its own decimals, from writing its rounded value back over this one.
        d.outlineWidth = value / 1000.0f;
        ui->mOutlineWidthSpinner->setValue(value / 1000.0);
    } else if (from == ui->mWidthBox) {
        d.cropX1 = value;
        core.canvasResizedOutsideHistory();
        core.pan(0, 0);
        // Refreshes the odd-size warning as well: with cropX0 at 0, going from 10 to 11 on a
        // wrapped canvas makes it appear.
        updateUI();
    } else if (from == ui->mHeightBox) {
        d.cropY1 = value;
        core.canvasResizedOutsideHistory();
        core.pan(0, 0);
        updateUI();
    } else if (from == ui->mOpacitySlider) {
        d.ZonelTransparency = static_cast<std::uint8_t>(255 - value);
        ui->mOpacitySpinner->setValue(value / 255.0);
    }
    Util::redrawMainViewport(true, false);
    mUpdating = false;
}

void GridWidget::spinner(double value) {
    if (mUpdating) return;
    mUpdating = true;
    DocData& d = ZonelApp::instance().docData();
    QObject* from = sender();
    // The boxes hold their values within 0..0.5 and 0..1, so the conversions below are defined.
    if (from == ui->mOutlineWidthSpinner) {
        d.outlineWidth = static_cast<float>(value);
        // The slider may be coarser than the box: 0.0125 puts it at 12. Without the guard it would
        // answer by storing 0.012.
        ui->mOutlineWidthSlider->setValue(static_cast<int>(value * 1000));
    } else if (from == ui->mOpacitySpinner) {
        // The result is truncated through int before it is narrowed to a byte: 0.5 gives 127.5,
        // stored as 127.
        d.ZonelTransparency = static_cast<std::uint8_t>(static_cast<int>(255 - value * 255));
        ui->mOpacitySlider->setValue(static_cast<int>(255 * value));
    }
    Util::redrawMainViewport(true, false);
    mUpdating = false;
}

void GridWidget::checkBoxHit(int) {
    if (mUpdating) return;
    mUpdating = true;
    ZonelApp& core = ZonelApp::instance();
    DocData& d = core.docData();
    // All the boxes are written back whichever one changed, so the controls must already match the
    // document; otherwise a click on one would store stale values from the others.
    d.HideGrid = ui->mEmptyGridBox->isChecked();
    d.gridDisabled = !ui->mShowGridButton->isChecked();
    // A combo box with nothing selected reports -1, which is raised to the first type.
    core.setCanvasMode(static_cast<ZonelApp::CanvasType>(std::max(ui->mCanvasBGBox->currentIndex(), 0)));
    d.exportBorders = !ui->mBorderBox->isChecked();
    d.halftone = ui->mHalftoneBox->isChecked();
    d.wrapped = ui->mWrappedBox->isChecked();

    QObject* from = sender();
    if (from == ui->mCanvasBGBox) {
        const bool wantsImage = d.canvasType == ZonelApp::ImageColor || d.canvasType == ZonelApp::ImageTransparent;
        // An image type without an image asks for one at once. If no file is chosen, the type
        // stays as selected.
        if (wantsImage && !d.mCanvasImageBuffer) chooseCanvasImage();
        updateUI();
    } else if (from == ui->mWrappedBox) {
        updateUI();
    } else if (from == ui->mHalftoneBox) {
        Util::updateGUIValues(false);
    }
    Util::redrawMainViewport(true, false);
    mUpdating = false;
}

void GridWidget::buttonHit() {
    if (mUpdating) return;
    MainWindow* window = MainWindow::getMW();
    if (!window) return;
    QObject* from = sender();
    if (from == ui->mColorPickButton)
        window->changeGridColor();
    else if (from == ui->mCanvasColorButton)
        window->changeCanvasColor();
}

// Reached from its button and from checkBoxHit. An empty path leaves the canvas image alone, but
// the controls are still refreshed and the focus still goes to the canvas.
void GridWidget::chooseCanvasImage() {
    ZonelApp& core = ZonelApp::instance();
    const std::string path = Util::runFileDialog(this, Util::FileDialogKind::Open, "Import Zonel Texture",
                                                 core.mZNLDirectory, Util::imageFiles());
    if (!path.empty()) PreparedPictures::giveCanvasImage(core, path);
    updateUI();
    DrawerHost::focusOnZonels();
}

void GridWidget::leaveEvent(QEvent*) {
    // The search covers direct children, not deeper ones, so the two size boxes are also cleared
    // by name.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->clearFocus();
    ui->mWidthBox->clearFocus();
    ui->mHeightBox->clearFocus();
    DrawerHost::focusOnZonels();
}
