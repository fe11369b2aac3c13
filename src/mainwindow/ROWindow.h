#pragma once
// The floating panel beside the canvas: a floating dock widget (form ui/Floater.ui) with a row
// of tabs above one content area that shows one page at a time. The main window builds it,
// swaps the pages into it and sizes it; the window itself hands keys to the canvas, gives the
// keyboard back to the canvas when the pointer leaves it, and passes dropped files to the Modes
// page. Closing it hides it; the main window rebuilds it (hidden) a moment later.

#include <QDockWidget>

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

protected:
    // Keeps the panel above the main window it belongs to: when the main window comes to the
    // front (for example first shown after the panel at start-up), the panel follows it up.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Takes only drags that carry a local file; text or remote images are refused here.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
