// ZonelApp: the autosave file and the offer to load it at start-up. The file is written by the
// core tick (ZonelApp::update) and by the A key through save(""), read back through read("").

#include "core/ZonelApp.h"

#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "app/Startup.h"
#include "foundation/UtilAlerts.h"

#include <QFile>
#include <QSaveFile>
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
    // Under a dialog's preview the question is whether the document behind it has unsaved work.
    const bool unsaved = mBlockAutosave && mHasHeldAutosave ? mHeldNeedsSave : mNeedsSave;
    if (!unsaved) return false;
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "Keeping unsaved changes in the autosave file for the next start\n");
    // A failed write leaves the last autosave, which is still the best there is.
    if (!save("")) log(LogLevel::Warn, "Couldn't write the autosave file %s before quitting\n", getAutosaveName().c_str());
    return true;
}

void ZonelApp::holdAutosave() {
    if (mBlockAutosave) return;
    mBlockAutosave = true;
    // An edit still open is part of the document the user has so far.
    mHeldNeedsSave = mNeedsSave;
    mHeldAutosaveWritten = false;
    mHasHeldAutosave = documentBytes(mHeldAutosave);
    if (!mHasHeldAutosave) {
        std::string().swap(mHeldAutosave);
        Loggin::instance()(LogLevel::Warn, "Couldn't keep the document for the autosave\n");
    }
}

void ZonelApp::releaseAutosave() {
    mBlockAutosave = false;
    mHasHeldAutosave = false;
    mHeldAutosaveWritten = false;
    std::string().swap(mHeldAutosave);
}

ZonelApp::AutosaveHold::AutosaveHold() { ZonelApp::instance().holdAutosave(); }
ZonelApp::AutosaveHold::~AutosaveHold() { ZonelApp::instance().releaseAutosave(); }

bool ZonelApp::writeHeldAutosave() {
    if (!mHasHeldAutosave) return false;
    // Once in the file the kept document stays there; mNeedsAutosave stays set, so the document as
    // the dialog leaves it is written by the next autosave after the hold.
    if (mHeldAutosaveWritten) return true;
    Loggin& log = Loggin::instance();
    const std::string path = getAutosaveName();
    log(LogLevel::Info, "Writing %s (the document as it was before the open dialog)\n", path.c_str());
    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) {
        log(LogLevel::Warn, "Couldn't open save file %s\n", path.c_str());
        return false;
    }
    const qint64 size = qint64(mHeldAutosave.size());
    if (file.write(mHeldAutosave.data(), size) != size || !file.flush() || !file.commit()) {
        log(LogLevel::Warn, "Couldn't write save file %s: %s\n", path.c_str(), file.errorString().toStdString().c_str());
        file.cancelWriting();
        return false;
    }
    mHeldAutosaveWritten = true;
    return true;
}
