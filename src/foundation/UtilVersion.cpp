/*
 * Builds the version numbers and a build number derived from the compile date. The date text is
 * split, its month name looked up in months, and the parts weighted into one integer that grows
 * with the date.
 */
#include "foundation/UtilVersion.h"

#include "foundation/UtilStrings.h"

#include <cstdio>

namespace Util {

namespace {
constexpr int kMajor = 1;
constexpr int kMinor = 2;
constexpr int kSub = 0;
}  // namespace

const std::vector<std::string> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};

int getVersionMajor() { return kMajor; }
int getVersionMinor() { return kMinor; }
int getVersionSub() { return kSub; }
// 1.2.0 gives 10200; the order holds while minor and sub stay below 100.
int getVersionCombined() { return kMajor * 10000 + kMinor * 100 + kSub; }

int getMonth(std::string name) {
    toLower(name);
    for (size_t i = 0; i < months.size(); ++i)
        if (months[i] == name) return int(i) + 1;
    return 0;
}

int buildNumberForDate(const std::string& buildDate) {
    char name[16] = {0};
    int day = 0, year = 0;
    if (std::sscanf(buildDate.c_str(), "%15s %i %i", name, &day, &year) < 1) name[0] = 0;
    int month = getMonth(name);
    // Months weigh 100 and years 1200, counted from 2012: "Nov 25 2013" gives 25 + 2415600 + 1100
    // - 2414400 = 2325.
    return day + 1200 * year + 100 * month - 2414400;
}

int getBuildNumber() { return buildNumberForDate(__DATE__); }

std::string getVersionString() {
    return stringWithFormat("Zonels %sVersion %i.%i.%i Build %i", "", kMajor, kMinor, kSub, getBuildNumber());
}

}  // namespace Util
