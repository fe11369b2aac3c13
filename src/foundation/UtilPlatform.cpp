/*
 * Passes desktop questions straight on to Platform. Only openURL decides anything: with
 * auto-answer on, it logs the address and reports success without launching anything.
 */
#include "foundation/UtilPlatform.h"

#include "foundation/Loggin.h"
#include "foundation/Platform.h"

namespace Util {

bool openURL(std::string url) {
    if (Platform::autoAnswerEnabled()) {
        Loggin::instance()(LogLevel::Info, "OPEN URL: %s\n", url.c_str());
        return true;
    }
    return Platform::openUrl(url);
}

bool weAreFrontApp() { return Platform::isActiveApp(); }

std::string getUserFullName() { return Platform::userFullName(); }

std::string getOSDescription() { return Platform::osDescription(); }

}  // namespace Util
