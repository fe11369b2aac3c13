// ZonelApp: the autosave file and the offer to load it at start-up. The file is written by the
// core tick (ZonelApp::update) and by the A key through save(""), read back through read("").

#include "core/ZonelApp.h"

#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "app/Startup.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilPaths.h"

#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QWidget>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

const char* const kAutosaveName = "Zonels.autosave";

// Only a regular file: anything else named so would block the start.
bool readable(const std::string& path) {
    QFile file;
    return Util::openRegularFile(file, path);
}

// The start-up questions stand on the splash screen while it shows, else on the window.
bool askAtStart(const std::string& text) {
    QWidget* splash = getMainGSS();
    return Util::askInFront(text, splash && splash->isVisible() ? splash : nullptr);
}

}  // namespace

// The folder is made anew when it went from under the run, so that the autosave is written and
// deleted in a folder of this run's own.
std::string ZonelApp::getAutosaveName() { return Loggin::keepFolder() + kAutosaveName; }

void ZonelApp::checkForAutosavedData() {
    // Brings a file's document in; false when it could not be read.
    auto load = [this](const std::string& file) {
        if (QWidget* splash = getMainGSS()) splash->hide();
        const bool loaded = readFile(file, std::string(), false);
        if (!loaded) Util::showAlert("We tried to load the data, but couldn't.  Sorry! ):");
        // Another copy's question in front keeps the keyboard: the user is answering it.
        if (!Platform::anotherCopyAsksInFront()) DrawerHost::focusOnZonels();
        return loaded;
    };
    bool loaded = false;
    if (readable(getAutosaveName()) &&
        askAtStart("Zonels found auto-saved data from last time!  Do you want to load it??"))
        loaded = load(getAutosaveName());

    // The work of copies that ended without a quit (killed, crashed) while another copy ran.
    for (const std::string& folder : Loggin::claimIdleFolders(kAutosaveName)) {
        const std::string file = folder + kAutosaveName;
        if (loaded || !readable(file)) {
            Loggin::releaseFolder(folder);  // offered at a later start
            continue;
        }
        const QString when = QFileInfo(QString::fromLocal8Bit(file.c_str())).lastModified().toString("yyyy-MM-dd hh:mm");
        const std::string text = "Zonels found auto-saved data from another copy of Zonels, last saved " +
                                 when.toStdString() + "!  Do you want to load it??";
        Loggin::instance()(LogLevel::Echo, "Offering the autosave of %s\n", folder.c_str());
        OfferedAutosave offered{folder, false};
        if (askAtStart(text)) offered.loaded = loaded = load(file);
        mOfferedAutosaves.push_back(offered);
    }
}

void ZonelApp::autosaveNotWritten(int code, const std::string& reason) {
    // Told once for as long as the autosave keeps failing, whatever the reason.
    if (mToldAutosaveFailed) return;
    mToldAutosaveFailed = true;
    const std::string folder = Loggin::logDirectory();
    std::string text;
    // The run's folder went and cannot be made again: the folder that cannot be made (the run's
    // own, or one it is in) and its reason, whatever the write itself was told (a file in the
    // folder's place fails it with ENOTDIR, no folder at all with ENOENT).
    std::string unmade;
    const int notMade = Loggin::folderNotMade(unmade);
    // No room for the file: the disk is full, the quota used up, or the file larger than this
    // process may write. A disk may have some room left, only not enough for the file.
    if (code == ENOSPC || code == EDQUOT || code == EFBIG) {
        text = "Zonels can't autosave your work:  there is not enough room for it on the disk that holds the folder " +
               folder +
               ".  Until there is more room on that disk, your changes are not autosaved, and a crash would lose "
               "them.  Save your document (on another disk if need be) to keep it.";
        Loggin::instance()(LogLevel::Warn, "No room for the autosave in %s\n", folder.c_str());
    } else if (notMade == ENOTDIR) {
        // A file (or anything but a folder) stands where a folder should be: that file is named.
        const std::string why = std::strerror(notMade);
        text = "Zonels can't autosave your work:  the folder for the autosave file can't be made, because the file " +
               unmade + " is in the way (" + why + ").  Until that file is moved or renamed, your changes are not "
               "autosaved, and a crash would lose them.  Save your document to keep it.";
        Loggin::instance()(LogLevel::Warn,
                           "The autosave can't be written: the file %s is in the way of its folder: %s\n",
                           unmade.c_str(), why.c_str());
    } else if (notMade != 0) {
        const std::string why = std::strerror(notMade);
        text = "Zonels can't autosave your work:  the folder " + unmade + " for the autosave file can't be made (" +
               why + ").  Until it can, your changes are not autosaved, and a crash would lose them.  Save your "
               "document to keep it.";
        Loggin::instance()(LogLevel::Warn, "The autosave can't be written: the folder %s can't be made: %s\n",
                           unmade.c_str(), why.c_str());
    } else {
        const std::string why = code != 0          ? std::strerror(code)
                                : !reason.empty() ? reason
                                                  : "the system gave no reason";
        text = "Zonels can't autosave your work:  the autosave file can't be written in the folder " + folder +
               " (" + why + ").  Until it can, your changes are not autosaved, and a crash would lose them.  Save your "
               "document to keep it.";
        Loggin::instance()(LogLevel::Warn, "The autosave can't be written in %s: %s\n", folder.c_str(), why.c_str());
    }
    // The tick writes the autosave.
    Util::showAlertAfterTick(text);
}

void ZonelApp::forgetOtherAutosaves(bool loadedOnly) {
    auto& offered = mOfferedAutosaves;
    for (auto it = offered.begin(); it != offered.end();) {
        if (loadedOnly && !it->loaded) {
            ++it;
            continue;
        }
        std::remove((it->folder + kAutosaveName).c_str());
        Loggin::releaseFolder(it->folder);
        it = offered.erase(it);
    }
}

