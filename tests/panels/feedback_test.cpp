// The feedback form in-process with the main window, posting to a recording server on
// 127.0.0.1: the fields and their order, the log thresholds, replies 200 and 500, a dropped
// connection, a missing or unusable address, an empty description, and that nothing the user
// typed reaches the log or standard output.
#include "panels/PanelWindow.h"

#include "panels/FeedbackForm.h"
#include "panels/HttpRecorder.h"
#include "ui_FeedbackForm.h"

#include <QUrl>

namespace {

using pw::app;
using pw::window;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Splits a form body into name and value pairs, keeping their order and any duplicates, which a
// map would lose. The split on & comes before the decoding, so an encoded & stays inside its
// value: "a=b%26c" gives one pair, a and "b&c". Names are left undecoded, and a + stays a +, so a
// space in a value has to arrive as %20 to compare equal.
Fields parseForm(const std::string& body) {
    Fields out;
    for (const QByteArray& part : QByteArray::fromStdString(body).split('&')) {
        // Only the first = separates name from value; later ones belong to the value.
        const qsizetype eq = part.indexOf('=');
        out.emplace_back(part.left(eq).toStdString(),
                         QUrl::fromPercentEncoding(part.mid(eq + 1)).toUtf8().toStdString());
    }
    return out;
}

// Each test gets its own recording server and form, but the session log is shared and keeps
// growing, so checks on what one send wrote work from a position in it.
class Feedback : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pw::makeWindow(); }
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        useServer();
        form = std::make_unique<FeedbackForm>(w);
        form->show();
        form->ui->mNameField->setText("Ada Tester");
        form->ui->mEmailField->setText("ada@example.test");
        form->ui->mBodyField->setPlainText("The fill tool is great.");
        mark = Loggin::instance().sessionLog.size();
    }
    // Empties the settings so that the address of this test's server does not carry over into the
    // next test.
    void TearDown() override { rt::writeSettings(""); }

    // Replaces the settings as a whole, so all three keys are written each time. An empty url
    // selects the recording server; a test that wants a blank address has to pass a space.
    void useServer(const std::string& url = "") {
        rt::writeSettings("FeedbackURL = " + (url.empty() ? server.url("/feedback") : url) +
                          "\nSupportEmail = help@example.test\nFeedbackSignature = The Test Team\n");
    }
    // Sends and waits for the closing alert; returns the log written meanwhile.
    std::string send() {
        // Taken before the click, so that an alert from an earlier send cannot end the wait below.
        const std::size_t at = Loggin::instance().sessionLog.size();
        form->sendButton();
        pw::waitFor([&] { return pw::logSince(at).find("ALERT: ") != std::string::npos; });
        return pw::logSince(at);
    }

    MainWindow* w = nullptr;
    pw::HttpRecorder server;
    // Declared after the server and so destroyed before it: the form never outlives the server it
    // posts to.
    std::unique_ptr<FeedbackForm> form;
    std::size_t mark = 0;
};

TEST_F(Feedback, PostsTheFieldsInOrderAndThanks) {
    // The choice shows up twice in the post: as the index "2" in feedbackType and as its label in
    // the report.
    form->ui->mTypeBox->setCurrentIndex(2);
    const std::string log = send();
    ASSERT_EQ(server.requests.size(), 1u);
    const pw::HttpRequest& r = server.requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/feedback");
    EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
    const Fields fields = parseForm(r.body);
    const std::vector<std::string> names = {"emailAddy", "feedbackType", "crashlog", "OSVersion", "ZonelsVersion", "Log"};
    // Stops the test on a wrong count, since the checks below index the fields by position.
    ASSERT_EQ(fields.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fields[i].first, names[i]);
    EXPECT_EQ(fields[0].second, "ada@example.test");
    EXPECT_EQ(fields[1].second, "2");
    const std::string& report = fields[2].second;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(report.rfind("Zonels Feedback\n\nName:  Ada Tester\nEmail:  ada@example.test\n", 0), 0u) << report;
    EXPECT_NE(report.find("Type:  Feature Request / Suggestion\n"), std::string::npos);
    for (const char* line : {"GL Renderer:  ", "GL Version:  ", "GL Vendor:  ", "GLSL Version:  "}) {
        const std::size_t at = report.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        // Compares the six characters right after the label, the length of "(NULL)", so the
        // graphics details must hold real values.
        EXPECT_NE(report.compare(at + std::strlen(line), 6, "(NULL)"), 0) << line;
    }
    EXPECT_NE(report.find("FBOs Supported:  1"), std::string::npos);
    // The description is 23 characters long and must end the report, with nothing after it.
    EXPECT_EQ(report.substr(report.size() - 23), "The fill tool is great.");
    EXPECT_FALSE(fields[3].second.empty());
    EXPECT_EQ(fields[4].second.rfind("Zonels Version 1.2.0", 0), 0u);
    EXPECT_EQ(fields[5].second, "<not provided>");
    EXPECT_NE(log.find("ALERT: Thank you for submitting Zonels feedback."), std::string::npos) << log;
    EXPECT_NE(log.find("\n\n~The Test Team"), std::string::npos);
    EXPECT_FALSE(form->isVisible());
    // The next showing allows another send with the fields kept.
    form->show();
    EXPECT_TRUE(form->ui->mSendButton->isEnabled());
    EXPECT_EQ(form->ui->mStatusLabel->text(), "");
    EXPECT_EQ(form->ui->mNameField->text(), "Ada Tester");
}

