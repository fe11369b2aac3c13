/*
 * Everything here turns on one number, mZoom. sliderChanged converts whichever control was moved
 * into a zoom, then rewrites the other controls, the size warning and the preview from it.
 * reconfigure has to run before each showing, since it sets the mode, the control ranges and the
 * zoom that Cancel returns to. accept closes the dialog, checks the memory estimate and hands the
 * export to the main window. Pixel sizes are worked out in 64 bits, with kTooBig standing for a
 * size that cannot be used.
 */
#include "panels/ExportDialog.h"

#include "ui_ExportDialog.h"

#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/DialogPlaces.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/UtilAlerts.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PreviewWidget.h"

#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Being the largest value, it also fails a plain comparison with the limit, so accept needs no
// separate test for it.
constexpr std::uint64_t kTooBig = std::numeric_limits<std::uint64_t>::max();

// A pixel size as an unsigned 64-bit number; false when it is not finite or does not fit.
bool toPixels(float value, std::uint64_t& out) {
    if (!std::isfinite(value)) return false;
    if (value <= 0.0f) {
        out = 0;
        return true;
    }
    // The constant is 2^64. Converting a float that large to the integer type is undefined, so the
    // test must come before the cast.
    if (double(value) >= 18446744073709551616.0) return false;
    out = std::uint64_t(value);
    return true;
}

// floor(w * h / 2^20), kTooBig when the size is unusable.
std::uint64_t megapixelsOf(float zoom) {
    const QMath::Vec3 size = ZonelApp::instance().getExportSizeForResolution(zoom);
    std::uint64_t w = 0, h = 0, pixels = 0;
    if (!toPixels(size.x, w) || !toPixels(size.y, h)) return kTooBig;
    if (__builtin_mul_overflow(w, h, &pixels)) return kTooBig;
    // The shift rounds down to whole units of 2^20 pixels: 4096 x 4096 gives 16, while 1000 x 1000
    // gives 0.
    return pixels >> 20;
}

std::uint64_t limitMebibytes() { return std::uint64_t(ZonelApp::instance().getMaxExportSize()) >> 20; }

int clampedInt(float value, int high) {
    // Written as a negation so that NaN, which fails every comparison, also gives 1. The upper
    // bound is tested before the cast, so the cast stays in range: 37.8 with a high of 1024 gives
    // 37.
    if (!(value >= 1.0f)) return 1;
    return value >= float(high) ? high : int(value);
}

}  // namespace

ExportDialog::ExportDialog(QWidget* parent) : QDialog(parent), ui(new Ui_ExportDialog) {
    ui->setupUi(this);
    DialogPlaces::keep(this);
    setModal(true);
    // Four controls share one slot, which tells them apart by sender().
    connect(ui->mRezSlider, &QSlider::valueChanged, this, &ExportDialog::sliderChanged);
    connect(ui->mRezBox, &QSpinBox::valueChanged, this, &ExportDialog::sliderChanged);
    connect(ui->mWidthBox, &QSpinBox::valueChanged, this, &ExportDialog::sliderChanged);
    connect(ui->mHeightBox, &QSpinBox::valueChanged, this, &ExportDialog::sliderChanged);
    connect(ui->mWidthBox, &QSpinBox::editingFinished, this, &ExportDialog::adjustPixelSizeInputs);
    connect(ui->mHeightBox, &QSpinBox::editingFinished, this, &ExportDialog::adjustPixelSizeInputs);
    connect(ui->mBestQualityButton, &QAbstractButton::clicked, this, &ExportDialog::hitQualityButton);
    connect(ui->mGoodQualityButton, &QAbstractButton::clicked, this, &ExportDialog::hitQualityButton);
    connect(ui->mGlowOnlyBox, &QAbstractButton::clicked, this, &ExportDialog::hitQualityButton);
    mZoom = 32.0f;
    mSVGMode = false;
    mUpdating = false;
}

ExportDialog::~ExportDialog() { delete ui; }

int ExportDialog::getAA() { return ui->mBestQualityButton->isChecked() ? 2 : 1; }

bool ExportDialog::glowOnly() { return ui->mGlowOnlyBox->isChecked(); }

