#pragma once
// The modal "Preferences" dialog. Each control writes its preference the moment it changes and
// the record is saved at once, so there is nothing to apply or revert. It also offers one manual
// update check per opening, the re-enabling of shaders after a driver crash and the experimental
// mode switch. The main window makes a new one at every opening.

#include <QDialog>

class QTFileDownloader;
class Ui_PrefsWidget;

class PrefsWidget : public QDialog {
    Q_OBJECT
public:
    explicit PrefsWidget(QWidget* parent = nullptr);
    ~PrefsWidget() override;

    Ui_PrefsWidget* ui = nullptr;
    QTFileDownloader* mDownloader = nullptr;
    // Set once the dialog has begun to close: a box left as it hides stores nothing.
    bool mClosing = false;

    // Whether the canvas's GL offers framebuffer objects (true when there is no canvas to ask).
    static bool framebufferObjectsAvailable();

public slots:
    void checkBox(const int& value);
    void button();
    void accept() override;
    void reject() override;
};
