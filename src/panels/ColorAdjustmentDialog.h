#pragma once
// The modal "Adjustments" dialog: shifts the hue and scales the saturation, brightness and
// contrast of the editable cells (the selection, else the whole canvas), live on the canvas.
// Every change starts again from the colours at opening; Cancel puts them back, OK keeps the
// result as one undo step "Color Adjustment". Made once by the main window and kept.

#include <QDialog>

class Ui_AdjustmentsDialog;

class ColorAdjustmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColorAdjustmentDialog(QWidget* parent = nullptr);
    ~ColorAdjustmentDialog() override;

    // Called by the main window after showing the dialog: closes any edit still open, takes
    // the snapshot, blocks autosave and resets the controls to neutral.
    void begin();
    // Applies the spin boxes' values to the snapshot's colours.
    void apply();

    Ui_AdjustmentsDialog* ui = nullptr;
    bool mUpdating = false;

public slots:
    void valueChanged(const int& value);
    void valueChanged(const double& value);
    void accept() override;
    void reject() override;

private:
    // Autosave is blocked between begin and the end of accept or reject.
    bool mOpen = false;
};
