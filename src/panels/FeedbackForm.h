#pragma once
// The "Zonels Feedback" form: the user's name, e-mail, kind of feedback and description, sent
// with a report of the graphics capabilities, the OS, the version and (when allowed) this run's
// log as one form post to the feedback address ("FeedbackURL" in the settings file). The post
// goes over https unless the settings name a plain http address; what the user typed never
// reaches the log. Made once by the main window and kept; modeless.

#include <QDialog>

#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class Ui_FeedbackForm;

class FeedbackForm : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackForm(QWidget* parent = nullptr);
    ~FeedbackForm() override;

    // The "Log" field for a log text: the text when included and below 100,000 bytes,
    // "<too big!>" when longer, "<not provided>" when not included.
    static std::string logField(const std::string& log, bool include);

    Ui_FeedbackForm* ui = nullptr;

public slots:
    void sendButton();
    void replyFinished(QNetworkReply* reply);
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showFailure();
    QNetworkAccessManager* mManager = nullptr;
};
