#pragma once
// VoronoiDrawerWidget: the settings panel of the "Voronoi" mode. Width, row offset, diagonal
// offset and jitter each have a numeric box and a slider; "Randomize" re-seeds the jitter and
// the preset box starts an animated preset. Sliders and boxes set their values at once.

#include "drawers/ZonelDrawerWidget.h"

class Ui_VoronoiDrawer;
class VoronoiDrawer;

class VoronoiDrawerWidget : public ZonelDrawerWidget {
    Q_OBJECT
public:
    VoronoiDrawerWidget();
    ~VoronoiDrawerWidget() override;
    VoronoiDrawerWidget(const VoronoiDrawerWidget&) = delete;
    VoronoiDrawerWidget& operator=(const VoronoiDrawerWidget&) = delete;

    // Keeps the mode also as a VoronoiDrawer (null for a mode of another kind), then refreshes.
    void setDrawer(ZonelDrawer* d) override;

    // The slider position that shows a value in steps of 0.001. The quotient is moved 1e-3 away
    // from zero before it is truncated, so that a value set from position v shows v again
    // (0.29 is stored as 0.28999999) while 1.1547005 still shows 1154.
    static int sliderPosition(float value);

    // The generated form, owned.
    Ui_VoronoiDrawer* ui = nullptr;
    // The edited mode; the same object as `drawer`.
    VoronoiDrawer* mVoronoiDrawer = nullptr;

    using ZonelDrawerWidget::controlChanged;

public slots:
    void controlChanged(const int& value) override;
    void controlChanged(const double& value) override;
    void buttonHit() override;
    void updateUI() override;
    void updateInterfaceForCurrentVersion() override;

private:
    // Writes an animated value at once (value and target, speed 1) when it differs.
    void setAtOnce(int which, float v);
    void setJitter(float v);
    // Pan re-clamp, repaint and grid light-up while the panel is shown.
    void showChange();
};
