#pragma once
// PlusDrawerWidget: the settings panel of the "Plus" mode: the arms' thickness and the vertical
// bar's shift, a slider and a number box each.

#include "drawers/ZonelDrawerWidget.h"

class PlusDrawer;
class Ui_PlusDrawer;

class PlusDrawerWidget : public ZonelDrawerWidget {
    Q_OBJECT
public:
    PlusDrawerWidget();
    ~PlusDrawerWidget() override;
    PlusDrawerWidget(const PlusDrawerWidget&) = delete;
    PlusDrawerWidget& operator=(const PlusDrawerWidget&) = delete;

    // Keeps the mode also as a PlusDrawer and, once it is one, pushes the form's slider values
    // into it.
    void setDrawer(ZonelDrawer* d) override;

    // The mode as its own class; the same object as `drawer` (null while it is being built).
    PlusDrawer* plus = nullptr;
    // The generated form, owned.
    Ui_PlusDrawer* form = nullptr;

public slots:
    void updateUI() override;
    // A slider moved: the mode takes both sliders' values.
    void controlChanged(const int& value) override;
    // A number box changed: the mode takes both boxes' values.
    void controlChanged(const double& value) override;

private:
    void apply(float amount, float shift);
};
