// The program's questions as a user sees them, shown for real (no unattended answers) over the one
// main window under Xvfb: every alert and the save question carry the program's name as window
// title, Help > Reveal Log File either hands the log folder to the desktop or, where nothing
// can be launched for it, says in an alert where the log is, and Help's web-site items do the same
// with their page's address.
#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "foundation/UtilAlerts.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowFixture.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wt::window;

// What the user saw of a shown message box.
struct Seen {
    bool shown = false;
    std::string title;  // in the title bar, as the X server holds it for the window manager
    std::string text;
};

// The quoted value of an xprop line ("_NET_WM_NAME(UTF8_STRING) = \"Zonels\"").
std::string quoted(const std::string& line) {
    const std::size_t from = line.find(" = \"");
    if (from == std::string::npos) return {};
    const std::size_t to = line.rfind('"');
    return to > from + 4 ? line.substr(from + 4, to - from - 4) : std::string();
}

// The title the window manager puts in the window's title bar: none when the window asks for
// no title bar (its Motif hints leave the title out of its decorations).
std::string shownTitle(const QWidget* box) {
    const std::string hints = wt::xprop(box, "_MOTIF_WM_HINTS");
    std::vector<unsigned long> fields;
    if (const std::size_t eq = hints.find(" = "); eq != std::string::npos) {
        std::istringstream in(hints.substr(eq + 3));
        for (std::string field; std::getline(in, field, ',');) fields.push_back(std::stoul(field, nullptr, 16));
    }
    const unsigned long kDecorationsGiven = 0x2, kAll = 0x1, kTitle = 0x8;
    if (fields.size() >= 3 && (fields[0] & kDecorationsGiven) && !(fields[2] & (kAll | kTitle))) return {};
    return quoted(wt::xprop(box, "_NET_WM_NAME"));
}

class AlertTitles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { wt::showWindow(); }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        // The boxes open for real in these tests.
        unsetenv("ZONELS_AUTO_ANSWER");
    }
    void TearDown() override {
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        ZonelApp::instance().mNeedsSave = false;
    }

    // Runs `act`, which opens a modal message box; reads the box once it is shown and closes it
    // with the button of the given role.
    static Seen whileShown(const std::function<void()>& act, QMessageBox::ButtonRole close) {
        Seen seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->windowHandle()->isExposed()) return;
            poll.stop();
            seen.shown = true;
            seen.title = shownTitle(box);
            seen.text = box->text().toStdString();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == close) {
                    b->click();
                    return;
                }
            box->reject();
        });
        poll.start();
        act();
        poll.stop();
        return seen;
    }
};

TEST_F(AlertTitles, AlertsAndTheSaveQuestionAreTitledWithTheProgramsName) {
    bool checked = false;
    const struct {
        const char* name;
        std::function<void()> act;
        QMessageBox::ButtonRole close;
    } cases[] = {
        {"plain alert", [] { Util::showAlert("Something to say."); }, QMessageBox::AcceptRole},
        {"yes/no question", [] { Util::showAlert("Something to ask?", true, true); }, QMessageBox::NoRole},
        {"alert with a check box",
         [&] { Util::showAlertWithCheckbox("Something to ask?", "Remember", checked, true, false); },
         QMessageBox::RejectRole},
        // File > New with unsaved changes asks first; Cancel keeps the document.
        {"save question",
         [] {
             ZonelApp::instance().mNeedsSave = true;
             window()->ui->actionNoo->trigger();
         },
         QMessageBox::RejectRole},
    };
    for (const auto& c : cases) {
        const Seen seen = whileShown(c.act, c.close);
        EXPECT_TRUE(seen.shown) << c.name;
        EXPECT_EQ(seen.title, "Zonels") << c.name;
    }
    // The save question was cancelled: the document is still the modified one.
    EXPECT_TRUE(ZonelApp::instance().mNeedsSave);
}

// Stands in for the desktop's file manager or browser: takes the URLs the program opens.
class FileManager : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(AlertTitles, RevealLogFileOpensTheFolderOrSaysWhereItIs) {
    const std::string folder = Loggin::logDirectory();
    {
        // A file manager takes the folder; nothing else is shown.
        FileManager manager;
        QDesktopServices::setUrlHandler("file", &manager, "open");
        const Seen seen = whileShown([] { window()->ui->actionReveal_Log_File->trigger(); }, QMessageBox::AcceptRole);
        QDesktopServices::unsetUrlHandler("file");
        ASSERT_EQ(manager.opened.size(), 1u);
        EXPECT_EQ(manager.opened[0].toLocalFile().toStdString(), folder);
        EXPECT_FALSE(seen.shown);
    }
    {
        // No program to launch for a folder (no xdg-open, no browser named): the alert names the
        // folder and the file.
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        const zt::TempDir empty;
        setenv("PATH", empty.path().c_str(), 1);
        unsetenv("BROWSER");
        unsetenv("DEFAULT_BROWSER");
        const Seen seen = whileShown([] { window()->ui->actionReveal_Log_File->trigger(); }, QMessageBox::AcceptRole);
        setenv("PATH", path.c_str(), 1);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Zonels");
        EXPECT_NE(seen.text.find("is in the folder " + folder), std::string::npos) << seen.text;
        EXPECT_NE(seen.text.find("zonels-log.txt"), std::string::npos) << seen.text;
    }
}

TEST_F(AlertTitles, HelpWebSiteItemsOpenTheirPageOrSayItsAddress) {
    const struct {
        const char* name;
        QAction* action;
        std::string url;
    } cases[] = {
        {"support site", window()->ui->actionZonels_Support, ZonelApp::getSupportURL()},
        {"maker's site", window()->ui->actionOakrim_Studios_Website, MainWindow::makerURL()},
    };
    for (const auto& c : cases) {
        const QString scheme = QUrl(QString::fromStdString(c.url)).scheme();
        {
            // A browser takes the page; nothing else is shown.
            FileManager browser;
            QDesktopServices::setUrlHandler(scheme, &browser, "open");
            const Seen seen = whileShown([&] { c.action->trigger(); }, QMessageBox::AcceptRole);
            QDesktopServices::unsetUrlHandler(scheme);
            ASSERT_EQ(browser.opened.size(), 1u) << c.name;
            EXPECT_EQ(browser.opened[0].toString().toStdString(), c.url) << c.name;
            EXPECT_FALSE(seen.shown) << c.name;
        }
        {
            // No browser to launch: the alert names the address.
            const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
            const zt::TempDir empty;
            setenv("PATH", empty.path().c_str(), 1);
            unsetenv("BROWSER");
            unsetenv("DEFAULT_BROWSER");
            const Seen seen = whileShown([&] { c.action->trigger(); }, QMessageBox::AcceptRole);
            setenv("PATH", path.c_str(), 1);
            EXPECT_TRUE(seen.shown) << c.name;
            EXPECT_EQ(seen.title, "Zonels") << c.name;
            EXPECT_NE(seen.text.find(c.url), std::string::npos) << c.name << ": " << seen.text;
        }
    }
}

}  // namespace

#include "alert_titles_test.moc"
