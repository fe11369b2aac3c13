// ZonelApp: the autosave file and the offer to load it at start-up. The file is written by the
// core tick (ZonelApp::update) and by the A key through save(""), read back through read("").

#include "core/ZonelApp.h"

#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "app/Startup.h"
#include "foundation/UtilAlerts.h"

#include <QFile>
#include <QString>
#include <QWidget>

std::string ZonelApp::getAutosaveName() { return Loggin::logDirectory() + "Zonels.autosave"; }

void ZonelApp::checkForAutosavedData() {
    QFile file(QString::fromLocal8Bit(getAutosaveName().c_str()));
    if (!file.open(QIODevice::ReadOnly)) return;
    file.close();
    if (!Util::showAlert("Zonels found auto-saved data from last time!  Do you want to load it??", true, true)) return;
    if (QWidget* splash = getMainGSS()) splash->hide();
    if (!read("", false)) Util::showAlert("We tried to load the data, but couldn't.  Sorry! ):");
    DrawerHost::focusOnZonels();
}

bool ZonelApp::autosaveForQuit() {
    if (!mNeedsSave) return false;
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "Keeping unsaved changes in the autosave file for the next start\n");
    // A blocked or failed write leaves the last autosave, which is still the best there is.
    if (!save("")) log(LogLevel::Warn, "Couldn't write the autosave file %s before quitting\n", getAutosaveName().c_str());
    return true;
}
