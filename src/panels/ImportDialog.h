#pragma once
// The import options dialog. A stand-in until the dialog is built.

#include <QDialog>

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportDialog(QWidget* parent = nullptr);
    // Shows the first preview of the import.
    void begin();
};
