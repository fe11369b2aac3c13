#pragma once
// The floating panel beside the canvas: a floating dock widget (form ui/Floater.ui) with a row
// of tabs above one content area that shows one page at a time. The main window builds it,
// swaps the pages into it and sizes it; the window itself hands keys to the canvas, gives the
// keyboard back to the canvas when the pointer leaves it, and passes dropped files to the Modes
// page. Closing it hides it; the main window rebuilds it (hidden) a moment later.
//
// It is a tool window of the main window (transient for it), so the window manager keeps it
// above its owner; it is shown without being activated, and when the window manager hands it
// the keyboard without the user reaching into it (a dialog closed, the program came back to the
// front) it gives the keyboard back to the canvas. Activated by the user, it keeps keys that no
// number or text box of the shown page takes for the canvas.

#include <QDockWidget>
#include <QPoint>

#include <functional>
#include <string>

class PNLItem;

class ROWindow : public QDockWidget {
    Q_OBJECT
public:
    explicit ROWindow(QWidget* parent);

    // The form's page area, whose vertical layout holds the shown page; not owned.
    QWidget* mContent = nullptr;
    // The page on show; not owned.
    PNLItem* mCurrentPage = nullptr;

    // The local path of the first URL a drag or drop carries; empty when it carries none.
    static QString firstLocalFile(const class QMimeData* data);
    // A drop of a local file is accepted and its path returned; any other drop is ignored and
    // the path is empty.
    static std::string acceptLocalFileDrop(class QDropEvent* event);
    // A picture dropped on the canvas or the Glow page (kind names which) is put in by `give`:
    // at once, or, while another picture is being read, once that is in, in the order dropped, so
    // that the last one dropped wins. One dropped before another document was begun is not used.
    static void takeDroppedPicture(const char* kind, const std::string& path, std::function<void()> give);
    // The user has moved the pointer since it was at `at`, by more than a hand's tremble: what the
    // keyboard does next is no longer the window manager's answer to a closing window.
    static bool pointerMovedFrom(QPoint at);

    // The keyboard never stays with a widget of a page that is not on show (it would swallow
    // every key): the panel itself takes it then, and hands the keys to the canvas.
    void keepKeyboardOffHiddenPages();

protected:
    // A panel mapped before its owner was mapped is mapped again once the owner is: a window
    // manager takes a window for a transient only when its owner is already managed.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Activated while the pointer is elsewhere, the panel hands the keyboard to the canvas.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Takes only drags that carry a local file to a page that takes files (the Modes page says
    // which, takesDroppedFiles); text, remote images and any file while the Color page shows are
    // refused here, so the drag shows it will not land.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Whether a drag of this data has anywhere to go on the panel as it shows now.
    static bool takesDrag(const class QMimeData* data);
    // Active without the user having reached into the panel.
    bool handedTheKeyboardUnasked() const;
    // The pointer is over the panel or its frame: an activation now is the user's click.
    bool pointerInside() const;
    // Once the events in the queue have run: the canvas takes the keyboard when the panel is
    // still the active window and no other modal window has opened.
    void giveKeyboardBackAfterDialog();
    // Mapped while its owner was not yet shown.
    bool mShownBeforeOwner = false;
    // A modal dialog has closed, and the keyboard has gone to no other window of the program
    // since: the panel, activated by the window manager in the dialog's place, gives the keyboard
    // back to the canvas.
    bool mKeyboardBackAfterDialog = false;
    // Where the pointer was when the dialog closed.
    QPoint mPointerAtDialogClose;
    // The modal dialog that blocks the panel was opened by one of its pages.
    bool mBlockedByPageDialog = false;
    // Whether the dialog's parent is the panel or a widget inside it.
    bool opened(const QWidget* dialog) const;
};
