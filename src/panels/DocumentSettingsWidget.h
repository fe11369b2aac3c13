#pragma once
// The modal "Document Properties" dialog: canvas width and height, grid line width and the
// border flag. Every change goes into the document settings at once; Cancel copies back the
// settings as they were when the dialog was made. The high-quality line preview is on while the
// dialog is open. Made anew by MainWindow::openCanvasSizeWindow.

#include "core/DocData.h"

#include <QDialog>

class Ui_CanvasSizeDialog;

class DocumentSettingsWidget : public QDialog {
    Q_OBJECT
public:
    explicit DocumentSettingsWidget(QWidget* parent = nullptr);
    ~DocumentSettingsWidget() override;

    Ui_CanvasSizeDialog* ui = nullptr;
    bool mUpdating = false;
    DocData mSavedDocData;
    bool mSavedHQLinePreview = false;

public slots:
    void slider(const int& value);
    void doubleSpinner(const double& value);
    void checkBox(const int& state);
    void accept() override;
    void reject() override;

private:
    void restoreLinePreview();
    bool mClosed = false;
};
