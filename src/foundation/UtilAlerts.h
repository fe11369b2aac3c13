#pragma once
// Alerts and questions. Every modal question of the program is decided in one place: with the
// environment variable ZONELS_AUTO_ANSWER set, nothing opens; the question is logged as
// "ALERT: " + its text and answered with the button the variable names ("yes", "no", "cancel"),
// or with the box's default button.

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

namespace Util {

// Runs a prepared message box modally and returns the standard button that closed it
// (a QMessageBox::StandardButton value; NoButton for a button of the caller's own, which
// box.clickedButton() then names). Under ZONELS_AUTO_ANSWER the box is not shown, but the chosen
// button is clicked, so clickedButton() and a check box's state read as after a real answer.
int runMessageBox(QMessageBox& box);

// The window title of the program's alerts and questions: the program's name.
inline constexpr const char* kAlertTitle = "Zonels";

// Save: a name typed without an extension gets the chosen type's. SaveWithExtension: every name
// that does not end in the chosen type's extension gets it (files the program reads back only
// under their own extension: documents).
enum class FileDialogKind { Open, Save, SaveWithExtension };

// Every file dialog of the program: asks for a file to open or a name to save under and returns
// the path, empty for Cancel. filters is a Qt filter list separated by ";;"; selectedFilter, when
// given, names the filter to start with and receives the one the user picked.
// A save dialog completes the name with the chosen type's extension (savedFileName; a type of
// every file takes the first type's extension) before it asks whether an existing file may be
// replaced, so the name returned is the one asked about: callers write it as it is.
// With ZONELS_FILE_ANSWER set no dialog opens: the title is logged as "FILE DIALOG: " + title and
// the answer is the variable's next line (an empty line, or none left, is Cancel; the count starts
// again when the value changes) with the first filter selected, completed as the dialog completes
// it. With only ZONELS_AUTO_ANSWER set the title is logged and the answer is Cancel, so
// unattended runs never block.
std::string runFileDialog(QWidget* parent, FileDialogKind kind, const std::string& title,
                          const std::string& startPath, const std::string& filters,
                          std::string* selectedFilter = nullptr);

// A modal message box over the window of the program the user is in (the modal dialog in front,
// else the active window, else the main window); true for Ok or Yes.
//   ask false:            Ok            (default Ok)
//   ask true, yesNo true: Yes, No       (default Yes)
//   ask true, yesNo false: Ok, Cancel   (default Ok)
bool showAlert(std::string text, bool ask = false, bool yesNo = false);
// showAlert once the event loop is back, for callers inside the program's tick, which a dialog
// must not hold; `answered` runs once the user has answered. The box waits for a pause in the
// user's input (no key or mouse button held or just pressed, no menu open), so that it
// never takes a key the user meant for the window.
void showAlertAfterTick(const std::string& text, std::function<void()> answered = {});
// The alert shown at once whatever holds alerts back (AlertsWait), for a caller that ends the
// process right after it.
void showAlertBeforeExit(const std::string& text);

// While one lives, the alerts that only tell (showAlert with Ok alone, showMissingFileAlert)
// wait: each is shown once the last such scope has ended and the event loop is back, in the
// order they were raised, and showAlert answers Ok at once. Its places are those that a running
// dialog must not enter: the main window's first show and the GL widgets' initialisation and
// painting, whose callers go on over widgets that a dialog's event loop may change or delete.
// Questions, whose answer the caller needs, are asked at once as ever, and alerts answered
// unattended (ZONELS_AUTO_ANSWER) are answered at once, as nothing opens.
class AlertsWait {
public:
    AlertsWait();
    ~AlertsWait();
    AlertsWait(const AlertsWait&) = delete;
    AlertsWait& operator=(const AlertsWait&) = delete;
    // Whether alerts wait now.
    static bool active();
};
// A Yes/No question as showAlert asks it, over `over` (null: where showAlert puts it), raised with `over`
// and activated once shown, and kept above other windows with `over` until it is answered: at
// start-up another program's window, or another copy's, may be in front or open meanwhile. Every
// box opened while the program starts (before its main window shows) is asked so, over the splash
// screen while that shows.
bool askInFront(const std::string& text, QWidget* over);
// The same box with a check box labelled checkBoxLabel, which starts as checked says; when the
// box closes checked receives the check box's state.
bool showAlertWithCheckbox(std::string text, std::string checkBoxLabel, bool& checked, bool ask = false,
                           bool yesNo = false);
// The warning shown when a picture the document needs cannot be opened.
void showMissingFileAlert(std::string path);
// Offers the download of a newer version and stores whether the user wants to skip it.
void askToDownloadUpdate(int major, int minor, int sub, std::string suffix, std::string notes, bool publicBeta);

}  // namespace Util
