#pragma once
// The shared colour dialog: hides itself before it reports accepted or rejected.
// Minimal form until the full widget lands.

#include <QColorDialog>

class RQColorDialog : public QColorDialog {
    Q_OBJECT
public:
    using QColorDialog::QColorDialog;
    void done(int result) override {
        setVisible(false);
        QColorDialog::done(result);
    }
};
