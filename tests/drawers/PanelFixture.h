#pragma once
// For the tests of settings panels: the application and the shared colour dialog a running
// program has, registered with the panels' host.

#include "drawers/DrawerHost.h"
#include "support/GLHarness.h"

#include <QColorDialog>
#include <QObject>

#include <gtest/gtest.h>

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

// A test of settings panels that open the colour dialog: the shared dialog, a stand-in for the
// main window as the colour target, and a count of the panels' requests to show the picker.
class ColorTargetTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        dialog = makeSharedColorDialog(&why);
        ASSERT_NE(dialog, nullptr) << why;
        DrawerHost::setColorTarget(&window);
        DrawerHost::setShowColorPickerHandler([this] { ++pickerShown; });
    }
    void TearDown() override {
        DrawerHost::setShowColorPickerHandler({});
        DrawerHost::setColorTarget(nullptr);
        DrawerHost::setColorDialog(nullptr);
    }

    std::unique_ptr<QColorDialog> dialog;
    QObject window;  // stands for the main window as a colour target
    int pickerShown = 0;
};

}  // namespace dt
