#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"

#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilPlatform.h"
#include "foundation/UtilStrings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Built-in values of the update prompt's settings.
constexpr const char* kDefaultDownloadPage = "https://zonels.example.org/download/";
constexpr const char* kDefaultBetaDownloadPage = "https://zonels.example.org/download/beta/";
constexpr const char* kDefaultReleaseNotesPage = "https://zonels.example.org/release-notes/";
constexpr const char* kDefaultWebSiteName = "zonels.example.org";

struct Choice {
    int button;                     // QMessageBox::StandardButton, or NoButton
    QMessageBox::ButtonRole role;
};

QMessageBox::ButtonRole roleOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Yes: return QMessageBox::YesRole;
        case QMessageBox::No: return QMessageBox::NoRole;
        case QMessageBox::Cancel: return QMessageBox::RejectRole;
        default: return QMessageBox::AcceptRole;
    }
}

// The unattended answer: logs the question and returns the index of the chosen entry of choices
// (-1 when there are none). The answer ZONELS_AUTO_ANSWER names picks a button by its role; no
// answer, or one the box cannot give, takes the default button.
int decideUnattended(const std::string& text, const std::vector<Choice>& choices, int defaultIndex) {
    Loggin::instance()(LogLevel::Info, "ALERT: %s\n", text.c_str());
    if (choices.empty()) return -1;

    auto firstWithRole = [&](std::initializer_list<QMessageBox::ButtonRole> roles) {
        for (QMessageBox::ButtonRole role : roles)
            for (size_t i = 0; i < choices.size(); ++i)
                if (choices[i].role == role) return int(i);
        return -1;
    };

    const std::string answer = Platform::autoAnswer();
    int chosen = -1;
    if (answer == "yes")
        chosen = firstWithRole({QMessageBox::YesRole, QMessageBox::AcceptRole, QMessageBox::ApplyRole});
    else if (answer == "no")
        chosen = firstWithRole({QMessageBox::NoRole, QMessageBox::DestructiveRole, QMessageBox::RejectRole});
    else if (answer == "cancel")
        chosen = firstWithRole({QMessageBox::RejectRole, QMessageBox::NoRole});
    if (chosen < 0) chosen = defaultIndex;
    if (chosen < 0 || chosen >= int(choices.size()))
        chosen = firstWithRole({QMessageBox::AcceptRole, QMessageBox::YesRole});
    if (chosen < 0) chosen = 0;
    return chosen;
}

// The button set of the plain alerts, with its default.
std::vector<QMessageBox::StandardButton> alertButtons(bool ask, bool yesNo) {
    if (!ask) return {QMessageBox::Ok};
    if (yesNo) return {QMessageBox::Yes, QMessageBox::No};
    return {QMessageBox::Ok, QMessageBox::Cancel};
}

bool isPositive(int button) { return button == QMessageBox::Ok || button == QMessageBox::Yes; }

// The box shared by showAlert and showAlertWithCheckbox.
void prepareAlertBox(QMessageBox& box, const std::string& text, bool ask, bool yesNo) {
    box.setStyleSheet("QPushButton{margin-left: 5px; margin-right: 5px;}");
    // A title bar with the program's name and no buttons.
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint);
    box.setWindowTitle(Util::kAlertTitle);
    QPixmap icon("./resources/ui/appIcon2.png");
    if (!icon.isNull()) box.setIconPixmap(icon.scaledToHeight(48, Qt::SmoothTransformation));
    box.setText(QString::fromUtf8(text.c_str()));
    QMessageBox::StandardButtons buttons;
    for (QMessageBox::StandardButton b : alertButtons(ask, yesNo)) buttons |= b;
    box.setStandardButtons(buttons);
    box.setDefaultButton(alertButtons(ask, yesNo).front());
}

// Whether the program is starting: its main window is not on the screen yet.
bool startingUp() {
    const QWidget* main = Util::mainWindowWidget();
    return !main || !main->isVisible();
}

