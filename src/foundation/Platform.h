#pragma once
// Everything the program takes from the desktop: folders, the per-user store, the user's name,
// the OS text and opening URLs. Nothing else in the program asks the system for these.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;
class QWidget;
class QWindow;

namespace Platform {

// The user's home folder, without a trailing slash.
std::string homeFolder();
// The Documents folder when it exists, else the home folder; no trailing slash.
std::string documentsFolder();
// The base folder for logs, lock, crash log and autosave: $XDG_STATE_HOME/Zonels/ (or
// ~/.local/state/Zonels/), with a trailing slash. Not created here.
std::string stateFolder();
// The folder that holds "resources/": beside the executable, else one of its parents, else the
// installed data folder. With a trailing slash; empty when none was found.
std::string resourceFolder();
// The running executable's path.
std::string executablePath();
// The per-user preferences store (the INI file $XDG_CONFIG_HOME/Zonels/Zonels.conf).
QSettings& preferencesStore();
// The user's full name from the account database, else the login name.
std::string userFullName();
// A text naming the running OS release.
std::string osDescription();
// Opens a URL (UTF-8) with the desktop's default handler. Paths become file URLs.
bool openUrl(const std::string& url);
// Opens a folder in the file manager.
bool revealFolder(const std::string& path);
// Whether this application is the active one.
bool isActiveApp();
// Whether the window system's keyboard focus is on a window of the program at this moment (the
// toolkit learns of a change only once its event loop runs).
bool keyboardInProgram();
// Whether it is on a window of the program other than the top-level `window` (any, for none), or
// on a window inside one.
bool keyboardOnAnotherWindowOfProgram(const QWidget* window);
// The program's top-level window the window system has the keyboard on (or on a window inside
// it) at this moment, whatever the toolkit names; null when the keyboard is elsewhere, or off X11.
QWindow* windowWithKeyboard();
// Who is in front by the window system's word. Program: the keyboard is on one of the program's
// windows, or the window manager names one of them on the screen as the active window (which gets
// the keyboard next); also nobody in front for the moment a window of the program takes to close
// (kClosingMoment), until the window manager has activated the next window. AnotherProgram: the
// window manager's active window is another program's window on the screen (without a window
// manager: the keyboard is on another program's window). Nobody: no window on the screen is
// active, and none of the program's windows closed in the last moment: the user went where no
// window of an X client is in front (an empty workspace, or a program the window manager does not
// name, as a Wayland program's window under XWayland).
enum class Front { Program, AnotherProgram, Nobody };
Front frontHolder();

// What frontHolder reads from the window system.
struct FrontFacts {
    // The keyboard is on one of the program's windows or on a window inside one.
    bool keyboardInProgram = false;
    // The keyboard is on no client's window: none, the pointer's root or the root window.
    bool keyboardOnNoWindow = false;
    // The window manager keeps _NET_ACTIVE_WINDOW, the window it shows as active.
    bool activeHintKept = false;
    // The window _NET_ACTIVE_WINDOW names: none, one of the program's, or another.
    enum class Active { None, Program, Other } active = Active::None;
    // That window is on the screen (viewable).
    bool activeViewable = false;
    // secondsSinceWindowClosed().
    std::optional<double> sinceWindowClosed;
};
// How long after one of the program's windows went from the screen nobody in front is the
// program's closing of it. The window manager names the next active window a few milliseconds
// after the closing, and within 80 ms on a machine loaded twice over (openbox, xfwm4, metacity).
constexpr double kClosingMoment = 1.0;
// The decision of frontHolder from what it read.
Front frontHolder(const FrontFacts& facts);
// Starts noting when the program hides one of its windows (a closing), for frontHolder. Called
// once, after the application object exists.
void watchWindowClosings();
// Seconds since the program last hid one of its windows; none before any, or while nothing notes
// them. A window the window manager takes from the screen (another workspace, minimised) is not
// the program's closing.
std::optional<double> secondsSinceWindowClosed();

// Starts noting the window manager's requests to close the program's windows (their close box),
// for closeRequestTime. Called once, after the application object exists.
void watchCloseRequests();
// The window system's time (X server milliseconds) of the window manager's last request to close
// one of the program's windows, 0 before any.
unsigned long closeRequestTime();
// Asks the window manager to give the top-level `window` the keyboard as the program's answer to
// the user's input at `userTime`, the window system's time of the user's key, click or close
// request: a window activated after that time (another program's new window) keeps the keyboard.
// With a time of 0, or off X11, the toolkit asks with the time of the last event it saw; with no
// window manager the program moves the keyboard itself.
void activateForUserInput(QWidget* window, unsigned long userTime);
// Asks the window manager to give the top-level `window` the keyboard at this moment, the X
// server's time, as for a window the program just put in front of every other (a question at
// start-up): a window that asked earlier gives way, one asking later takes it. Off X11 the toolkit
// asks; with no window manager the program moves the keyboard itself.
void activateInFront(QWidget* window);
// Whether `window` shows from now on without taking the keyboard: the window system is told, as
// the window maps, that it is not to be activated (an empty user time). The toolkit hands
// Qt::WA_ShowWithoutActivating to the window system's window only as it makes that window; one
// made earlier (the main window is, for the windows that stand on it) is told here too.
void setShowWithoutActivating(QWidget* window, bool on);
// The X server's time at this moment, for a request that must give way to any change the window
// system makes after it; 0 off X11 or when the server cannot be reached.
unsigned long windowSystemTimeNow();
// The windows the window manager lists from the moment the object is made (a question's
// showing) on, each with the X server's time it came on the list, and the user's presses of keys
// and buttons since, for activeBesideQuestion. It reads what the window system tells as it comes,
// on a connection of its own. Off X11 it notes nothing.
class WindowsSince {
public:
    WindowsSince();
    ~WindowsSince();
    WindowsSince(const WindowsSince&) = delete;
    WindowsSince& operator=(const WindowsSince&) = delete;
    // The X server's time of the moment; 0 off X11.
    unsigned long moment() const;
    // Whether the window was on the list at the moment (and is still on it).
    bool listedBefore(unsigned long window);
    // Whether the program the window belongs to (its process) showed a splash screen on the list
    // at the moment: that copy was still starting then.
    bool startingAtMoment(unsigned long window);
    // The time the window came on the list after the moment; none for one that did not.
    std::optional<unsigned long> cameAt(unsigned long window);
    // Whether the user turned to the window since it came (since the moment, for one that was
    // there): pressed a button in it, or it names as the user's last input (its
    // _NET_WM_USER_TIME) a key or button the user pressed since. A program that activates its
    // own window names a time of its own there, which no press of the user's has. When the window
    // system does not tell of the user's presses (no X Input extension 2.1), any input the window
    // names since is taken for the user's.
    bool turnedTo(unsigned long window);
    // Whether the window's program gave it the keyboard since the moment by itself: it names as
    // the user's last input a time since then that is none of the user's presses (Qt names the
    // time of the last event it saw as it shows a window or asks for its activation). False when
    // the window system does not tell of the user's presses.
    bool tookItItself(unsigned long window);
    // The window that has the keyboard by the X server's word when it is in one of the windows
    // the window manager keeps, else the one the window manager names as active; 0 for none or
    // without a window manager that says.
    unsigned long keyboardWindow();
    // Whether, since the moment, the user asked for the window from a task bar or pager.
    bool askedFromTaskBar(unsigned long window);
    // Called, from the event loop, each time the window manager names another active window.
    void onActiveChange(std::function<void()> changed);