int ExportDialog::getGlowSampling() {
    // The "or" binds before the "?", so either condition alone gives 1.
    return Prefs::instance().hqGlow || ui->mBestQualityButton->isChecked() ? 1 : 4;
}

std::uint64_t ExportDialog::estimateMebibytes(float zoom, int aa) {
    const std::uint64_t mp = megapixelsOf(zoom);
    // For 4096 x 4096 pixels mp is 16: the estimate is 64 with aa 1 and 256 with aa 2, as
    // anti-aliasing multiplies both sides.
    const std::uint64_t factor = 4 * std::uint64_t(aa) * std::uint64_t(aa);
    std::uint64_t estimate = 0;
    if (mp == kTooBig || __builtin_mul_overflow(mp, factor, &estimate)) return kTooBig;
    return estimate;
}

void ExportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    mClosing = false;
    // Every showing starts as a new dialog would: at the first control of the tab order, with OK
    // the default button. Cancel, clicked when the dialog last closed, would otherwise keep the
    // focus or stay the default and take Return.
    if (QPushButton* ok = ui->mButtonBox->button(QDialogButtonBox::Ok)) ok->setDefault(true);
    (mSVGMode ? static_cast<QWidget*>(ui->mRezBox) : static_cast<QWidget*>(ui->mWidthBox))->setFocus(Qt::TabFocusReason);
    // sliderChanged skips the preview while the dialog is hidden, so the first picture has to be
    // drawn here.
    ui->mGLView->draw(mZoom, getAA(), glowOnly());
}

void ExportDialog::sliderChanged(const int& value) {
    // The setValue calls below emit valueChanged and come back into this slot; mUpdating ends
    // those nested calls.
    if (mUpdating || mClosing) return;
    mUpdating = true;
    ZonelApp& app = ZonelApp::instance();
    QObject* from = sender();
    if (from) Loggin::instance()(LogLevel::Echo, "changed value of %s\n", from->objectName().toLocal8Bit().constData());

    // For a sender that is none of the four number controls, z stays at mZoom and value is
    // ignored. The calls with 0 rely on this to refresh everything at the present zoom.
    float z = mZoom;
    if (from == ui->mRezSlider || from == ui->mRezBox)
        z = float(value);
    else if (from == ui->mWidthBox)
        z = app.getZoomForCanvasPixelWidth(float(value));
    else if (from == ui->mHeightBox)
        z = app.getZoomForCanvasPixelHeight(float(value));
    // NaN keeps the previous zoom; infinity or anything above 1024 becomes 1024.
    if (!(z <= float(kMaxZoom))) z = std::isnan(z) ? mZoom : float(kMaxZoom);

    // The two zoom controls show whole numbers from 1 up, but mZoom keeps the fraction: a typed
    // width that needs 37.8 shows 37 and is still exported at 37.8.
    ui->mRezSlider->setValue(clampedInt(z, kMaxZoom));
    ui->mRezBox->setValue(clampedInt(z, kMaxZoom));

    const QMath::Vec3 size = app.getExportSizeForResolution(z);
    std::uint64_t w = 0, h = 0;
    const bool usable = toPixels(size.x, w) && toPixels(size.y, h);
    const std::uint64_t mp = megapixelsOf(z);
    const bool tooBig = mp == kTooBig || mp > std::numeric_limits<std::uint64_t>::max() / 4 || mp * 4 > limitMebibytes();
    ui->mSizeBox->setText(tooBig ? "Image too big!  Try reducing zoom!" : "");

    app.mExportGlowSampling = getGlowSampling();
    if (isVisible()) ui->mGLView->draw(z, getAA(), glowOnly());

    auto boxValue = [](std::uint64_t v) { return int(std::min<std::uint64_t>(v, std::uint64_t(std::numeric_limits<int>::max()))); };
    if (usable) {
        // The box being typed in is left alone, so its text does not change under the user;
        // adjustPixelSizeInputs settles it when editing ends.
        if (from != ui->mWidthBox) ui->mWidthBox->setValue(boxValue(w));
        if (from != ui->mHeightBox) ui->mHeightBox->setValue(boxValue(h));
    }
    mZoom = z;
    mUpdating = false;
}

void ExportDialog::hitQualityButton() { sliderChanged(0); }

