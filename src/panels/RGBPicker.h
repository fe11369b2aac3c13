#pragma once
// The Color page of the floating panel. A stand-in until the page is built.

#include "panels/PNLItem.h"

#include <QColor>

class RGBPicker : public PNLItem {
    Q_OBJECT
public:
    explicit RGBPicker(QWidget* parent = nullptr);
    // Shows the painting colour.
    void setColor(QColor color);
};
