#pragma once
// The modal "Image Import" dialog: the conversion mode and scale of an image import, shown live
// on the canvas. Each preview starts again from the document as it was at opening; Cancel goes
// back to it, OK keeps the result as one undo step. Made for each import by
// MainWindow::importImage, which owns the image's pixels.

#include "foundation/ImageData.h"

#include <QDialog>

class Ui_ImportDialog;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportDialog(QWidget* parent = nullptr);
    ~ImportDialog() override;

    // Copies the image record (sharing its pixels) and sets the scale's maximum.
    void setData(ImageData image);
    // Shows the Custom-mode notice when it applies, then the first preview.
    void begin();
    // Converts the image into the cells with the chosen mode and scale.
    void apply();
    // The largest scale at which the image fits the grid; enables the scale controls for the
    // rescaled modes. Returns the maximum.
    double calcMaxZoom();

    Ui_ImportDialog* ui = nullptr;
    ImageData mImage;
    // Set once OK, Cancel, Escape or the close box has begun to close the dialog: a box or
    // button that changes afterwards (a number box left as the dialog hides) previews nothing.
    bool mClosing = false;
    // OK pressed while a preview's picture was scaled: that preview becomes the import.
    bool mOkDuringScaling = false;
    // Previews whose picture is being scaled now (one, or one begun inside another's wait).
    int mPreviewsUnderWay = 0;

public slots:
    void buttonPressed();
    void valueChanged(const double& value);
    void accept() override;
    void reject() override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