TEST_F(Feedback, LogFieldThresholds) {
    // The limit lies between these two lengths: 99999 characters go whole, 100000 are replaced.
    // With the flag false the length does not matter.
    EXPECT_EQ(FeedbackForm::logField(std::string(99999, 'x'), true), std::string(99999, 'x'));
    EXPECT_EQ(FeedbackForm::logField(std::string(100000, 'x'), true), "<too big!>");
    EXPECT_EQ(FeedbackForm::logField(std::string(100000, 'x'), false), "<not provided>");
    EXPECT_EQ(FeedbackForm::logField("", false), "<not provided>");

    // Checked: this run's log goes along, the profile summary included.
    form->ui->mLogBox->setChecked(true);
    send();
    ASSERT_EQ(server.requests.size(), 1u);
    const std::string sent = parseForm(server.requests[0].body)[5].second;
    EXPECT_NE(sent.find("Show feedback form!"), std::string::npos);
    EXPECT_NE(sent.find("Runtime Summary:"), std::string::npos);
}

TEST_F(Feedback, FailuresAreApologies) {
    struct Case {
        const char* name;
        int status;
        bool drop;
        std::string url;  // empty: the recording server
        // Whether a request must be recorded; the alert has to be the same either way.
        bool reachesServer;
    };
    const int closed = pw::closedPort();
    const Case cases[] = {
        {"status 500", 500, false, "", true},
        {"status 404", 404, false, "", true},
        {"dropped", 200, true, "", true},
        {"nobody listening", 200, false, "http://127.0.0.1:" + std::to_string(closed) + "/f", false},
        {"no address", 200, false, " ", false},
        {"not http", 200, false, "ftp://127.0.0.1/feedback", false},
        {"malformed", 200, false, "http://", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One server serves all the cases, so its reply, its drop flag and its recorded requests
        // are set anew each time; the counts below are then for this case alone.
        server.status = c.status;
        server.drop = c.drop;
        server.requests.clear();
        useServer(c.url);
        form->show();
        const std::string log = send();
        // (Qt sends a post again once when the connection closes before any answer.)
        if (c.drop) {
            EXPECT_GE(server.requests.size(), 1u);
        } else {
            EXPECT_EQ(server.requests.size(), c.reachesServer ? 1u : 0u);
        }
        EXPECT_NE(log.find("ALERT: We're sorry, there was a problem submitting feedback. Try again later, or you can "
                           "always email us at help@example.test."),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Thank you"), std::string::npos);
        if (!c.url.empty() && c.url.find("127.0.0.1:") == std::string::npos) {
            EXPECT_NE(log.find("\"FeedbackURL\""), std::string::npos) << "a WARN names the key";
        }
    }
}

TEST_F(Feedback, EmptyDescriptionSendsNothing) {
    form->ui->mBodyField->setPlainText("");
    const std::string log = send();
    EXPECT_NE(log.find("ALERT: Please enter some feedback before hitting send (:"), std::string::npos);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->ui->mSendButton->isEnabled());
    // Counts connections, not requests, so even one opened without a post would show.
    EXPECT_EQ(server.connections, 0);
    // Spaces only are feedback; the empty one never reached the server before it.
    form->ui->mBodyField->setPlainText("   ");
    send();
    EXPECT_EQ(server.requests.size(), 1u);
    // The count has run since the start of the test, so a late connection from the empty send
    // would make it two.
    EXPECT_EQ(server.connections, 1) << "the empty description was sent";
}

TEST_F(Feedback, TypedTextStaysOutOfTheLogAndStandardOutputAndUnicodeArrives) {
    form->ui->mNameField->setText("Zoë NAME-MARKER-71 🙂");
    form->ui->mEmailField->setText("MAIL-MARKER-72@example.test");
    // The characters &, = and % have a meaning in a form body; an unencoded & would cut the report
    // short in parseForm.
    form->ui->mBodyField->setPlainText("BODY-MARKER-73 ünïcödé & = % + ?");
    testing::internal::CaptureStdout();
    const std::string log = send();
    // Ends the capture before the first assertion that can leave the test, so standard output is
    // always restored.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(server.requests.size(), 1u);
    for (const char* marker : {"NAME-MARKER-71", "MAIL-MARKER-72", "BODY-MARKER-73"}) {
        // Searches the whole session log, not just the part since the send, so text logged while
        // the fields were being filled in is caught too.
        EXPECT_EQ(Loggin::instance().sessionLog.find(marker), std::string::npos) << marker;
        EXPECT_EQ(out.find(marker), std::string::npos) << marker;
    }
    EXPECT_NE(log.find("127.0.0.1"), std::string::npos) << "the log names the host";
    const Fields fields = parseForm(server.requests[0].body);
    EXPECT_EQ(fields[0].second, "MAIL-MARKER-72@example.test");
    EXPECT_NE(fields[2].second.find("Name:  Zoë NAME-MARKER-71 🙂\n"), std::string::npos);
    EXPECT_NE(fields[2].second.find("BODY-MARKER-73 ünïcödé & = % + ?"), std::string::npos);
}

}  // namespace
