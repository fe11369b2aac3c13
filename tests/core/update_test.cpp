// The update check: evaluating version documents (release, skipped release, beta, bad replies),
// fetching them from file:// and from a server on 127.0.0.1, and the welcome of a new version.

#include "DocumentFixture.h"

#include "foundation/Platform.h"
#include "foundation/QTFileDownloader.h"
#include "foundation/UtilVersion.h"
#include "support/Application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

using namespace documents;

namespace {

// The file fetch in the fetching test reaches this through fetchAndEvaluate() before the first
// OneFileServer is built, so the application object that Qt's event loop and sockets rely on
// already exists by then.
QCoreApplication& qtApp() { return zt::coreApplication("update_test"); }

// Ends just before the number, so each test appends the version it expects. kUpToDate is a
// complete alert with a line break inside, which evaluate() has to keep whole.
const std::string kOffer = "ALERT: A new version of Zonels (v ";
const std::string kUpToDate = "ALERT: The newest version of Zonels is 1.2.0.\nYour version is up to date!\n";

// Feeds version documents straight to the evaluation and judges the outcome by the alerts it
// writes to the log, so these tests need no network.
class UpdateTest : public DocumentTest {
protected:
    // Prefs is a singleton, and the tests below set a skipped version and switch beta checking on.
    // Both are reset after the base set-up so that no test depends on the order they run in.
    void SetUp() override {
        DocumentTest::SetUp();
        Prefs& p = Prefs::instance();
        p.versionSkipped = 0;
        p.publicBetaVersionChecking = false;
    }

    // The alert lines an evaluation shows.
    std::string evaluate(const std::string& xml, bool manual) {
        // Taken before the call, so alerts logged earlier in the test are not counted again.
        const std::size_t mark = logMark();
        app().processDownloadedXML(xml, manual);
        std::string alerts;
        const std::string log = logSince(mark);
        // An alert runs up to the line break before the next "[", which starts a new log entry,
        // and that break is kept by the + 1. Cutting at the first line break instead would lose
        // the second line of kUpToDate. The last alert, with no entry after it, runs to the end of
        // the log.
        for (std::size_t at = log.find("ALERT: "); at != std::string::npos; at = log.find("ALERT: ", at + 1))
            alerts += log.substr(
                at, log.find("\n[", at) == std::string::npos ? std::string::npos : log.find("\n[", at) + 1 - at);
        return alerts;
    }
};

TEST_F(UpdateTest, ReleaseOffersAndSkips) {
    const std::string release =
        "<?xml version=\"1.0\"?><zonels_version_mac>1.2.1</zonels_version_mac>"
        "<version_notes>Faster &lt;i&gt;glow&lt;/i&gt;<b>new</b>tiles<BR/></version_notes>";
    std::string shown = evaluate(release, false);
    EXPECT_EQ(countOf(shown, kOffer + "1.2.1) is available"), 1) << shown;
    // The notes mix escaped markup with real child elements. The escaped <i> comes out as a tag,
    // the <b> element is written back as it was, and the empty <BR/> returns as "<BR />".
    EXPECT_NE(shown.find("Faster <i>glow</i><b>new</b>tiles<BR />"), std::string::npos) << "notes keep their HTML";

    // 10201 stands for 1.2.1: 1 * 10000 + 2 * 100 + 1. The skip silences the automatic check for
    // that version only when nobody asked.
    Prefs::instance().versionSkipped = 10201;
    EXPECT_EQ(evaluate(release, false), "");
    shown = evaluate(release, true);
    EXPECT_EQ(countOf(shown, kOffer + "1.2.1)"), 1) << "a manual check asks again";

    // Names in any case; the current version is news only when asked.
    const std::string current = "<ZONELS_VERSION_MAC>1.2.0</ZONELS_VERSION_MAC>";
    EXPECT_EQ(evaluate(current, false), "");
    EXPECT_EQ(countOf(evaluate(current, true), kUpToDate), 1);
    // Also when this program is newer than the published one.
    EXPECT_NE(evaluate("<zonels_version_mac>1.1.9</zonels_version_mac>", true).find("is 1.1.9.\nYour version is up"),
              std::string::npos);
}

TEST_F(UpdateTest, PublicBeta) {
    Prefs::instance().publicBetaVersionChecking = true;
    const int build = Util::getBuildNumber();
    // The release element names 1.2.0, which is no news to an automatic check, so an offer can
    // only come from the beta element. Its fourth number is the build, taken relative to this
    // program's own so that the test holds for whatever build runs it.
    auto document = [](int betaBuild) {
        return "<zonels_version_mac>1.2.0</zonels_version_mac><zonels_version_mac_public_beta>1.2.1." +
               std::to_string(betaBuild) + "</zonels_version_mac_public_beta><beta_version_notes>beta notes" +
               "</beta_version_notes>";
    };
    // A build after this one is offered, with its build number; an older build is not.
    const std::string shown = evaluate(document(build + 75), false);
    EXPECT_EQ(countOf(shown, kOffer + "1.2.1 Public Beta, build " + std::to_string(build + 75) + ")"), 1) << shown;
    EXPECT_NE(shown.find("beta notes"), std::string::npos);
    // 1.2.1 is above the running 1.2.0, yet nothing is offered: the older build number decides. A
    // manual check then falls back to the answer for the release.
    EXPECT_EQ(evaluate(document(build - 25), false), "");
    EXPECT_EQ(countOf(evaluate(document(build - 25), true), kUpToDate), 1);
    // A beta element with fewer than four numbers is no beta.
    EXPECT_EQ(evaluate("<zonels_version_mac>1.2.0</zonels_version_mac>"
                       "<zonels_version_mac_public_beta>1.3.0</zonels_version_mac_public_beta>",
                       false),
              "");
    // Without beta checking the same document is only a release.
    Prefs::instance().publicBetaVersionChecking = false;
    EXPECT_EQ(evaluate(document(build + 75), false), "");
}

TEST_F(UpdateTest, RepliesThatAreNoVersionDocument) {
    // A well-formed release element followed by a comment of 70 * 1024 = 71680 filler bytes, so
    // that its length is what sets it apart from an ordinary reply.
    std::string padded = "<zonels_version_mac>1.2.1</zonels_version_mac><!--";
    padded += std::string(70 * 1024, 'x');
    padded += "-->";
    // Each reply fails in its own way: empty, another document type, no XML, two numbers instead
    // of three, no release element, the element nested one level down, the element given twice,
    // and too long. The nested 9.9.9 would show up as an offer if the search went below the top
    // level.
    const std::vector<std::string> replies = {
        "",
        "<html><body>502 Bad Gateway</body></html>",
        "this is not xml at all <<<",
        "<zonels_version_mac>1.2</zonels_version_mac>",
        "<version_notes>no release element</version_notes>",
        "<outer><zonels_version_mac>9.9.9</zonels_version_mac></outer>",
        "<zonels_version_mac>1.2.1</zonels_version_mac><zonels_version_mac>x</zonels_version_mac>",
        padded,
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply.substr(0, 60));
        // Asked as a manual check, because that one answers even when there is no news. Silence
        // therefore means the reply was refused, not merely found to be current.
        EXPECT_EQ(evaluate(reply, true), "");
    }
}

