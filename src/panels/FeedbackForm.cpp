/*
 * Gathers the user's text, details of the graphics system and, if ticked, the session log, and
 * posts them as one URL-encoded form. sendButton does its checks first and returns without posting
 * when the text or the address is missing. The answer arrives later in replyFinished, which
 * reports the result and hides the form. The send button stays disabled from the post until the
 * next show event, which keeps the same report from being posted twice by repeated clicks.
 */
#include "foundation/GLIncludes.h"

#include "panels/FeedbackForm.h"

#include "ui_FeedbackForm.h"

#include "core/ZonelApp.h"
#include "foundation/DialogPlaces.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilPlatform.h"
#include "foundation/UtilVersion.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cstdio>

namespace {

constexpr std::size_t kLargestLog = 99999;

std::string settingText(const char* key) {
    std::string value;
    Settings::instance().getValue(key, value);
    return value;
}

std::string glText(unsigned name) {
    // glGetString returns null on an error, and building a std::string from null is undefined.
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "(NULL)";
}

// The feedback address when it is a usable https address, or an http address the settings name
// on purpose; an invalid one yields an empty URL.
QUrl feedbackURL() {
    // Strict mode rejects a malformed address instead of repairing it. The host test also turns
    // away text that parses as a URL but names no server, such as a bare path.
    const QUrl url(QString::fromStdString(settingText("FeedbackURL")), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return QUrl();
    if (url.scheme() != "https" && url.scheme() != "http") return QUrl();
    return url;
}

QByteArray pair(const char* name, const QString& value) {
    // The value is encoded as UTF-8 with separators escaped, so "a&b" becomes "a%26b" and cannot
    // start a new field. The name is not encoded and must be plain ASCII without separators.
    return QByteArray(name) + "=" + QUrl::toPercentEncoding(value);
}

}  // namespace

FeedbackForm::FeedbackForm(QWidget* parent) : QDialog(parent), ui(new Ui_FeedbackForm) {
    ui->setupUi(this);
    DialogPlaces::keep(this);
    ui->mNameField->setText(QString::fromStdString(Util::getUserFullName()));
    QString note = ui->mStatusLabel_2->text();
    // The label holds rich text, so the address is HTML-escaped before it goes in.
    note.replace("https://zonels.example.org/support/", QString::fromStdString(ZonelApp::getSupportURL()).toHtmlEscaped());
    ui->mStatusLabel_2->setText(note);
    // With this off the label emits linkActivated instead of opening the link itself, and the
    // handler below passes it to Util::openURL.
    ui->mStatusLabel_2->setOpenExternalLinks(false);
    connect(ui->mStatusLabel_2, &QLabel::linkActivated, this,
            [](const QString& link) { Util::openURL(link.toStdString()); });
    connect(ui->mSendButton, &QPushButton::clicked, this, &FeedbackForm::sendButton);
}

FeedbackForm::~FeedbackForm() { delete ui; }

std::string FeedbackForm::logField(const std::string& log, bool include) {
    if (!include) return "<not provided>";
    // A log of up to 99999 bytes is sent whole; a longer one is replaced by the marker, not cut.
    return log.size() <= kLargestLog ? log : "<too big!>";
}

void FeedbackForm::showEvent(QShowEvent* event) {
    Loggin::instance()(LogLevel::Echo, "Show feedback form!\n");
    ui->mStatusLabel->setText("");
    // Undoes the disabling done by sendButton; the fields keep what was typed earlier.
    ui->mSendButton->setEnabled(true);
    QDialog::showEvent(event);
}

void FeedbackForm::showFailure() {
    Util::showAlert("We're sorry, there was a problem submitting feedback. Try again later, or you can always email us at " +
                    settingText("SupportEmail") + ".");
}

void FeedbackForm::sendButton() {
    ScopedBlock block("FeedbackForm::sendButton");
    std::printf("Feedbackform send!!\n");
    std::fflush(stdout);
    Loggin& log = Loggin::instance();

    const QString name = ui->mNameField->text();
    const QString body = ui->mBodyField->toPlainText();
    const QString type = ui->mTypeBox->currentText();
    const QString email = ui->mEmailField->text();

    // These defaults are what the report shows when there is no valid canvas to ask.
    std::string renderer = "(NULL)", version = "(NULL)", vendor = "(NULL)", glsl = "(NULL)";
    bool fbos = false, floats = false;
    MainWindow* mw = MainWindow::getMW();
    GLWidget* canvas = mw ? mw->getGLWidget() : nullptr;
    if (canvas && canvas->isValid()) {
        // GL queries outside the canvas's paint run in its context.
        canvas->makeCurrent();
        renderer = glText(GL_RENDERER);
        version = glText(GL_VERSION);
        vendor = glText(GL_VENDOR);
        glsl = glText(GL_SHADING_LANGUAGE_VERSION);
        fbos = Util::hasGLExtension("GL_EXT_framebuffer_object") || Util::hasGLExtension("GL_ARB_framebuffer_object");
        floats = Util::floatTextureSupported();
        canvas->doneCurrent();
    }

    // Only a completely empty text is refused; a single space counts as feedback.
    if (body.isEmpty()) {
        Util::showAlert("Please enter some feedback before hitting send (:");
        // What the user types next goes where the feedback is missing, not to the button.
        ui->mBodyField->setFocus(Qt::OtherFocusReason);
        return;
    }

    QString report = "Zonels Feedback\n\n";
    report += "Name:  " + name + "\n";
    report += "Email:  " + email + "\n";
    report += "Type:  " + type + "\n";
    report += "GL Renderer:  " + QString::fromStdString(renderer) + "\n";
    report += "GL Version:  " + QString::fromStdString(version) + "\n";
    report += "GL Vendor:  " + QString::fromStdString(vendor) + "\n";
    report += "GLSL Version:  " + QString::fromStdString(glsl) + "\n";
    report += QString::asprintf("Shaders Working:  %i.  FBOs Supported:  %i.  Float textures:  %i\n",
                                ZonelApp::instance().mShadersDisabled ? 0 : 1, fbos ? 1 : 0, floats ? 1 : 0);
    report += body;

    const QUrl url = feedbackURL();
    // The form stays open with its text and an enabled button, so nothing typed is lost.
    if (url.isEmpty()) {
        log(LogLevel::Warn, "The setting \"FeedbackURL\" is missing or not an http(s) address; no feedback was sent\n");
        showFailure();
        return;
    }

    // The profile goes into the log before the log is taken, so it is sent with it.
    const std::string summary = quickprof::Profiler::instance().getSortedSummary(quickprof::TimeFormat::Percent, 0.02f);
    // A summary of 5000 bytes or more is left out of the log, and so out of what is sent.
    if (summary.size() <= 4999) log(LogLevel::Info, "Runtime Summary:%s\n", summary.c_str());
    const std::string logText = logField(log.sessionLog, ui->mLogBox->isChecked());

    QByteArray form;
    form += pair("emailAddy", email) + "&";
    // The type goes out as its index here, while the report above carries its wording.
    form += pair("feedbackType", QString::asprintf("%i", ui->mTypeBox->currentIndex())) + "&";
    form += pair("crashlog", report) + "&";
    form += pair("OSVersion", QString::fromStdString(Util::getOSDescription())) + "&";
    form += pair("ZonelsVersion", QString::fromStdString(Util::getVersionString())) + "&";
    // The length is passed along, so a zero byte in the log does not end it early; bytes that are
    // not valid UTF-8 become replacement characters.
    form += pair("Log", QString::fromUtf8(logText.data(), qsizetype(logText.size())));

    // Made at the first send and kept as a child of the form. The connection is made only along
    // with it; repeating it for each send would handle one reply several times.
    if (!mManager) {
        mManager = new QNetworkAccessManager(this);
        connect(mManager, &QNetworkAccessManager::finished, this, &FeedbackForm::replyFinished);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // Never follow a redirect to a less safe address (https to http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Only the host is logged, not the full address or the contents.
    log(LogLevel::Info, "Posting feedback to %s (%i bytes)\n", url.host().toLocal8Bit().constData(), int(form.size()));
    mManager->post(request, form);

    ui->mSendButton->setEnabled(false);
    ui->mStatusLabel->setText("Sending...");
}

void FeedbackForm::replyFinished(QNetworkReply* reply) {
    const int error = int(reply->error());
    // Without an HTTP response the attribute is empty and gives 0, which falls outside 200 to 299
    // and counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The manager leaves replies to the receiver to free, and a reply must not be deleted directly
    // inside a slot for its finished signal.
    reply->deleteLater();
    std::printf("FEEDBACK FORM REPLY FINISHED with status %i!\n", error);
    std::fflush(stdout);
    Loggin::instance()(LogLevel::Info, "Feedback reply: HTTP status %i, network error %i\n", status, error);
    // Only the status counts; the body is never read.
    if (error != QNetworkReply::NoError || status < 200 || status >= 300)
        showFailure();
    else
        Util::showAlert("Thank you for submitting Zonels feedback.  Your feedback will be reviewed, although we can't "
                        "guarantee a response to every single report. \n\n~" +
                        settingText("FeedbackSignature"));
    // Hides after a failure too; the text is still there when the form is shown again.
    hide();
}

// Closing does not abort a post under way: replyFinished still runs when the answer comes, as long
// as the form exists.
void FeedbackForm::reject() {
    std::printf("Feedbackform reject!\n");
    std::fflush(stdout);
    QDialog::reject();
}
