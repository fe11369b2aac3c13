#include "panels/RQDropTable.h"

#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilPaths.h"
#include "mainwindow/ROWindow.h"
#include "panels/BackgroundDelegate.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cstdio>

RQDropTable::RQDropTable(QWidget* parent) : QTableWidget(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    mDragInProgress = false;
    setItemDelegate(new BackgroundDelegate(this));
}

void RQDropTable::dragEnterEvent(QDragEnterEvent* event) {
    std::printf("drag enter RQDropTable\n");
    event->acceptProposedAction();
    mDragInProgress = true;
}

void RQDropTable::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
    if (rowCount() <= 0 || columnCount() <= 0) return;
    const QPoint at = event->position().toPoint();
    const int rowHeight = std::max(1, QTableWidget::rowHeight(0));
    const int columnWidth = std::max(1, QTableWidget::columnWidth(0));
    const int row = std::clamp((verticalScrollBar()->value() + at.y()) / rowHeight, 0, rowCount() - 1);
    const int column = std::clamp(at.x() / columnWidth, 0, columnCount() - 1);
    setCurrentCell(row, column);
    if (QTableWidgetItem* it = item(row, column)) it->setSelected(true);
}

void RQDropTable::dragLeaveEvent(QDragLeaveEvent* event) {
    QTableWidget::dragLeaveEvent(event);
    mDragInProgress = false;
}

void RQDropTable::dropEvent(QDropEvent* event) {
    mDragInProgress = false;
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return;
    const std::string path = mime->urls().front().toLocalFile().toStdString();
    if (path.empty()) return;
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "We're dropping %s to a textureselecture\n", path.c_str());
    std::printf("current:  %i, %i\n", currentRow(), currentColumn());
    // Whether the file is a picture is decided by decoding it (Texturer::replaceImage), not by its
    // name: a document or a shape is refused with a message, a picture of any name is taken.
    if (!Util::usableFileOrAlert(path)) {
        restoreSelection();
        return;
    }
    log(LogLevel::Echo, "dropped %s at %i, %i\n", path.c_str(), currentRow(), currentColumn());
    const int k = std::max(0, currentColumn()) + std::max(0, currentRow()) * columnCount();
    // Read on a worker while the window goes on; a drop while another picture is read waits for
    // it to be in.
    ROWindow::takeDroppedPicture("texture", path, [table = QPointer<RQDropTable>(this), path, k] {
        Texturer* library = ZonelApp::instance().mTexturer;
        if (!library) return;
        int slot = k;
        if (!library->replaceImage(k, path, &slot)) {
            if (table) table->restoreSelection();
            return;
        }
        library->current = std::clamp(slot, 0, int(library->textures.size()) - 1);
        Util::showPicturesNow(Util::fileWasLoaded);
    });
}

void RQDropTable::restoreSelection() {
    // The drag made the cell under the pointer current; the texture that is current stays so.
    const Texturer* library = ZonelApp::instance().mTexturer;
    if (!library || columnCount() <= 0) return;
    const int current = library->current;
    clearSelection();
    setCurrentCell(current / columnCount(), current % columnCount());
    if (QTableWidgetItem* it = item(current / columnCount(), current % columnCount())) it->setSelected(true);
}
