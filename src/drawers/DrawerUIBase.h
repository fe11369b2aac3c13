#pragma once
// How a display mode talks to its settings panel, and the do-nothing panel of a mode that has
// no panel widget (for example while no QApplication exists).

#include "foundation/QMath.h"

class ZonelDrawer;

class DrawerUIBase {
public:
    // The mode this panel edits; not owned.
    ZonelDrawer* drawer = nullptr;

    // Copies the mode's settings into the panel's controls.
    virtual void updateUI() = 0;
    // Attaches the panel to its mode. Called while the mode is still being built, so an override
    // may store the pointer but must not use it yet.
    virtual void setDrawer(ZonelDrawer* d) { drawer = d; }
    virtual bool isVisible() = 0;
    // Repaints the panel's GL preview.
    virtual void drawGL() = 0;
    // The mouse in the panel's GL preview, -1..1 across it with y up; (0, 0, 0) without one.
    virtual QMath::Vec3 getMousePosInGLWidget(bool clampToBorder);
    virtual void showColorPicker() {}
    virtual void updateInterfaceForCurrentVersion() {}

    virtual ~DrawerUIBase() = default;
};

class DrawerUIDummy : public DrawerUIBase {
public:
    void updateUI() override {}
    bool isVisible() override { return false; }
    void drawGL() override {}
};
