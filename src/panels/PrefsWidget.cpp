/*
 * Shows the preferences in a dialog and applies each change as it is made, rather than on OK. The
 * constructor fills the controls from Prefs before connecting them, so filling stores nothing.
 * After that, checkBox handles the check boxes and the row count, while button handles clicks and
 * the end of an update download; both go by sender(). Each stores its field in the shared Prefs
 * and then calls setCallback. accept and reject raise mClosing first, which silences checkBox
 * while the dialog goes away.
 */
#include "foundation/GLIncludes.h"

#include "panels/PrefsWidget.h"

#include "ui_PrefsWidget.h"

#include "core/ZonelApp.h"
#include "foundation/DialogPlaces.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/QTFileDownloader.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilGL.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "panels/RQColorDialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// The static array keeps the returned pointer valid after the return, but the next call overwrites
// it, so use one result before asking for another. A null object gives an empty name.
const char* nameOf(QObject* o) {
    static QByteArray name;
    name = o ? o->objectName().toLocal8Bit() : QByteArray();
    return name.constData();
}

}  // namespace

// Answers true when there is no valid canvas to ask, so a missing context does not force the
// compatibility box on. Either extension is enough.
bool PrefsWidget::framebufferObjectsAvailable() {
    MainWindow* mw = MainWindow::getMW();
    GLWidget* canvas = mw ? mw->getGLWidget() : nullptr;
    if (!canvas || !canvas->isValid()) return true;
    // GL work outside the canvas's paint runs in its context.
    canvas->makeCurrent();
    const bool available = Util::hasGLExtension("GL_EXT_framebuffer_object") ||
                           Util::hasGLExtension("GL_ARB_framebuffer_object");
    canvas->doneCurrent();
    return available;
}

PrefsWidget::PrefsWidget(QWidget* parent) : QDialog(parent), ui(new Ui_PrefsWidget) {
    ui->setupUi(this);
    DialogPlaces::keep(this);
    setAttribute(Qt::WA_DeleteOnClose);  // a new dialog at every opening; a closed one goes
    Prefs& p = Prefs::instance();

    ui->mSystemPickerBox->setChecked(p.useNativeColorPicker);
    ui->mDynamicZoomBox->setChecked(p.dynamicZoom);
    ui->mHQGlowBox->setChecked(p.hqGlow);
    ui->mAABox->setChecked(p.previewAA);
    ui->mStartupTipsBox->setChecked(p.showTipsAtStartup);
    ui->mTurboBox->setChecked(p.allowTurboMode);
    ui->mLightupGridBox->setChecked(p.lightUpGrid);
    ui->mNoFBOBox->setChecked(p.noFBO);
    ui->mUpdatesBox->setChecked(p.checkForUpdates);
    ui->mBetaUpdatesBox->setChecked(p.publicBetaVersionChecking);
    ui->mExperimentalModeBox->setChecked(p.expOn);
    ui->mTextureRowsBox->setValue(p.textureRows);
    // A column count other than 6, 4, 3 or 2 checks none of the four. The same numbers are written
    // back in button, so the two places must agree.
    ui->mTinyTexturesBox->setChecked(p.textureCols == 6);
    ui->mSmallTexturesBox->setChecked(p.textureCols == 4);
    ui->mMediumTexturesBox->setChecked(p.textureCols == 3);
    ui->mLargeTexturesBox->setChecked(p.textureCols == 2);
    ui->mScrollZoomButton->setChecked(p.scrollToZoom);
    ui->mScrollPanButton->setChecked(!p.scrollToZoom);

    if (!framebufferObjectsAvailable()) {
        // No signal is connected yet, so forcing the box on changes what is shown and leaves
        // p.noFBO as stored.
        ui->mNoFBOBox->setChecked(true);
        ui->mNoFBOBox->setEnabled(false);
    }

    for (QCheckBox* box : {ui->mHQGlowBox, ui->mDynamicZoomBox, ui->mSystemPickerBox, ui->mUpdatesBox, ui->mTurboBox})
        connect(box, &QCheckBox::stateChanged, this, &PrefsWidget::checkBox);
    // The slot's int is a row count for this sender and a check state for the others.
    connect(ui->mTextureRowsBox, &QSpinBox::valueChanged, this, &PrefsWidget::checkBox);
    for (QCheckBox* box : {ui->mLightupGridBox, ui->mExperimentalModeBox, ui->mBetaUpdatesBox, ui->mNoFBOBox,
                           ui->mAABox, ui->mStartupTipsBox})
        connect(box, &QCheckBox::stateChanged, this, &PrefsWidget::checkBox);
    // Connected to clicked, which setChecked does not emit, so button can uncheck the opposite
    // scroll choice without being called again.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             ui->mScrollPanButton, ui->mScrollZoomButton, ui->mTinyTexturesBox, ui->mSmallTexturesBox,
             ui->mMediumTexturesBox, ui->mLargeTexturesBox, ui->mCheckForUpdateButton, ui->mEnableShadersButton})
        connect(b, &QAbstractButton::clicked, this, &PrefsWidget::button);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &PrefsWidget::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &PrefsWidget::reject);

    // Stays visible while the mode is on, even if it is not unlocked, so that it can still be
    // turned off.
    ui->mExperimentalModeBox->setVisible(p.expUnlocked || p.expOn);
    ui->mEnableShadersButton->setVisible(p.shaderCrashDetected2);
}

