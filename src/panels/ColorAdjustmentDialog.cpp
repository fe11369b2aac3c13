#include "panels/ColorAdjustmentDialog.h"

#include "ui_AdjustmentsDialog.h"

#include "core/UndoField.h"
#include "core/ZonelApp.h"
#include "foundation/DialogPlaces.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/UtilBridge.h"

#include <QDoubleSpinBox>
#include <QSlider>

ColorAdjustmentDialog::ColorAdjustmentDialog(QWidget* parent) : QDialog(parent), ui(new Ui_AdjustmentsDialog) {
    ui->setupUi(this);
    DialogPlaces::keep(this);
    auto slider = qOverload<const int&>(&ColorAdjustmentDialog::valueChanged);
    auto spinner = qOverload<const double&>(&ColorAdjustmentDialog::valueChanged);
    connect(ui->mHueSlider, &QSlider::valueChanged, this, slider);
    connect(ui->mHueSpinner, &QDoubleSpinBox::valueChanged, this, spinner);
    connect(ui->mSatSlider, &QSlider::valueChanged, this, slider);
    connect(ui->mSatSpinner, &QDoubleSpinBox::valueChanged, this, spinner);
    connect(ui->mBrightnessSlider, &QSlider::valueChanged, this, slider);
    connect(ui->mBrightnessSpinner, &QDoubleSpinBox::valueChanged, this, spinner);
    connect(ui->mContrastSlider, &QSlider::valueChanged, this, slider);
    connect(ui->mContrastSpinner, &QDoubleSpinBox::valueChanged, this, spinner);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ColorAdjustmentDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ColorAdjustmentDialog::reject);
    mUpdating = false;
}

ColorAdjustmentDialog::~ColorAdjustmentDialog() {
    if (mOpen) ZonelApp::instance().releaseAutosave();
    delete ui;
}

void ColorAdjustmentDialog::begin() {
    ScopedBlock block("ColorAdjustmentDialog::begin");
    ZonelApp& app = ZonelApp::instance();
    // Begun again while open: the preview goes first, so the snapshot stays the user's colours.
    if (mOpen) app.restorePreviousState();
    // An edit still open (a stroke, a clear, a selection change) is closed first, so that it keeps
    // its own undo step; the snapshot is then the document as it is now, even with no history yet.
    app.finishUndoLayer();
    app.copyToPrevoiusState();
    // The autosave keeps the document as it is now, never colours the user has not accepted.
    app.holdAutosave();
    mOpen = true;

    mUpdating = true;
    ui->mBrightnessSlider->setValue(100);
    ui->mBrightnessSpinner->setValue(100);
    ui->mContrastSlider->setValue(100);
    ui->mContrastSpinner->setValue(100);
    ui->mHueSlider->setValue(0);
    ui->mHueSpinner->setValue(0);
    ui->mSatSlider->setValue(100);
    ui->mSatSpinner->setValue(100);
    mUpdating = false;
}

void ColorAdjustmentDialog::valueChanged(const int& value) {
    if (mUpdating) return;
    mUpdating = true;
    QObject* s = sender();
    if (s == ui->mBrightnessSlider)
        ui->mBrightnessSpinner->setValue(value);
    else if (s == ui->mHueSlider)
        ui->mHueSpinner->setValue(value);
    else if (s == ui->mSatSlider)
        ui->mSatSpinner->setValue(value);
    else if (s == ui->mContrastSlider)
        ui->mContrastSpinner->setValue(value);
    if (mOpen) apply();  // a box left as the dialog closes changes nothing
    mUpdating = false;
}

void ColorAdjustmentDialog::valueChanged(const double& value) {
    if (mUpdating) return;
    mUpdating = true;
    QObject* s = sender();
    const int truncated = static_cast<int>(value);  // toward zero; the slider clamps to its range
    if (s == ui->mBrightnessSpinner)
        ui->mBrightnessSlider->setValue(truncated);
    else if (s == ui->mHueSpinner)
        ui->mHueSlider->setValue(truncated);
    else if (s == ui->mSatSpinner)
        ui->mSatSlider->setValue(truncated);
    else if (s == ui->mContrastSpinner)
        ui->mContrastSlider->setValue(truncated);
    if (mOpen) apply();  // a box left as the dialog closes changes nothing
    mUpdating = false;
}

void ColorAdjustmentDialog::apply() {
    ScopedBlock block("ColorAdjustmentDialog::apply");
    const float saturation = static_cast<float>(ui->mSatSpinner->value());
    const float hue = static_cast<float>(ui->mHueSpinner->value());
    const float contrast = static_cast<float>(ui->mContrastSpinner->value());
    const float brightness = static_cast<float>(ui->mBrightnessSpinner->value());
    Loggin::instance()(LogLevel::Info, "Adjusting colors: brightness %g, contrast %g, hue %g, saturation %g\n",
                       double(brightness), double(contrast), double(hue), double(saturation));
    ZonelApp& app = ZonelApp::instance();
    app.restorePreviousState();
    // At the neutral values the snapshot's colours are the answer; the colour conversion would
    // round some of them by one step.
    if (hue == 0.0f && saturation == 100.0f && contrast == 100.0f && brightness == 100.0f) {
        Util::redrawMainViewport(true, false);
        return;
    }
    app.adjustSelection(brightness, contrast, hue, saturation);
}

void ColorAdjustmentDialog::accept() {
    ScopedBlock block("ColorAdjustmentDialog::accept");
    if (!mOpen) return QDialog::accept();  // shown without begin: there is no snapshot of ours
    ZonelApp& app = ZonelApp::instance();
    // The step is recorded from the colours at opening: back to the snapshot, open the state
    // (which snapshots the restored document when the history is empty), adjust again, close.
    app.restorePreviousState();
    app.addUndoState(UndoField::Cells, "Color Adjustment");
    app.setNeedsSave();
    apply();
    app.finishUndoLayer();
    app.releaseAutosave();
    mOpen = false;
    Util::redrawMainViewport(true, false);
    QDialog::accept();
}

void ColorAdjustmentDialog::reject() {
    ScopedBlock block("ColorAdjustmentDialog::reject");
    if (!mOpen) return QDialog::reject();
    ZonelApp& app = ZonelApp::instance();
    app.restorePreviousState();
    Util::redrawMainViewport(true, false);
    app.releaseAutosave();
    mOpen = false;
    QDialog::reject();
}
