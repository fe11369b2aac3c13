#pragma once
// The Document page of the floating panel: grid colour and line width, whether the grid shows,
// border trimming, canvas size, canvas background (colour, transparent, or an image over either)
// with its colour and image, grid lines on empty cells, the cell layer's opacity, halftone and the
// wrapped canvas. Every control writes straight into the document's settings and redraws; none
// records an undo step. The page keeps no document state: updateUI shows the document's.

#include "panels/PNLItem.h"

class Ui_GridWidget;

class GridWidget : public PNLItem {
    Q_OBJECT
public:
    explicit GridWidget(QWidget* parent = nullptr);
    ~GridWidget() override;

    // Copies the document's settings into the controls. Values outside a control's range are
    // held to it (a value that is not a number shows the minimum); a canvas type the page does
    // not know shows the first item.
    void updateUI();

    Ui_GridWidget* ui = nullptr;
    // Set while updateUI fills the controls and while a handler runs; the handlers then do nothing.
    bool mUpdating = false;

public slots:
    void sliderMoved(int value);
    void buttonHit();
    void checkBoxHit(int value);
    void spinner(double value);
    // Asks for an image and makes it the canvas image.
    void chooseCanvasImage();
    // The size boxes reach the allocated grid.
    void updateInterfaceForCurrentVersion();

protected:
    // Leaving the page takes the keyboard focus from its controls and gives it to the canvas.
    void leaveEvent(QEvent* event) override;
};
