#pragma once
// The preferences dialog. A stand-in until the dialog is built: an empty dialog.

#include <QDialog>

class PrefsWidget : public QDialog {
    Q_OBJECT
public:
    explicit PrefsWidget(QWidget* parent = nullptr);
};
