#pragma once
// The canvas-properties dialog. A stand-in until the dialog is built: an empty dialog.

#include <QDialog>

class DocumentSettingsWidget : public QDialog {
    Q_OBJECT
public:
    explicit DocumentSettingsWidget(QWidget* parent = nullptr);
};