// The window of the program a box stands over: the one the user is in (the modal dialog in front,
// else the active window), else the splash screen while the program starts, else the main window.
// The window manager keeps the box over it and hands that window the keyboard when the box closes.
QWidget* boxOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
    if (QWidget* splash = startingUp() ? Util::splashWidget() : nullptr) return splash;
    return Util::mainWindowWidget();
}

// How often a box in front looks whether another copy's window took the keyboard from it.
constexpr int kKeepKeyboardMs = 100;

// A message box over boxOwner(). The window it stands over may go while the box is open (the
// program deletes it, and its children with it): the box is held by a guarded pointer, and an
// answer that never came is No.
class OwnedBox {
public:
    explicit OwnedBox(QWidget* owner = boxOwner()) : mBox(new QMessageBox(owner)) {}
    ~OwnedBox() { delete mBox.data(); }
    OwnedBox(const OwnedBox&) = delete;
    OwnedBox& operator=(const OwnedBox&) = delete;
    QMessageBox& operator*() const { return *mBox; }
    QMessageBox* operator->() const { return mBox; }
    // Runs the box. In front (a question at start-up, when another program's window, or another
    // copy's started at the same moment, may be in front or open meanwhile): raised and given the
    // keyboard once shown, and kept above other windows until answered, together with the window
    // it stands on, so that it never stands alone over another window. The window system is told
    // of that window's state without the window being shown anew. It keeps the keyboard from the
    // windows of other copies of the program that show after it (a copy starting meanwhile shows
    // its windows under it, and they would take the keyboard on the way) until the user turns to
    // one; the windows there before are left alone unless they take the keyboard by themselves,
    // and so is the keyboard while the user is in another program. Another copy's box in front is
    // kept above as this one is: of several, the highest takes the keyboard back (window managers
    // raise the window they activate), and the one that gets the keyboard comes in front.
    int exec(bool inFront = startingUp()) {
        QPointer<QWindow> stand;
        bool keepStandAbove = false;
        if (inFront) {
            mBox->setWindowFlag(Qt::WindowStaysOnTopHint);
            const QWidget* over = mBox->parentWidget();
            stand = over && over->isVisible() ? over->windowHandle() : nullptr;
            keepStandAbove = stand && !(stand->flags() & Qt::WindowStaysOnTopHint);
            if (keepStandAbove) stand->setFlag(Qt::WindowStaysOnTopHint, true);
            auto toFront = [box = mBox, stand] {
                if (stand) stand->raise();
                if (!box) return;
                box->raise();
                Platform::activateInFront(box);
            };
            QTimer::singleShot(0, mBox, toFront);
            // A window of another copy that comes after the box, and that the user has not
            // turned to, took the keyboard on its way (a copy started with this one coming up):
            // the box takes it back. Windows there before are the user's (unless one takes the
            // keyboard by itself), and so is one the user clicks or types into; so is another
            // program's window once the box has had the keyboard. Each look decides anew.
            auto since = std::make_shared<Platform::WindowsSince>();
            auto* keep = new QTimer(mBox);
            keep->setInterval(kKeepKeyboardMs);
            auto look = [box = mBox, stand, toFront, since = since.get(), had = false, away = false,
                         holds = false]() mutable {
                if (!box || !box->isVisible()) return;
                const Platform::ActiveBeside beside = Platform::activeBesideQuestion(*since, box);
                // The box comes in front (with the window it stands on) as it gets the keyboard,
                // and again while another copy's question stands above it (a late request of that
                // copy's raised it without the keyboard): the window with the keyboard is the one
                // in front. Only the box that has it raises, so two boxes never take turns.
                const bool hasIt = beside == Platform::ActiveBeside::Program;
                const bool toTop = hasIt && (!holds || Platform::anotherCopyAsksAbove(box));
                holds = hasIt;
                if (toTop) {
                    if (stand) stand->raise();
                    box->raise();
                }
                switch (beside) {
                    case Platform::ActiveBeside::Program:
                        had = true;
                        away = false;
                        break;
                    case Platform::ActiveBeside::NewCopy:
                        if (!away) toFront();
                        break;
                    // Once the box has had the keyboard, another program the keyboard went to is
                    // the user's choice: a copy's window taking it from there is left alone until
                    // the user comes back. (Before, the window manager may not have handed the
                    // keyboard to the box yet.)
                    case Platform::ActiveBeside::Elsewhere:
                        if (had) away = true;
                        break;
                    case Platform::ActiveBeside::UsersCopy:
                    case Platform::ActiveBeside::Nobody: break;
                }
            };
            // At once when the active window changes, and at each tick for what a change does
            // not show (the keyboard moved past the window manager, the highest question going).
            auto shared = std::make_shared<decltype(look)>(std::move(look));
            QObject::connect(keep, &QTimer::timeout, mBox, [shared, since] { (*shared)(); });
            since->onActiveChange([keep = QPointer<QTimer>(keep), shared] {
                if (keep && keep->isActive()) (*shared)();
            });
            keep->start();
        }
        const int answer = mBox->exec();
        if (keepStandAbove && stand) stand->setFlag(Qt::WindowStaysOnTopHint, false);
        return mBox ? answer : int(QMessageBox::NoButton);
    }
    explicit operator bool() const { return mBox; }

private:
    QPointer<QMessageBox> mBox;
};

