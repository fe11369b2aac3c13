#pragma once
// The application's shared colour dialog: it hides itself before it finishes, so the receivers of
// its colour-selected, accepted and rejected signals see it closed, and writes trace lines to
// standard output.

#include <QColorDialog>

class RQColorDialog : public QColorDialog {
    Q_OBJECT
public:
    explicit RQColorDialog(QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
};