void ExportDialog::adjustPixelSizeInputs() {
    Loggin::instance()(LogLevel::Info, "adjusting export size inputs!\n");
    // Both sizes are taken from one zoom before either box is written, because writing a different
    // value runs sliderChanged, which can move mZoom.
    const QMath::Vec3 size = ZonelApp::instance().getExportSizeForResolution(mZoom);
    std::uint64_t w = 0, h = 0;
    if (!toPixels(size.x, w) || !toPixels(size.y, h)) return;
    const std::uint64_t most = std::uint64_t(std::numeric_limits<int>::max());
    ui->mWidthBox->setValue(int(std::min(w, most)));
    ui->mHeightBox->setValue(int(std::min(h, most)));
}

void ExportDialog::reconfigure(bool svg) {
    mSVGMode = svg;
    mClosing = false;
    // Has to be read before the new maximums are set, since lowering one below a control's value
    // can change mZoom.
    mZoomAtOpening = mZoom;
    Loggin::instance()(LogLevel::Info, "Reconfiguring export dialog for SVG mode = %i\n", svg ? 1 : 0);
    for (QWidget* w : {static_cast<QWidget*>(ui->mHeightLabel), static_cast<QWidget*>(ui->mWidthLabel),
                       static_cast<QWidget*>(ui->mGoodQualityButton), static_cast<QWidget*>(ui->mBestQualityButton),
                       static_cast<QWidget*>(ui->mQualityLabel), static_cast<QWidget*>(ui->mWidthBox),
                       static_cast<QWidget*>(ui->mHeightBox), static_cast<QWidget*>(ui->mSizeBox),
                       static_cast<QWidget*>(ui->mGlowOnlyBox)})
        w->setVisible(!svg);
    ui->mSVGWarning->setVisible(svg);
    ui->mGLView->mSVGMode = svg;

    ZonelApp& app = ZonelApp::instance();
    ZonelDrawer* drawer = app.getCurrentDrawer();
    if (drawer && !drawer->supportsSVG()) {
        ui->mSVGWarning->setText(
            QString::fromStdString(drawer->getName() + " mode doesn't support SVG export.  Using standard rendering.\n"));
    } else {
        ui->mSVGWarning->setText("");
    }

    // These are the zooms at which each side would reach kMaxSide pixels, and the smaller one sets
    // the limit. If they are 48.5 and 60, m is 48; a result that is not finite sets no limit.
    const float byWidth = app.getZoomForCanvasPixelWidth(float(kMaxSide));
    const float byHeight = app.getZoomForCanvasPixelHeight(float(kMaxSide));
    int m = kMaxZoom;
    if (std::isfinite(byWidth)) m = std::min(m, std::max(1, int(byWidth)));
    if (std::isfinite(byHeight)) m = std::min(m, std::max(1, int(byHeight)));
    // The slider stops at 200 to stay usable, while the number box goes on to m: with m at 1024
    // their maximums are 200 and 1024.
    ui->mRezSlider->setMaximum(m > 199 ? 200 : m);
    ui->mRezBox->setMaximum(m);
    sliderChanged(0);
}

void ExportDialog::accept() {
    ScopedBlock block("accept");
    Loggin::instance()(LogLevel::Info, "export...accepted!\n");
    // Set before the dialog hides, so a box losing focus cannot change the zoom about to be
    // exported.
    mClosing = true;
    QDialog::accept();
    // The export runs at mZoom, which a typed pixel size can raise above the number box's
    // maximum: the estimate is of that zoom.
    const std::uint64_t estimate = estimateMebibytes(mZoom, getAA());
    // SVG export skips the memory limit.
    if (mSVGMode || estimate <= limitMebibytes()) {
        if (MainWindow* window = MainWindow::getMW()) window->finishExport();
    } else {
        Util::showAlert(
            "Unable to export at this size. Try reducing zoom.  The maximum image sizebefore downsampling is about 2 "
            "GB).");
    }
}

void ExportDialog::reject() {
    Loggin::instance()(LogLevel::Info, "export...rejected!\n");
    mClosing = true;
    // Only the number goes back here; the controls are rewritten by reconfigure before the next
    // export.
    mZoom = mZoomAtOpening;
    QDialog::reject();
}
