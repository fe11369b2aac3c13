#pragma once
// The colour adjustment dialog. A stand-in until the dialog is built.

#include <QDialog>

class ColorAdjustmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColorAdjustmentDialog(QWidget* parent = nullptr);
    // Starts an adjustment of the selection.
    void begin();
};