// ---- Fetching the document ------------------------------------------------------------------------

// Serves one body for every request on 127.0.0.1.
class OneFileServer {
public:
    // The handlers use mBody through this, so the server must outlive its requests. Each socket
    // deletes itself once disconnected, and disconnectFromHost() closes only after the pending
    // reply has been written.
    explicit OneFileServer(QByteArray body) : mBody(std::move(body)) {
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n")) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(mBody.size()) +
                                  "\r\nConnection: close\r\n\r\n" + mBody);
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which address() reads back. A constructor
        // cannot use ASSERT_TRUE, since that returns from the function.
        EXPECT_TRUE(mServer.listen(QHostAddress::LocalHost, 0));
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(mServer.serverPort()); }

private:
    QTcpServer mServer;
    QByteArray mBody;
};

// Must run before fetchAndEvaluate(), which takes its address from the settings loaded here. An
// empty server writes no UpdateServer line, leaving the address to the defaults.
void useServer(const std::string& server) {
    zt::writeFile(run().work + "/resources/defaults.txt",
                  "MaxCanvasWidth = 128\nMaxCanvasHeight = 128\n" +
                      (server.empty() ? "" : "UpdateServer = " + server + "\n") + zt::readFile(kShippedDefaults));
    Settings::load("resources/defaults.txt");
}

// Downloads the version document from getUpdateURL() as the program does and evaluates it.
std::string fetchAndEvaluate(bool manual) {
    qtApp();
    QTFileDownloader downloader(QUrl(QString::fromStdString(app().getUpdateURL())), nullptr);
    bool done = false;
    // The signal arrives while the loop below processes events. The loop gives up after ten
    // seconds, so a lost reply fails the test instead of hanging it.
    QObject::connect(&downloader, &QTFileDownloader::downloaded, [&] { done = true; });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(done);
    // Marked after the download, so the returned text covers the evaluation alone. Unlike
    // evaluate(), this returns the whole log and not just the alerts.
    const std::size_t mark = logMark();
    app().processDownloadedXML(downloader.downloadedData().toStdString(), manual);
    return logSince(mark);
}

