#pragma once
#include <string>
#include <vector>

namespace Util {

int getVersionMajor();
int getVersionMinor();
int getVersionSub();
int getVersionCombined();
int getBuildNumber();
// The build number for a build-date text such as "Nov 25 2013".
int buildNumberForDate(const std::string& buildDate);
std::string getVersionString();
int getMonth(std::string name);
extern const std::vector<std::string> months;

}  // namespace Util