// Answers one of the plain alerts without opening anything.
int unattendedAlert(const std::string& text, bool ask, bool yesNo) {
    std::vector<Choice> choices;
    for (QMessageBox::StandardButton b : alertButtons(ask, yesNo)) choices.push_back({b, roleOf(b)});
    return choices[size_t(decideUnattended(text, choices, 0))].button;
}

// The file-dialog answers handed out so far under ZONELS_FILE_ANSWER, for the value they came from.
struct FileAnswerCursor {
    std::string value;
    size_t taken = 0;
};

std::string nextFileAnswer() {
    static FileAnswerCursor cursor;
    const std::string value = Platform::fileAnswers();
    if (value != cursor.value) cursor = {value, 0};
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find('\n', start);
        if (end == std::string::npos) end = value.size();
        std::string line = value.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    // A value ending in a newline has no extra empty answer after it.
    if (!value.empty() && value.back() == '\n') lines.pop_back();
    if (cursor.taken >= lines.size()) return {};
    return lines[cursor.taken++];
}

// The extension a save dialog gives the names it returns: the chosen type's, or for a type of
// every file ("All files (*)") the first type's that has one.
std::string saveExtension(const QString& filters, const QString& chosen) {
    std::string extension = Util::filterExtension(chosen.toStdString());
    for (const QString& filter : filters.split(";;")) {
        if (!extension.empty()) break;
        extension = Util::filterExtension(filter.toStdString());
    }
    return extension;
}

// Qt's own save dialog, which gives a name the chosen type's extension (its default suffix)
// before it asks about replacing a file: the question is about the file that is then written. (A
// native dialog asks about the name as typed, and Qt adds the suffix after it has closed.) A name
// that Qt leaves as it is but savedFileName completes (one ending in '.', or with `always` one
// with another extension) is asked about here, in the same words.
class SaveDialog final : public QFileDialog {
public:
    SaveDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filters, bool always)
        : QFileDialog(parent, caption, start, filters), mFilters(filters), mAlways(always) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) { takeType(filter); });
    }

    // Names from now on get the extension of this type.
    void takeType(const QString& filter) {
        mExtension = saveExtension(mFilters, filter);
        setDefaultSuffix(QString::fromStdString(mExtension));
    }

    // The name accepted.
    QString chosen() const { return mChosen.isEmpty() ? selectedFiles().value(0) : mChosen; }