TEST_F(UpdateTest, FetchesFromAFileAndFromALocalServer) {
    // A proxy from the environment could take over the requests meant for 127.0.0.1.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");
    useServer("");
    EXPECT_EQ(app().getUpdateURL().rfind("https://", 0), 0u) << app().getUpdateURL();
    EXPECT_EQ(app().getUpdateURL().substr(app().getUpdateURL().size() - 12), "/version.znv");

    zt::writeFile(tmp.file("version.znv"),
                  "<zonels_version_mac>1.2.1</zonels_version_mac><version_notes>From a file</version_notes>");
    useServer("file://" + tmp.path() + "/");
    // The server setting ends in a slash here, and the joined address must still hold just one.
    EXPECT_EQ(app().getUpdateURL(), "file://" + tmp.path() + "/version.znv");
    std::string log = fetchAndEvaluate(false);
    EXPECT_EQ(countOf(log, kOffer + "1.2.1)"), 1) << log;
    EXPECT_NE(log.find("From a file"), std::string::npos);

    OneFileServer current("<zonels_version_mac>1.2.0</zonels_version_mac>");
    useServer(current.address());
    log = fetchAndEvaluate(true);
    EXPECT_EQ(countOf(log, kUpToDate), 1) << log;

    // The size check again, now with 80 * 1024 filler bytes arriving over a connection. The check
    // is manual, so no alert means a refusal.
    QByteArray huge = "<zonels_version_mac>1.2.1</zonels_version_mac><!--" + QByteArray(80 * 1024, 'y') + "-->";
    OneFileServer oversized(huge);
    useServer(oversized.address());
    log = fetchAndEvaluate(true);
    EXPECT_EQ(countOf(log, "ALERT: "), 0) << log;
    // The loaded settings outlast this test. Names under .invalid never resolve, so a later check
    // cannot reach a real server or the local one that is about to close.
    useServer("https://updates.invalid");
}

// ---- The welcome of a new version ----------------------------------------------------------------

TEST_F(UpdateTest, WelcomeOncePerNewVersion) {
    Prefs& p = Prefs::instance();
    struct Case {
        std::string name;
        int launchCount;
        int lastVersion;
        bool welcome;
        bool firstLaunchOfVersion;
    };
    // With a launch count of 0 there is no welcome although the stored version is older, but the
    // run still counts as the first of this version. Every case sets its own state, so none relies
    // on the one before.
    for (const Case& c : std::vector<Case>{{"very first run", 0, 10000, false, true},
                                           {"first run after 1.1.0", 7, 10100, true, true},
                                           {"again the same version", 8, 10200, false, false}}) {
        SCOPED_TRACE(c.name);
        p.launchCount = c.launchCount;
        p.lastVersion = c.lastVersion;
        // Start values that differ from what a first launch leaves (true and 24), so the checks
        // below can tell a change from no change.
        p.showTipsAtStartup = false;
        p.currentStartupTip = 3;
        app().mFirstLaunchOfVersion = false;
        const std::size_t mark = logMark();
        app().checkForFirstLaunchOfVersion();
        const std::string log = logSince(mark);
        EXPECT_EQ(countOf(log, "ALERT: Welcome to Zonels 1.2.0.  This is our third major release"), c.welcome ? 1 : 0)
            << log;
        if (c.welcome) {
            // The link's address is left out: the text is matched up to the opening quote here and
            // from the closing quote below.
            EXPECT_NE(log.find("<BR>-Rotate and flip custom shapes per column or per row.<BR><a href=\""),
                      std::string::npos);
            EXPECT_NE(log.find("\"><BR>Full release notes.</a>"), std::string::npos);
        }
        EXPECT_EQ(app().mFirstLaunchOfVersion, c.firstLaunchOfVersion);
        EXPECT_EQ(p.showTipsAtStartup, c.firstLaunchOfVersion);
        EXPECT_EQ(p.currentStartupTip, c.firstLaunchOfVersion ? 24 : 3);
        EXPECT_EQ(p.lastVersion, 10200);
        // Read from the store itself, as a version updated only in memory would bring the welcome
        // back at the next start.
        EXPECT_EQ(Platform::preferencesStore().value("LastVersion").toInt(), 10200);
    }
}

}  // namespace
