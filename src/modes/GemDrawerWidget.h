#pragma once
// GemDrawerWidget: the settings panel of the "Starburst" mode: the band's place and width (a
// slider and a number box each) and the inner and outer colours, edited in the shared colour
// dialog.

#include "drawers/ZonelDrawerWidget.h"
#include "foundation/QMath.h"

class GemDrawer;
class Ui_GemWidget;

class GemDrawerWidget : public ZonelDrawerWidget {
    Q_OBJECT
public:
    GemDrawerWidget();
    ~GemDrawerWidget() override;
    GemDrawerWidget(const GemDrawerWidget&) = delete;
    GemDrawerWidget& operator=(const GemDrawerWidget&) = delete;

    // Keeps the mode also as a GemDrawer; the form's values are not pushed into it.
    void setDrawer(ZonelDrawer* d) override;

    // The mode as its own class; the same object as `drawer` (null while it is being built).
    GemDrawer* gem = nullptr;
    // The generated form, owned.
    Ui_GemWidget* form = nullptr;

public slots:
    void updateUI() override;
    // A slider moved: the mode takes both sliders' values.
    void controlChanged(const int& value) override;
    // A number box changed: the mode takes both boxes' values.
    void controlChanged(const double& value) override;
    // A colour button: opens the shared colour dialog for that colour.
    void buttonHit() override;
    void colorChanged(const QColor& color) override;
    // The dialog was cancelled: the colour it was opened for gets back its exact value.
    void cancelColor() override;

private:
    void apply(float band, float width);
    void applyColor(QMath::Vec4 color);

    QMath::Vec4 mOpenedColor;
    bool mOpenedOuter = false;
    bool mHasOpenedColor = false;
};