protected:
    void accept() override {
        mChosen.clear();
        dropTrailingSpace();
        const QStringList files = selectedFiles();
        const QString file = files.size() == 1 ? files.first() : QString();
        const QString named =
            QString::fromLocal8Bit(Util::savedFileName(file.toLocal8Bit().toStdString(), mExtension, mAlways).c_str());
        if (named == file) {
            QFileDialog::accept();
            return;
        }
        const QFileInfo info(named);
        if (info.exists() &&
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        mChosen = named;
        QDialog::accept();
    }

private:
    // The name typed loses the white space after it before the dialog adds the type's extension
    // and asks about replacing a file ("x.xml " would be neither an XML name nor the name asked
    // about); the field shows the name that is written.
    void dropTrailingSpace() {
        auto* field = findChild<QLineEdit*>("fileNameEdit");
        if (!field) return;
        const std::string typed = field->text().toLocal8Bit().toStdString();
        const std::string name = Util::withoutTrailingSpace(typed);
        if (name == typed) return;
        // A file chosen in the list no longer speaks for the field: the name now typed does.
        if (auto* list = findChild<QAbstractItemView*>("listView"); list && list->selectionModel())
            list->selectionModel()->clearSelection();
        field->setText(QString::fromLocal8Bit(name.c_str()));
    }

    QString mFilters;
    bool mAlways = false;
    std::string mExtension;
    QString mChosen;
};

// The AlertsWait scopes alive, and the alerts raised under them, each to be raised again.
int gAlertsWaitScopes = 0;
std::vector<std::function<void()>>& waitingAlerts() {
    static std::vector<std::function<void()>> alerts;
    return alerts;
}

// Keeps the alert for later when alerts wait; false when it may open now.
bool heldBack(std::function<void()> raise) {
    if (gAlertsWaitScopes == 0) return false;
    waitingAlerts().push_back(std::move(raise));
    return true;
}