    struct Watch;

private:
    std::unique_ptr<Watch> mWatch;
};
// Where the keyboard is (WindowsSince::keyboardWindow), as a question of the program in front of
// other windows sees it (`since`: the windows from the question's showing on; `question`: its
// window).
enum class ActiveBeside {
    Program,  // one of the program's windows
    Nobody,   // no window named (or off X11), or one gone before it could be read; another
              // copy's window kept above as the question is (its own question in front, or the
              // window that one stands on); or a window for another copy's question in front of
              // this one to take back
    NewCopy,  // a window of another copy that came after the question showed, and that the user
              // has not turned to since (no click or key in it): it took the keyboard on its way
    UsersCopy,  // a window of another copy that was there as the question showed (and did not
                // take the keyboard by itself since), one that stands on such a window, or one
                // the user clicked or typed into since it came or asked for from a task bar
    Elsewhere,  // another program's window
};
ActiveBeside activeBesideQuestion(WindowsSince& since, const QWidget* question);
// Whether another copy's question in front (or the window it stands on) stands higher than
// `question`, kept above the other windows as that one is. False off X11.
bool anotherCopyAsksAbove(const QWidget* question);
// Whether another copy of the program asks a question in front of the other windows (one kept
// above them, with the program's class) on the screen: a window this copy shows then leaves it
// the keyboard. False off X11.
bool anotherCopyAsksInFront();
// Whether a window manager that hands out the keyboard (_NET_ACTIVE_WINDOW) runs on the program's
// screen; false off X11.
bool windowManagerRuns();
// The X id of the window the window manager names as the active one, whoever's it is; 0 when it
// names none, or no window manager says (or off X11).
unsigned long windowManagersActiveWindow();
// Set by ZONELS_AUTO_ANSWER: dialogs answer themselves (see Util::showAlert).
bool autoAnswerEnabled();
// The answer ZONELS_AUTO_ANSWER names ("yes", "no", "cancel"), or empty for the default button.
std::string autoAnswer();
// Set by ZONELS_FILE_ANSWER: file dialogs answer themselves, one line of the value per dialog
// (see Util::runFileDialog). Empty when the variable is not set.
bool fileAnswerEnabled();
std::string fileAnswers();

}  // namespace Platform
