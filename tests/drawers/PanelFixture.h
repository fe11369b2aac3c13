#pragma once
// For the tests of settings panels: the application and the shared colour dialog a running
// program has, registered with the panels' host.

#include "drawers/DrawerHost.h"
#include "support/GLHarness.h"

#include <QColorDialog>

#include <memory>
#include <string>

namespace dt {

// Makes the application (null without a display, with the reason in *why) and the shared colour
// dialog, and registers the dialog. Panels made afterwards connect to it.
inline std::unique_ptr<QColorDialog> makeSharedColorDialog(std::string* why) {
    if (!zt::application(why)) return nullptr;
    auto dialog = std::make_unique<QColorDialog>();
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    DrawerHost::setColorDialog(dialog.get());
    return dialog;
}

}  // namespace dt