// The missing-file alert's own box, or its wait.
void showMissingFileBox(const std::string& text) {
    if (heldBack([text] { showMissingFileBox(text); })) return;
    OwnedBox box;
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle("Zonels made a booboo!");
    box->setText(QString::fromUtf8(text.c_str()));
    box->setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// Raises the waiting alerts in turn, from the event loop.
void showWaitingAlerts() {
    std::vector<std::function<void()>> alerts;
    alerts.swap(waitingAlerts());
    // An alert that finds alerts waiting again waits again, behind those already waiting.
    for (auto& raise : alerts) raise();
}

std::string settingOr(const char* key, const char* fallback) {
    std::string value;
    if (!Settings::instance().getValue(key, value) || value.empty()) value = fallback;
    return value;
}

// Alerts that come from the program's own work, not from what the user just did, wait for a pause
// in the user's input: no key or mouse button held, no key or button pressed or released for a
// moment, no menu open. A box that opened as the user pressed a key would take that key (a
// shortcut such as Ctrl+Q would do nothing); after a pause the user's next key is meant for what
// is in front. A dialog in front does not hold the box back: what it tells may concern the
// dialog's own work.
class AlertsAtAPause : public QObject {
public:
    static AlertsAtAPause& instance(QApplication& app) {
        static QPointer<AlertsAtAPause> alerts;
        if (!alerts) alerts = new AlertsAtAPause(app);  // lives as long as the application
        return *alerts;
    }

    void add(std::function<void()> tell) {
        if (mWaiting.empty()) {
            // Input from before this moment is not known: the pause starts now.
            mSinceInput.start();
            qApp->installEventFilter(this);
            mPoll.start();
        }
        mWaiting.push_back(std::move(tell));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TouchBegin:
            case QEvent::TouchEnd:
                mSinceInput.start();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kPauseMs = 500;
    static constexpr int kCheckMs = 100;

    explicit AlertsAtAPause(QApplication& app) : QObject(&app) {
        mPoll.setInterval(kCheckMs);
        connect(&mPoll, &QTimer::timeout, this, [this] { tellAtAPause(); });
    }

    bool paused() const {
        if (mSinceInput.elapsed() < kPauseMs) return false;
        if (QGuiApplication::mouseButtons() != Qt::NoButton) return false;
        // The keyboard's own state; the state the program last saw counts while it is in front
        // (a key released in another program's window never reaches it).
        Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        if (QGuiApplication::applicationState() == Qt::ApplicationActive) held |= QGuiApplication::keyboardModifiers();
        if (held != Qt::NoModifier) return false;
        return !QApplication::activePopupWidget();
    }

    void tellAtAPause() {
        if (mWaiting.empty() || !paused()) return;
        std::function<void()> tell = std::move(mWaiting.front());
        mWaiting.pop_front();
        if (mWaiting.empty()) {
            mPoll.stop();
            qApp->removeEventFilter(this);
        }
        tell();
    }

    std::deque<std::function<void()>> mWaiting;
    QElapsedTimer mSinceInput;
    QTimer mPoll;
};

}  // namespace

namespace Util {

int runMessageBox(QMessageBox& box) {
    if (!Platform::autoAnswerEnabled()) return box.exec();

    const QList<QAbstractButton*> buttons = box.buttons();
    std::vector<Choice> choices;
    int defaultIndex = -1;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        choices.push_back({int(box.standardButton(buttons[i])), box.buttonRole(buttons[i])});
        if (buttons[i] == box.defaultButton()) defaultIndex = int(i);
    }
    const int chosen = decideUnattended(box.text().toStdString(), choices, defaultIndex);
    if (chosen < 0) return QMessageBox::NoButton;
    // Clicking closes the box as an answer would, without it ever being shown.
    buttons[chosen]->click();
    return choices[size_t(chosen)].button;
}

std::string runFileDialog(QWidget* parent, FileDialogKind kind, const std::string& title,
                          const std::string& startPath, const std::string& filters, std::string* selectedFilter) {
    // "*.*" matches only names with a dot here; "*" is every file.
    QString qtFilters = QString::fromUtf8(filters.c_str());
    qtFilters.replace("(*.*)", "(*)");

    const bool always = kind == FileDialogKind::SaveWithExtension;
    if (Platform::fileAnswerEnabled() || Platform::autoAnswerEnabled()) {
        Loggin::instance()(LogLevel::Info, "FILE DIALOG: %s\n", title.c_str());
        const QString first = qtFilters.section(";;", 0, 0);
        if (selectedFilter) *selectedFilter = first.toStdString();
        const std::string answer = Platform::fileAnswerEnabled() ? nextFileAnswer() : std::string();
        // Named as the dialog would have named it, before anything looks at it.
        return kind == FileDialogKind::Open ? answer : savedFileName(answer, saveExtension(qtFilters, first), always);
    }

    QString chosenFilter = selectedFilter ? QString::fromUtf8(selectedFilter->c_str()) : QString();
    const QString caption = QString::fromUtf8(title.c_str());
    const QString start = QString::fromLocal8Bit(startPath.c_str());
    QString path;
    if (kind == FileDialogKind::Open) {
        path = QFileDialog::getOpenFileName(parent, caption, start, qtFilters, &chosenFilter);
    } else {
        SaveDialog dialog(parent, caption, start, qtFilters, always);
        if (!chosenFilter.isEmpty()) dialog.selectNameFilter(chosenFilter);
        dialog.takeType(dialog.selectedNameFilter());
        if (dialog.exec() == QDialog::Accepted) path = dialog.chosen();
        chosenFilter = dialog.selectedNameFilter();
    }
    if (selectedFilter) *selectedFilter = chosenFilter.toStdString();
    return path.toLocal8Bit().toStdString();
}

bool showAlert(std::string text, bool ask, bool yesNo) {
    if (Platform::autoAnswerEnabled()) return isPositive(unattendedAlert(text, ask, yesNo));
    if (!ask && heldBack([text] { showAlert(text); })) return true;
    OwnedBox box;
    prepareAlertBox(*box, text, ask, yesNo);
    return isPositive(box.exec());
}

void showAlertAfterTick(const std::string& text, std::function<void()> answered) {
    auto tell = [text, answered = std::move(answered)] {
        showAlert(text);
        if (answered) answered();
    };
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        tell();
    } else if (Platform::autoAnswerEnabled()) {
        // Nothing opens, so nothing can take a key.
        QTimer::singleShot(0, app, std::move(tell));
    } else {
        AlertsAtAPause::instance(*app).add(std::move(tell));
    }
}

