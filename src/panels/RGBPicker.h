#pragma once
// The Color page of the floating panel. A stand-in until the page is built: it shows its tab
// name and keeps the colour the window hands it.

#include "panels/PNLItem.h"

#include <QColor>

class RGBPicker : public PNLItem {
    Q_OBJECT
public:
    explicit RGBPicker(QWidget* parent = nullptr);
    // Shows the painting colour.
    void setColor(QColor color);

    QColor mColor;

protected:
    // Keys are left to the floating panel window, which hands them to the canvas; drops are not
    // taken (the panel window routes them). Leaving the page gives the keyboard back to the canvas.
    void leaveEvent(QEvent* event) override;
};
