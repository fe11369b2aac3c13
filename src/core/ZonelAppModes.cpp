// ZonelApp: the list of display modes and the choice of the current one.

#include "core/ZonelApp.h"
#include "modes/CubeDrawer.h"
#include "modes/WedgelDrawer.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Util.h"
#include "modes/CustomDrawer.h"
#include "modes/EmbossDrawer.h"
#include "modes/GemDrawer.h"
#include "modes/PlusDrawer.h"
#include "modes/VoronoiDrawer.h"

#include <algorithm>

namespace {

// The display modes in their fixed order.
std::vector<ZonelDrawer*> makeDrawers() {
    return {new ZonelDrawer(),
            new WedgelDrawer(),
            new CubeDrawer(),
            new GemDrawer(),
            new EmbossDrawer(),
            new PlusDrawer(),
            new VoronoiDrawer(),
            new CustomDrawer()};
}

}  // namespace

void ZonelApp::updateInterfaceForCurrentVersion() {
    Loggin& log = Loggin::instance();
    std::string currentName;
    if (ZonelDrawer* current = getCurrentDrawer()) currentName = current->getName();
    std::vector<ZonelDrawer*> old;
    old.swap(mDrawers);

    mDrawers = makeDrawers();
    log(LogLevel::Echo, "Current drawer is %s\n", currentName.c_str());

    // A mode that already exists keeps its object, and with it its settings and panel.
    for (std::size_t i = 0; i < mDrawers.size(); ++i) {
        const std::string name = mDrawers[i]->getName();
        auto same = std::find_if(old.begin(), old.end(), [&](ZonelDrawer* d) { return d->getName() == name; });
        if (same == old.end()) continue;
        delete mDrawers[i];
        mDrawers[i] = *same;
        old.erase(same);
        if (name == currentName) mCurrentDrawer = static_cast<int>(i);
    }
    // Modes that are no longer offered. A preview of the program's own values (a document or tool
    // colour) goes on as it was, for the dialog's OK or Cancel to end. One into a mode, which may
    // be going, ends as at the end of a document while the mode still exists: its value of
    // before comes back and the dialog closes, so that nothing reaches a mode that is gone.
    if (!old.empty() && mUnconfirmed && !ownsField(mUnconfirmed->field)) endPreview();
    for (ZonelDrawer* gone : old) delete gone;

    if (mCurrentDrawer < 0 || mCurrentDrawer >= static_cast<int>(mDrawers.size())) {
        log(LogLevel::Echo, "Invalid drawer %i, switching back to 0\n", mCurrentDrawer);
        mCurrentDrawer = 0;
    }
    for (ZonelDrawer* drawer : mDrawers) drawer->updateInterfaceForCurrentVersion();
}

ZonelDrawer* ZonelApp::getCurrentDrawer() {
    if (mCurrentDrawer < 0 || mCurrentDrawer >= static_cast<int>(mDrawers.size())) return nullptr;
    return mDrawers[static_cast<std::size_t>(mCurrentDrawer)];
}

void ZonelApp::setCurrentDrawer(int index) {
    Loggin::instance()(LogLevel::Echo, "Set current drawer to %i\n", index);
    if (index == mCurrentDrawer || index < 0 || index >= static_cast<int>(mDrawers.size())) return;
    if (ZonelDrawer* old = getCurrentDrawer()) old->deselected();
    mCurrentDrawer = index;
    if (!mHeadless) {
        Util::updateGUIValues(true);
        Util::rendererChanged();
    }
}

void ZonelApp::setCurrentDrawer(std::string name) {
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "Set current drawer to %s\n", name.c_str());
    int found = -1;
    for (std::size_t i = 0; i < mDrawers.size(); ++i)
        if (mDrawers[i]->getName() == name) found = static_cast<int>(i);
    if (found < 0) {
        log(LogLevel::Warn, "Zonels has no drawer called %s\n", name.c_str());
        return;
    }
    setCurrentDrawer(found);
}

void ZonelApp::loadCustomShape(std::string path) {
    for (std::size_t i = 0; i < mDrawers.size(); ++i) {
        auto* custom = dynamic_cast<CustomDrawer*>(mDrawers[i]);
        if (!custom) continue;
        // As from the panel's Load button: a file that cannot be read says so once. The mode
        // changes only for a shape that loaded.
        if (custom->loadShape(path)) setCurrentDrawer(static_cast<int>(i));
        return;
    }
}
