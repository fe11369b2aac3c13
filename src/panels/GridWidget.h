#pragma once
// The Document page of the floating panel. A stand-in until the page is built: it shows its tab
// name.

#include "panels/PNLItem.h"

class GridWidget : public PNLItem {
    Q_OBJECT
public:
    explicit GridWidget(QWidget* parent = nullptr);
    // Asks for an image and makes it the canvas image.
    void chooseCanvasImage();

protected:
    // Leaving the page takes the keyboard focus from its controls and gives it to the canvas.
    void leaveEvent(QEvent* event) override;
};
