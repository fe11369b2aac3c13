#pragma once
// CubeDrawerWidget: the settings panel of the "Cubes" mode. It holds the light editor (a GL
// preview in which the mode draws a sample cube and its three lights, and whose mouse input the
// mode handles), a slider for the current light's locality, a button that opens the shared
// colour dialog for the current light, and the choice of the sample cube's colour.

#include "drawers/ZonelDrawerWidget.h"
#include "foundation/QMath.h"

#include <array>

class CubeDrawer;
class Ui_CubeDrawer;

class CubeDrawerWidget : public ZonelDrawerWidget {
    Q_OBJECT
public:
    CubeDrawerWidget();
    ~CubeDrawerWidget() override;
    CubeDrawerWidget(const CubeDrawerWidget&) = delete;
    CubeDrawerWidget& operator=(const CubeDrawerWidget&) = delete;

    // Keeps the mode also as a CubeDrawer (null for a mode of another kind).
    void setDrawer(ZonelDrawer* d) override;

    // The mode as its own class; the same object as `drawer`.
    CubeDrawer* cube = nullptr;
    // The generated form, owned.
    Ui_CubeDrawer* form = nullptr;

    using ZonelDrawerWidget::controlChanged;

public slots:
    // Copies the current light's locality and colour and the preview colour choice into the
    // controls. The preview is not repainted.
    void updateUI() override;
    // The locality slider moved: the current light takes the new locality.
    void controlChanged(const int& value) override;
    void buttonHit() override;
    // Opens the shared colour dialog for the current light.
    void showColorPicker() override;
    // A colour from the shared dialog, applied to the current light while this panel is its target.
    void colorChanged(const QColor& color) override;
    // The dialog was cancelled: every light gets back the colour it had when it was opened.
    void cancelColor() override;

private:
    // Gives the current light a colour and shows it on the colour button and in both views.
    void applyColor(QMath::Vec4 color);

    // Every light's exact colour when this panel last opened the dialog (savedColor holds the
    // current light's in the dialog's 8 bits per channel).
    std::array<QMath::Vec4, 3> mOpenedColors;
    bool mHasOpenedColor = false;
};
