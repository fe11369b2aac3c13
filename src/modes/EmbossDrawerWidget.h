#pragma once
// EmbossDrawerWidget: the settings panel of the "Bevel" mode: the bevel width, the light's angle
// and height (a slider and a number box each) and the specular colour, edited in the shared
// colour dialog.

#include "drawers/ZonelDrawerWidget.h"
#include "foundation/QMath.h"

class EmbossDrawer;
class Ui_EmbossWidget;

class EmbossDrawerWidget : public ZonelDrawerWidget {
    Q_OBJECT
public:
    EmbossDrawerWidget();
    ~EmbossDrawerWidget() override;
    EmbossDrawerWidget(const EmbossDrawerWidget&) = delete;
    EmbossDrawerWidget& operator=(const EmbossDrawerWidget&) = delete;

    // Keeps the mode also as an EmbossDrawer and, once it is one, pushes the form's slider
    // values into it.
    void setDrawer(ZonelDrawer* d) override;

    // The mode as its own class; the same object as `drawer` (null while it is being built).
    EmbossDrawer* emboss = nullptr;
    // The generated form, owned.
    Ui_EmbossWidget* form = nullptr;

public slots:
    void updateUI() override;
    // A slider moved: the mode takes all three sliders' values.
    void controlChanged(const int& value) override;
    // A number box changed: the mode takes all three boxes' values.
    void controlChanged(const double& value) override;
    void buttonHit() override;
    // Opens the shared colour dialog for the light colour.
    void showColorPicker() override;
    void colorChanged(const QColor& color) override;
    // The dialog was cancelled: the light gets back the exact colour it had when it was opened.
    void cancelColor() override;

private:
    // The mode takes these settings; the canvas is redrawn unless the panel is hidden.
    void apply(float amount, float angle, float height);
    void applyColor(QMath::Vec4 color);

    QMath::Vec4 mOpenedColor;
    bool mHasOpenedColor = false;
};
