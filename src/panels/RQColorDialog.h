#pragma once
// The application's shared colour dialog: it hides itself before it finishes, so the receivers of
// its colour-selected, accepted and rejected signals see it closed, and writes trace lines to
// standard output. Its HTML field keeps what the user types until the user is done with it.

#include <QColorDialog>
#include <QLineEdit>
#include <QPointer>

class RQColorDialog : public QColorDialog {
    Q_OBJECT
public:
    explicit RQColorDialog(QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setVisible(bool visible) override;

    // Whether the user is typing into one of the dialog's fields: it has the keyboard and text
    // edited since it last showed the colour. Whoever shows a colour in the dialog waits till then.
    bool isBeingTyped() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void takeOverHtmlField();
    bool htmlBeingTyped() const;
    void htmlTyped(const QString& text);
    void htmlFinished();

    // The standard dialog's own HTML field, hidden: it rewrites its text into the long form
    // whenever the colour changes, also while the user types the short form on the way to six
    // digits. It still follows the colour, and our field shows its text whenever nobody types.
    QPointer<QLineEdit> mStandardHtml;
    QPointer<QLineEdit> mHtmlField;
};
