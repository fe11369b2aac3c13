#pragma once
#include <string>

namespace Util {

// Opens the URL with the desktop's default handler; false when nothing could be launched for it.
// Unattended (ZONELS_AUTO_ANSWER) it is only logged as "OPEN URL: " + url, and counts as opened.
bool openURL(std::string url);
bool weAreFrontApp();
std::string getUserFullName();
std::string getOSDescription();

}  // namespace Util