PrefsWidget::~PrefsWidget() { delete ui; }

void PrefsWidget::checkBox(const int& value) {
    ScopedBlock block("PrefsWidget::checkBox");
    // A number box can commit its text as it loses focus in a closing dialog; such a late change
    // is dropped.
    if (mClosing) return;
    QObject* s = sender();
    Loggin::instance()(LogLevel::Echo, "prefcheckbox:  %s[%i]\n", nameOf(s), value);
    Prefs& p = Prefs::instance();
    const bool on = value != Qt::Unchecked;

    // Handled apart from the other boxes because turning it on needs the user's consent before
    // anything is stored.
    if (s == ui->mNoFBOBox) {
        if (on) {
            const bool ok = Util::showAlert(
                "Clicking this box will cause Zonels to use slower, but more compatible drawing methods.  Only set "
                "this option if your computer is having trouble running Zonels.",
                true, false);
            if (!ok) {
                // Inside its own click, setChecked would change the box without telling anyone,
                // and the next click would be taken for no change; setCheckState tells. It comes
                // back here as an unchecking.
                ui->mNoFBOBox->setCheckState(Qt::Unchecked);
                // The nested call has already stored noFBO as false, so this outer one must leave
                // without writing.
                return;
            }
        }
        // Read from the box rather than from the signal's value, so what is stored is the state
        // the box has after the question.
        p.noFBO = ui->mNoFBOBox->isChecked();
        p.setCallback();
        return;
    }

    if (s == ui->mSystemPickerBox) p.useNativeColorPicker = on;
    else if (s == ui->mDynamicZoomBox) p.dynamicZoom = on;
    else if (s == ui->mHQGlowBox) p.hqGlow = on;
    else if (s == ui->mAABox) p.previewAA = on;
    else if (s == ui->mStartupTipsBox) p.showTipsAtStartup = on;
    else if (s == ui->mTurboBox) p.allowTurboMode = on;
    else if (s == ui->mLightupGridBox) p.lightUpGrid = on;
    else if (s == ui->mUpdatesBox) p.checkForUpdates = on;
    else if (s == ui->mBetaUpdatesBox) p.publicBetaVersionChecking = on;
    else if (s == ui->mExperimentalModeBox) p.expOn = on;
    else if (s == ui->mTextureRowsBox) p.textureRows = value;
    else return;
    // Reached only when a field was written, since an unknown sender has already returned.
    p.setCallback();

    if (s == ui->mExperimentalModeBox) {
        Util::updateGUIValues(false);
        if (MainWindow* mw = MainWindow::getMW()) mw->updateInterfaceForCurrentVersion();
    } else if (s == ui->mTextureRowsBox) {
        Util::updateGUIValues(false);
    } else if (s == ui->mSystemPickerBox) {
        MainWindow* mw = MainWindow::getMW();
        // The option is the negative of the preference: wanting the native picker means turning
        // DontUseNativeDialog off. The dialog may not exist yet.
        if (mw && mw->mColorDialog) mw->mColorDialog->setOption(QColorDialog::DontUseNativeDialog, !on);
    }
}