void showAlertBeforeExit(const std::string& text) {
    if (Platform::autoAnswerEnabled()) {
        unattendedAlert(text, false, false);
        return;
    }
    OwnedBox box;
    prepareAlertBox(*box, text, false, false);
    box.exec();
}

AlertsWait::AlertsWait() { ++gAlertsWaitScopes; }

AlertsWait::~AlertsWait() {
    if (--gAlertsWaitScopes > 0 || waitingAlerts().empty()) return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, showWaitingAlerts);
    else
        showWaitingAlerts();
}

bool AlertsWait::active() { return gAlertsWaitScopes > 0; }

bool askInFront(const std::string& text, QWidget* over) {
    if (Platform::autoAnswerEnabled()) return isPositive(unattendedAlert(text, true, true));
    OwnedBox box(over ? over : boxOwner());
    prepareAlertBox(*box, text, true, true);
    return isPositive(box.exec(true));
}

bool showAlertWithCheckbox(std::string text, std::string checkBoxLabel, bool& checked, bool ask, bool yesNo) {
    // Unattended, the check box keeps the state it started with.
    if (Platform::autoAnswerEnabled()) return isPositive(unattendedAlert(text, ask, yesNo));
    OwnedBox box;
    prepareAlertBox(*box, text, ask, yesNo);
    auto* checkBox = new QCheckBox(QString::fromUtf8(checkBoxLabel.c_str()));
    checkBox->setChecked(checked);
    box->setCheckBox(checkBox);  // the box owns it
    const int result = box.exec();
    if (box) checked = checkBox->isChecked();
    return isPositive(result);
}

void showMissingFileAlert(std::string path) {
    std::string text = "There was a problem opening the file " + path + ".  ";
    const std::string problem = fileProblem(path);
    if (problem.empty()) {
        text += "The file was found, but... ):";
    } else if (problem != kFileMissing) {
        text += "It can't be read:  " + problem + ".";
    } else {
        text += "The file wasn't found!";
        text += "  The working directory is ";
        text += QDir::currentPath().toLocal8Bit().toStdString();
    }
    if (Platform::autoAnswerEnabled()) {
        unattendedAlert(text, false, false);
        return;
    }
    showMissingFileBox(text);
}

void askToDownloadUpdate(int major, int minor, int sub, std::string suffix, std::string notes, bool publicBeta) {
    std::string text = stringWithFormat(
        "A new version of Zonels (v %i.%i.%i%s) is available for download.  Version notes:<BR><BR>%s<BR><BR>"
        "Would you like to go to ",
        major, minor, sub, suffix.c_str(), notes.c_str());
    text += settingOr("WebSiteName", kDefaultWebSiteName);
    text += " now to download it?";
    if (!publicBeta) {
        text += "  <BR><a href=\"";
        text += settingOr("ReleaseNotesURL", kDefaultReleaseNotesPage);
        text += "\">Full release notes</a>";
    }

    const int skip = major * 10000 + minor * 100 + sub;
    Prefs& prefs = Prefs::instance();
    bool skipThisVersion = (skip == prefs.versionSkipped);
    if (showAlertWithCheckbox(text, "Skip this version", skipThisVersion, true, true)) {
        Loggin::instance()(LogLevel::Info, "Opening browser to download update\n");
        openURL(publicBeta ? settingOr("BetaDownloadPageURL", kDefaultBetaDownloadPage)
                           : settingOr("DownloadPageURL", kDefaultDownloadPage));
    }
    if (skipThisVersion) {
        Loggin::instance()(LogLevel::Echo, "...and don't ask me again about version %i!\n", skip);
        prefs.versionSkipped = skip;
    } else {
        prefs.versionSkipped = 0;
    }
    prefs.setCallback();
}

}  // namespace Util
