/*
 * Edits the live document settings in place. The constructor copies the settings and the line
 * preview preference, fills the controls and only then connects them; from there each slot writes
 * its value straight into the document and redraws. mUpdating stops the outline slider and box
 * from answering each other. OK and Cancel both go through restoreLinePreview, and Cancel then
 * copies the saved record back.
 */
#include "panels/DocumentSettingsWidget.h"

#include "ui_CanvasSizeDialog.h"

#include "core/ZonelApp.h"
#include "foundation/DialogPlaces.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/UtilBridge.h"

#include <algorithm>

DocumentSettingsWidget::DocumentSettingsWidget(QWidget* parent) : QDialog(parent), ui(new Ui_CanvasSizeDialog) {
    ui->setupUi(this);
    DialogPlaces::keep(this);
    // Closing also deletes the dialog, so a caller must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    ZonelApp& app = ZonelApp::instance();
    DocData& d = app.docData();
    mSavedDocData = d;
    mUpdating = false;

    // The canvas stays inside the allocated grid.
    ui->mWidthBox->setMaximum(std::min(512, ZonelApp::ZONEL_WIDTH));
    ui->mHeightBox->setMaximum(std::min(512, ZonelApp::ZONEL_HEIGHT));
    // Filled before the connections are made, so opening the dialog writes nothing. A size above
    // the maximum shows as the maximum, while the document keeps its own until the box is changed.
    ui->mHeightBox->setValue(d.cropY1);
    ui->mWidthBox->setValue(d.cropX1);
    // The slider counts whole thousandths and drops the rest: a width of 0.0255 shows as 25.
    ui->mOutlineWidthSlider->setValue(static_cast<int>(d.outlineWidth * 1000.0f));
    ui->mOutlineWidthSpinner->setValue(d.outlineWidth);
    ui->mBorderBox->setChecked(!d.exportBorders);

    connect(ui->mHeightBox, &QSpinBox::valueChanged, this, &DocumentSettingsWidget::slider);
    connect(ui->mWidthBox, &QSpinBox::valueChanged, this, &DocumentSettingsWidget::slider);
    connect(ui->mOutlineWidthSlider, &QSlider::valueChanged, this, &DocumentSettingsWidget::slider);
    connect(ui->mOutlineWidthSpinner, &QDoubleSpinBox::valueChanged, this, &DocumentSettingsWidget::doubleSpinner);
    connect(ui->mBorderBox, &QCheckBox::stateChanged, this, &DocumentSettingsWidget::checkBox);
    connect(ui->mButtonBox, &QDialogButtonBox::accepted, this, &DocumentSettingsWidget::accept);
    connect(ui->mButtonBox, &QDialogButtonBox::rejected, this, &DocumentSettingsWidget::reject);

    Prefs& prefs = Prefs::instance();
    mSavedHQLinePreview = prefs.hqLinePreview;
    prefs.hqLinePreview = true;
    prefs.setCallback();
    Util::redrawMainViewport(true, false);
}

DocumentSettingsWidget::~DocumentSettingsWidget() {
    // Destroyed without OK or Cancel: the preference is put back all the same.
    if (!mClosed) restoreLinePreview();
    delete ui;
}

// Setting mClosed does two jobs: the destructor does not restore a second time, and the slots
// ignore a box that still reports a value while the dialog closes.
void DocumentSettingsWidget::restoreLinePreview() {
    mClosed = true;
    Prefs& prefs = Prefs::instance();
    prefs.hqLinePreview = mSavedHQLinePreview;
    prefs.setCallback();
}

void DocumentSettingsWidget::slider(const int& value) {
    if (mUpdating || mClosed) return;
    Loggin::instance()(LogLevel::Echo, "doxSlider:  %s\n", sender() ? sender()->objectName().toLocal8Bit().constData() : "");
    mUpdating = true;
    ZonelApp& app = ZonelApp::instance();
    DocData& d = app.docData();
    QObject* s = sender();
    if (s == ui->mOutlineWidthSlider) {
        const float width = static_cast<float>(value) * 0.001f;
        // This emits the box's own signal, but doubleSpinner returns at once because mUpdating is
        // set. The document therefore gets the slider's width, not one rounded by the box.
        ui->mOutlineWidthSpinner->setValue(width);
        d.outlineWidth = width;
    } else if (s == ui->mHeightBox) {
        d.cropY1 = value;
        app.canvasResizedOutsideHistory();
        app.pan(0, 0);
    } else if (s == ui->mWidthBox) {
        d.cropX1 = value;
        app.canvasResizedOutsideHistory();
        app.pan(0, 0);
    }
    Util::redrawMainViewport(true, false);
    mUpdating = false;
}

void DocumentSettingsWidget::doubleSpinner(const double& value) {
    if (mUpdating || mClosed) return;
    mUpdating = true;
    // A box value of 0.0255 moves the slider to 25; without the guard the slider would answer with
    // 0.025 and overwrite the finer value.
    ui->mOutlineWidthSlider->setValue(static_cast<int>(value * 1000.0));
    ZonelApp::instance().docData().outlineWidth = static_cast<float>(value);
    Util::redrawMainViewport(true, false);
    mUpdating = false;
    Loggin::instance()(LogLevel::Echo, "doxSpinner:  %s\n", sender() ? sender()->objectName().toLocal8Bit().constData() : "");
}

void DocumentSettingsWidget::checkBox(const int& state) {
    if (mUpdating || mClosed) return;
    Util::redrawMainViewport(true, false);
    // The box means the opposite of the flag, as in the constructor: checked stores false.
    ZonelApp::instance().docData().exportBorders = !ui->mBorderBox->isChecked();
    Loggin::instance()(LogLevel::Echo, "Doxcheckbox:  %s[%i]\n",
                       sender() ? sender()->objectName().toLocal8Bit().constData() : "", state);
}

void DocumentSettingsWidget::accept() {
    ScopedBlock block("DocumentSettingsWidget::accept");
    restoreLinePreview();
    Util::redrawMainViewport(true, false);
    QDialog::accept();
}

void DocumentSettingsWidget::reject() {
    ScopedBlock block("DocumentSettingsWidget::reject");
    restoreLinePreview();
    // Comes after mClosed is set, so no late control signal can write over the restored record.
    // The canvas size may have changed with it, hence the resize call and the scroll bar update.
    ZonelApp::instance().docData() = mSavedDocData;
    ZonelApp::instance().canvasResizedOutsideHistory();
    Util::updateScrollBars();
    Util::redrawMainViewport(true, false);
    QDialog::reject();
}
