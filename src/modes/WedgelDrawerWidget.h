#pragma once
// WedgelDrawerWidget: the Wedgel mode's settings panel. Width, row shift and pitch each have a
// slider and a numeric box that stay in step; check boxes switch the rotation, "Preserve
// Alignment" and the experimental "De-Skew" (shown only while experimental features are on).
// The panel writes the mode's members directly, has the mode recompute its geometry and then
// refreshes the canvas.

#include "drawers/ZonelDrawerWidget.h"

class Ui_WedgelDrawer;
class WedgelDrawer;

class WedgelDrawerWidget : public ZonelDrawerWidget {
    Q_OBJECT
public:
    WedgelDrawerWidget();
    ~WedgelDrawerWidget() override;

    // The generated form, made by the constructor and kept for the panel's lifetime.
    Ui_WedgelDrawer* form = nullptr;
    // The mode as its own type; null until setDrawer is given a WedgelDrawer.
    WedgelDrawer* wedge = nullptr;

    void setDrawer(ZonelDrawer* d) override;

    // Slider positions and box values for the mode's settings. Positions are rounded to the
    // nearest step, so that writing a position back gives the value it shows.
    static int widthSliderPosition(float width);
    static int sliderPosition(float value);

public slots:
    void controlChanged(const int& value) override;
    void controlChanged(const double& value) override;
    void updateUI() override;
    void updateInterfaceForCurrentVersion() override;

private:
    // Pan re-clamp, repaint and grid light-up while the panel is shown; the controls follow the
    // mode in every case.
    void finishChange();
};
