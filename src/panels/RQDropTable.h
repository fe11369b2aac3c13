#pragma once
// The texture palette of the Texture page: an icon table that takes image files dropped on it.
// While a drag moves over it, the cell under the pointer becomes current so the user sees which
// texture the drop replaces; a drop past the last texture appends one. A file that is no picture
// is refused with a message and the current texture stays selected.

#include <QTableWidget>

class RQDropTable : public QTableWidget {
    Q_OBJECT
public:
    explicit RQDropTable(QWidget* parent = nullptr);

    // From a drag's entry until it leaves or drops.
    bool mDragInProgress = false;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Selects the library's current texture again after a drop that changed nothing.
    void restoreSelection();
};