void PrefsWidget::button() {
    ScopedBlock block("PrefsWidget::button");
    Loggin& log = Loggin::instance();
    ZonelApp& app = ZonelApp::instance();
    Prefs& p = Prefs::instance();
    QObject* s = sender();

    if (s == ui->mCheckForUpdateButton) {
        // mDownloader is not cleared when the answer arrives, so it also marks the check as used.
        if (mDownloader) return;  // one manual check per dialog
        log(LogLevel::Echo, "Check for updates!\n");
        // Owned by this dialog, which deletes itself on closing, so a download still running then
        // cannot call back into a dead object.
        mDownloader = new QTFileDownloader(QUrl(QString::fromStdString(app.getUpdateURL())), this);
        ui->mCheckForUpdateButton->setText("Checking....");
        // The answer comes back to this same slot, where the branch below recognises the
        // downloader as the sender.
        connect(mDownloader, &QTFileDownloader::downloaded, this, &PrefsWidget::button);
    } else if (mDownloader && s == mDownloader) {
        log(LogLevel::Info, "Data download returned!\n");
        const QByteArray bytes = mDownloader->downloadedData();
        const qsizetype zero = bytes.indexOf('\0');
        // Text ends at the first zero byte, if there is one: five bytes holding "1.2", a zero and
        // "x" give "1.2".
        const std::string text = (zero < 0 ? bytes : bytes.left(zero)).toStdString();
        log(LogLevel::Info, "downloader got %i bytes\n", int(text.size()));
        log(LogLevel::Echo, "version string;  %s\n", text.c_str());
        // The button stays disabled after any answer. Its label goes by whether text arrived,
        // while the alert goes by failed().
        ui->mCheckForUpdateButton->setEnabled(false);
        ui->mCheckForUpdateButton->setText(text.empty() ? "Failed!" : "Done");
        // The user asked, so a check that never got an answer says so (the start-up check stays silent).
        if (mDownloader->failed())
            Util::showAlert("The update server could not be reached, so Zonels couldn't check for a newer version.  "
                            "Please check your internet connection and try again later.");
        else
            app.processDownloadedXML(text, true);
    } else if (s == ui->mEnableShadersButton) {
        log(LogLevel::Info, "Warning the user about re-enabling the shader.\n");
        if (!Util::showAlert("Shaders were most likely disabled due to graphics driver crash.  Re-enabling them may make "
                             "Zonels crash (one time only).  Continue?",
                             true, false))
            return;
        log(LogLevel::Echo, "Attempting to re-enable shaders\n");
        // Lifted before the drawing below, so that the frame is drawn with the new setting. The
        // crash mark in Prefs is left alone until accept.
        app.mShadersDisabled = false;
        log(LogLevel::Echo, "Redrawing viewport...\n");
        app.postRedraw(true);
        MainWindow* mw = MainWindow::getMW();
        GLWidget* canvas = mw ? mw->getGLWidget() : nullptr;
        // Without a valid canvas the immediate frame is skipped, and just the redraw requests
        // remain.
        if (canvas && canvas->isValid()) {
            // One frame at once, in the canvas's context, outside its paint.
            canvas->makeCurrent();
            app.setGLContext(ZonelApp::ContextMain);
            app.draw();
            canvas->doneCurrent();
        }
        Util::redrawMainViewport(true, false);
        log(LogLevel::Echo, "Redraw successful.  Storing setting.\n");
        ui->mEnableShadersButton->setEnabled(false);
    } else if (s == ui->mScrollPanButton) {
        p.scrollToZoom = false;
        p.setCallback();
        ui->mScrollZoomButton->setChecked(false);
    } else if (s == ui->mScrollZoomButton) {
        p.scrollToZoom = true;
        p.setCallback();
        ui->mScrollPanButton->setChecked(false);
    } else if (s == ui->mTinyTexturesBox || s == ui->mSmallTexturesBox || s == ui->mMediumTexturesBox ||
               s == ui->mLargeTexturesBox) {
        // Larger textures mean fewer columns: Large gives 2, Medium 3, Small 4, and the remaining
        // sender, Tiny, gives 6.
        p.textureCols = s == ui->mLargeTexturesBox ? 2 : s == ui->mMediumTexturesBox ? 3 : s == ui->mSmallTexturesBox ? 4 : 6;
        p.setCallback();
        Util::updateGUIValues(false);
    }
}

// The preferences themselves were stored as they changed; what is left for OK is to refresh the
// shortcuts, settle the crash mark and reload the interface.
void PrefsWidget::accept() {
    ScopedBlock block("PrefsWidget::accept");
    mClosing = true;
    MainWindow* mw = MainWindow::getMW();
    if (mw) mw->updateShortcuts();
    // The mark is dropped only if shaders are enabled at this point. Had the trial frame in button
    // ended the program, this line would not have been reached and the mark would still be set.
    if (!ZonelApp::instance().mShadersDisabled) {
        Prefs::instance().shaderCrashDetected2 = false;
        Prefs::instance().setCallback();
    }
    if (mw) mw->reloadGUIValues(false);
    QDialog::accept();
}

// Closes without undoing anything: changes made in the dialog were stored at once and stay in
// effect after Cancel.
void PrefsWidget::reject() {
    mClosing = true;
    QDialog::reject();
}