bool ZonelApp::autosaveForQuit() {
    // Under a dialog's preview the question is whether the document behind it has unsaved work.
    const bool unsaved = mHeldAutosave ? mHeldNeedsSave : mNeedsSave;
    if (!unsaved) return false;
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "Keeping unsaved changes in the autosave file for the next start\n");
    // A failed write leaves the last autosave, which is still the best there is. The program is
    // ending: nobody is told that the autosave fails.
    const bool told = std::exchange(mToldAutosaveFailed, true);
    if (!save("")) log(LogLevel::Warn, "Couldn't write the autosave file %s before quitting\n", getAutosaveName().c_str());
    mToldAutosaveFailed = told;
    return true;
}

void ZonelApp::holdAutosave() {
    if (mBlockAutosave) return;
    mBlockAutosave = true;
    // An edit still open is part of the document the user has so far.
    mHeldNeedsSave = mNeedsSave;
    mHeldAutosaveWritten = false;
    std::string bytes;
    if (documentBytes(bytes))
        mHeldAutosave = std::move(bytes);
    else
        Loggin::instance()(LogLevel::Warn, "Couldn't keep the document for the autosave\n");
}

void ZonelApp::releaseAutosave() {
    mBlockAutosave = false;
    mHeldAutosaveWritten = false;
    mHeldAutosave.reset();
}

ZonelApp::AutosaveHold::AutosaveHold() { ZonelApp::instance().holdAutosave(); }
ZonelApp::AutosaveHold::~AutosaveHold() { ZonelApp::instance().releaseAutosave(); }

bool ZonelApp::writeHeldAutosave() {
    if (!mHeldAutosave) return false;
    // Once in the file the kept document stays there; mNeedsAutosave stays set, so the document as
    // the dialog leaves it is written by the next autosave after the hold.
    if (mHeldAutosaveWritten) return true;
    Loggin& log = Loggin::instance();
    const std::string path = getAutosaveName();
    log(LogLevel::Info, "Writing %s (the document as it was before the open dialog)\n", path.c_str());
    int code = 0;
    if (!Util::writeWholeFile(path, *mHeldAutosave, &code)) {
        log(LogLevel::Warn, "Couldn't write save file %s\n", path.c_str());
        autosaveNotWritten(code);
        return false;
    }
    mHeldAutosaveWritten = true;
    mToldAutosaveFailed = false;
    forgetOtherAutosaves(true);
    return true;
}

void ZonelApp::showUnconfirmed(void* field, std::size_t size, const std::function<void()>& show, PreviewOf of) {
    const auto bytes = [field, size] { return std::string(static_cast<const char*>(field), size); };
    if (!mUnconfirmed || mUnconfirmed->field != field || mUnconfirmed->shown.size() != size)
        mUnconfirmed = Unconfirmed{field, bytes(), std::string(), of};
    show();
    mUnconfirmed->shown = bytes();
}

bool ZonelApp::previewShown() const {
    return mUnconfirmed &&
           std::memcmp(mUnconfirmed->field, mUnconfirmed->shown.data(), mUnconfirmed->shown.size()) == 0;
}

bool ZonelApp::ownsField(const void* field) const {
    const auto at = reinterpret_cast<std::uintptr_t>(field);
    const auto begin = reinterpret_cast<std::uintptr_t>(this);
    return at >= begin && at < begin + sizeof *this;
}

void ZonelApp::confirmShown() {
    const bool kept = previewShown() && mUnconfirmed->of == PreviewOf::Document &&
                      mUnconfirmed->shown != mUnconfirmed->before;
    mUnconfirmed.reset();
    // The record of the stored settings takes the value kept as an edit; a value the record
    // does not hold marks the document all the same.
    if (kept && !noticeSettingsEdits()) markEditOutsideSteps();
}

bool ZonelApp::restoreUnconfirmed() {
    if (!mUnconfirmed) return false;
    const bool shown = previewShown();
    const Unconfirmed preview = std::move(*mUnconfirmed);
    mUnconfirmed.reset();
    if (!shown || preview.shown == preview.before) return false;
    std::memcpy(preview.field, preview.before.data(), preview.before.size());
    if (!mHeadless) {
        postRedraw(true);
        Util::updateGUIValues(true);
    }
    return true;
}

void ZonelApp::finishPreview(bool ok) {
    if (ok)
        confirmShown();
    else
        restoreUnconfirmed();
}

void ZonelApp::endPreview() {
    QColorDialog* dialog = DrawerHost::colorDialog();
    const bool open = dialog && dialog->isVisible();
    if (!mUnconfirmed && !open) return;
    // Closed first: hiding it sends neither its OK nor its Cancel.
    if (open) {
        Loggin::instance()(LogLevel::Info, "Closing the colour dialog with the document it showed\n");
        dialog->hide();
    }
    if (restoreUnconfirmed()) Loggin::instance()(LogLevel::Info, "The colour only previewed goes back\n");
}

ZonelApp::PreviewAside::PreviewAside(ZonelApp& app) {
    // Only while the field still shows the preview: a document opened meanwhile has its own.
    if (!app.previewShown() || app.mUnconfirmed->of != PreviewOf::Document) return;
    mAside = &*app.mUnconfirmed;
    std::memcpy(mAside->field, mAside->before.data(), mAside->before.size());
}

ZonelApp::PreviewAside::~PreviewAside() {
    if (mAside) std::memcpy(mAside->field, mAside->shown.data(), mAside->shown.size());
}

std::string ZonelApp::writeDocumentOfRecord(DocumentWriter& out, const std::string& folder) {
    const PreviewAside aside(*this);
    return writeDocument(out, folder);
}
