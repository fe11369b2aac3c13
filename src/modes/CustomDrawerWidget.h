#pragma once
// CustomDrawerWidget: the settings panel of the "Custom" mode. It hosts the shape editor view
// (the mode draws the tile among its neighbours there and handles the mouse), the point count
// and the selected point's coordinates, a grid of preset icons, Load, Save and Reset, the
// tiling flips and column rotation, and the spacing, row offset and row height controls.

#include "drawers/ZonelDrawerWidget.h"

#include <QImage>

#include <vector>

class CustomDrawer;
struct CustomShape;
class Ui_CustomDrawer;

class CustomDrawerWidget : public ZonelDrawerWidget {
    Q_OBJECT
public:
    CustomDrawerWidget();
    ~CustomDrawerWidget() override;
    CustomDrawerWidget(const CustomDrawerWidget&) = delete;
    CustomDrawerWidget& operator=(const CustomDrawerWidget&) = delete;

    // Keeps the mode also as a CustomDrawer (null for a mode of another kind, or while the
    // mode's base part is still being built).
    void setDrawer(ZonelDrawer* d) override;

    // The slider position that shows value in hundredths. The product is moved 1e-3 away from
    // zero before it is truncated, so that a value set from position v shows v again (0.29 is
    // stored as 0.28999999).
    static int sliderPosition(double value);
    // The file filters of the Load dialog (SVG only with the experimental features on).
    static std::string loadFilters();
    // Draws one preset's icon (its tile and the eight neighbours, as grey outlines on black)
    // into the framebuffer that is bound, 128 x 128 pixels, from the preset record alone.
    static void drawPresetIcon(const CustomShape& preset);

    // Renders the preset icons when the preset box was filled since the last time and puts
    // them into the box. Needs the editor view's GL context current (its paint).
    void renderPendingPresetIcons();

    // The generated form, owned.
    Ui_CustomDrawer* ui = nullptr;
    // The edited mode; the same object as `drawer`.
    CustomDrawer* mCustomDrawer = nullptr;
    // The preset box was filled and its icons are still to be rendered.
    bool mPresetIconsPending = false;
    // The icons last rendered, in preset order (RGBA, 128 x 128).
    std::vector<QImage> mPresetIcons;

    using ZonelDrawerWidget::controlChanged;

public slots:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void controlChanged(const int& value) override;
    void controlChanged(const double& value) override;
    void buttonHit() override;
    // Copies the mode's shape and tiling into the controls (nothing is written back).
    void updateUI() override;
    // Builds the presets and fills the preset box; the icons follow at the view's next paint.
    void updateInterfaceForCurrentVersion() override;

private:
    // Shows the selected point's coordinates.
    void updateCoords();
    // Re-clamps the canvas view and repaints everything while the panel is shown.
    void showChange();
    // Empties the preset box and fills it with "Preset..." and the presets (icons when given).
    void fillPresetBox(const std::vector<QImage>& icons);
};
