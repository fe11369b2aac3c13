#pragma once
// Everything the program takes from the desktop: folders, the per-user store, the user's name,
// the OS text and opening URLs. Nothing else in the program asks the system for these.

#include <string>

class QSettings;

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
// Set by ZONELS_AUTO_ANSWER: dialogs answer themselves (see Util::showAlert).
bool autoAnswerEnabled();
// The answer ZONELS_AUTO_ANSWER names ("yes", "no", "cancel"), or empty for the default button.
std::string autoAnswer();
// Set by ZONELS_FILE_ANSWER: file dialogs answer themselves, one line of the value per dialog
// (see Util::runFileDialog). Empty when the variable is not set.
bool fileAnswerEnabled();
std::string fileAnswers();

}  // namespace Platform
