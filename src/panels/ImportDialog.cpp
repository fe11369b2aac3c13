#include "panels/ImportDialog.h"

#include "ui_ImportDialog.h"

#include "core/Errand.h"
#include "core/UndoField.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/BusyWork.h"
#include "foundation/DialogPlaces.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/UtilBridge.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

ImportDialog::ImportDialog(QWidget* parent) : QDialog(parent), ui(new Ui_ImportDialog) {
    ui->setupUi(this);
    DialogPlaces::keep(this);
    connect(ui->mOneToOneBox, &QRadioButton::clicked, this, &ImportDialog::buttonPressed);
    connect(ui->mScaledBox, &QRadioButton::clicked, this, &ImportDialog::buttonPressed);
    connect(ui->mSampledBox, &QRadioButton::clicked, this, &ImportDialog::buttonPressed);
    connect(ui->mScaleFactorSpinner, &QDoubleSpinBox::valueChanged, this, &ImportDialog::valueChanged);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ImportDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ImportDialog::reject);
    ui->label_2->setEnabled(false);
    ui->mScaleFactorSpinner->setEnabled(false);

    ZonelApp& app = ZonelApp::instance();
    // An edit still open keeps its own undo step; the snapshot is the document as it is now.
    app.finishUndoLayer();
    app.copyToPrevoiusState();
}

ImportDialog::~ImportDialog() { delete ui; }

void ImportDialog::setData(ImageData image) {
    mImage = image;
    calcMaxZoom();
}

void ImportDialog::begin() {
    ZonelDrawer* drawer = ZonelApp::instance().getCurrentDrawer();
    ui->mSlowWarningBox->setVisible(drawer && drawer->getName() == "Custom");
    apply();
}

void ImportDialog::apply() {
    ScopedBlock block("ImportDialog::apply");
    ZonelApp::ImportMode mode = ZonelApp::OneToOne;
    if (ui->mSampledBox->isChecked())
        mode = ZonelApp::Sampled;
    else if (ui->mScaledBox->isChecked())
        mode = ZonelApp::Scaled;
    ZonelApp& app = ZonelApp::instance();
    // A large picture is scaled on a worker while the dialog goes on: a preview asked for
    // meanwhile (the scale's arrow held) replaces this one, and a closing without OK that began
    // meanwhile leaves the document as the closing put it. OK's own import is made as the dialog
    // closes; an OK pressed meanwhile makes this preview the import once it is in.
    Errand errand("import preview", "while the picture was scaled to the cells", "the import is not used");
    const bool closingBefore = mClosing;
    errand.unless([this, closingBefore] { return mClosing && !closingBefore && !mOkDuringScaling; },
                  "The Image Import dialog was closed");
    // Until OK is pressed, OK, Cancel, Return and Escape reach the dialog during the scaling too.
    std::optional<BusyWork::ForDialog> answerable;
    if (!mClosing) answerable.emplace(this);
    // Every preview starts from the snapshot, so cells an earlier, larger preview wrote outside
    // the canvas of this one are put back.
    app.restorePreviousState();
    if (!closingBefore) ++mPreviewsUnderWay;
    app.importImage(mImage, mode, static_cast<float>(ui->mScaleFactorSpinner->value()), &errand);
    if (!closingBefore) --mPreviewsUnderWay;
    Util::redrawMainViewport(true, false);
    if (!closingBefore && std::exchange(mOkDuringScaling, false)) {
        app.finishStroke();
        QDialog::accept();
    }
}

double ImportDialog::calcMaxZoom() {
    ZonelDrawer* drawer = ZonelApp::instance().getCurrentDrawer();
    const double cw = drawer ? double(drawer->getColumnWidth()) / 0.866025404 : 1.0;
    const double rh = drawer ? double(drawer->getRowHeight()) : 1.0;
    const double r = cw / rh;
    const double W = ZonelApp::ZONEL_WIDTH, H = ZonelApp::ZONEL_HEIGHT;
    const double iw = mImage.width, ih = mImage.height;
    double A = 0.0, B = 0.0;
    if (double(mImage.aspect) > r * W / H) {
        A = cw * W;
        B = H;
    } else {
        A = W;
        B = H * rh;
    }
    const bool scaled = !ui->mOneToOneBox->isChecked();
    ui->mScaleFactorSpinner->setEnabled(scaled);
    ui->label_2->setEnabled(scaled);

    // Computed in floating point throughout: an image without pixels must not divide by zero.
    double max = (iw > 0.0 && ih > 0.0) ? std::min(B / ih, A / iw) : 1.0;
    if (!std::isfinite(max)) max = 1.0;
    max = std::max(max, 0.05);
    Loggin::instance()(LogLevel::Info, "Calculated max zoom of %.2f\n", max);
    ui->mScaleFactorSpinner->setMaximum(max);
    return max;
}

void ImportDialog::buttonPressed() {
    if (mClosing) return;
    calcMaxZoom();
    apply();
}

void ImportDialog::valueChanged(const double&) {
    if (!mClosing) apply();
}

void ImportDialog::accept() {
    ScopedBlock block("ImportDialog::accept");
    if (mClosing) return;
    mClosing = true;
    ZonelApp& app = ZonelApp::instance();
    // The step is recorded from the document at opening, whatever tool is in effect: back to the
    // snapshot, open a cell state as a paint stroke does, convert again, close it.
    app.restorePreviousState();
    app.addUndoState(UndoField::Cells, "Paint");
    app.mStrokeInProgress = app.mNeedsSave = app.mNeedsAutosave = true;
    // Pressed while a preview's picture is scaled (the cells are the snapshot's until it is
    // ready): that preview, the settings shown, is the import, and closes the step and the
    // dialog once it is in; the picture is not scaled again.
    if (mPreviewsUnderWay > 0) {
        Loggin::instance()(LogLevel::Info, "Import dialog OK during the scaling; the import goes in once it ends\n");
        mOkDuringScaling = true;
        return;
    }
    apply();
    app.finishStroke();
    QDialog::accept();
}

void ImportDialog::reject() {
    // OK was taken during the scaling: the dialog closes with the import once it is in.
    if (mOkDuringScaling) return;
    if (mClosing) return QDialog::reject();
    mClosing = true;
    Loggin::instance()(LogLevel::Info, "Reject import dialog\n");
    ZonelApp::instance().restorePreviousState();
    Util::redrawMainViewport(true, false);
    QDialog::reject();
}

void ImportDialog::wheelEvent(QWheelEvent* event) {
    MainWindow* mw = MainWindow::getMW();
    if (GLWidget* canvas = mw ? mw->getGLWidget() : nullptr)
        canvas->wheelEvent(event);
    else
        QDialog::wheelEvent(event);
}

void ImportDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->isAutoRepeat()) return;
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (event->key() == Qt::Key_Minus) ZonelApp::instance().zoomOut();
        if (event->key() == Qt::Key_Equal) ZonelApp::instance().zoomIn();
    }
    QDialog::keyPressEvent(event);
}
