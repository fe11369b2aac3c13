#include "mainwindow/ROWindow.h"

#include "core/Errand.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "panels/RenderOptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QOpenGLWidget>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdio>

ROWindow::ROWindow(QWidget* parent) : QDockWidget(parent) {
    setFloating(true);
    setAllowedAreas(Qt::NoDockWidgetArea);
    // The mode panels with a preview (Cubes, Custom) draw with OpenGL. A window on show that
    // first takes in such a child is made again with an OpenGL surface, and loses the focus and
    // its place at the front on the way; so this window has an OpenGL child from the start (a
    // hidden one, which never makes a context).
    auto* openGL = new QOpenGLWidget(this);
    openGL->setObjectName("mOpenGLSurface");
    openGL->hide();

    // A tool window of the main window: the window manager keeps it above its owner. Shown, it
    // leaves the keyboard where it is.
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (parent) parent->window()->installEventFilter(this);
    // The keyboard went to another window of the program: a later activation of the panel is no
    // reply to the dialog's closing. (Between a dialog's closing and the window manager's
    // activation of the panel the toolkit may count no window active at all, as it does while
    // another program is in front: the pointer tells those apart when the panel is activated.)
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && focus != windowHandle()) mKeyboardBackAfterDialog = false;
    });
}

bool ROWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        if (parentWidget() && !parentWidget()->window()->isVisible()) mShownBeforeOwner = true;
        // Sent before the window system shows the panel, which the toolkit does again once the
        // main window shows, with the time of the last event the program saw (the Return that
        // answered its question at the start): another copy's question in front keeps the
        // keyboard.
        if (isWindow()) {
            Platform::setShowWithoutActivating(this, Platform::anotherCopyAsksInFront());
            setAttribute(Qt::WA_ShowWithoutActivating);  // the panel's own, set as it was made
        }
        break;
    case QEvent::WindowBlocked:
        mBlockedByPageDialog = opened(QApplication::activeModalWidget());
        break;
    case QEvent::WindowUnblocked:
        // A modal dialog a page opened closed. The window manager activates the window it
        // belonged to, the panel: the keyboard goes back to the canvas, as it does when the main
        // window is activated. Dialogs of the main window leave the panel as it is: the flag
        // would outlive them and take the keyboard from a box the user clicks into later.
        if (!mBlockedByPageDialog) break;
        mBlockedByPageDialog = false;
        mKeyboardBackAfterDialog = true;
        mPointerAtDialogClose = QCursor::pos();
        if (isActiveWindow()) giveKeyboardBackAfterDialog();
        break;
    case QEvent::WindowActivate:
        // Sent before the toolkit gives the keyboard to the window's last focus widget, or to its
        // first box when that one is hidden or gone: the panel takes it instead.
        keepKeyboardOffHiddenPages();
        // The pointer moved into the panel since the dialog closed: this is the user's click into
        // it (after the dialog closed with another program in front), and the box clicked keeps
        // the keyboard. A pointer still where the closing click left it, maybe over the panel,
        // says the window manager activated the panel in the dialog's place.
        if (pointerInside() && pointerMovedFrom(mPointerAtDialogClose)) {
            mKeyboardBackAfterDialog = false;
        } else if (mKeyboardBackAfterDialog) {
            giveKeyboardBackAfterDialog();
        } else if (handedTheKeyboardUnasked()) {
            QTimer::singleShot(0, this, [this] {
                MainWindow* window = MainWindow::getMW();
                // Not while another copy's question is in front: that one takes the keyboard back.
                if (window && handedTheKeyboardUnasked() && !Platform::anotherCopyAsksInFront()) window->focusOnZonels();
            });
        }
        break;
    default:
        break;
    }
    return QDockWidget::event(event);
}

bool ROWindow::opened(const QWidget* dialog) const {
    // A dialog is a window of its own: its parent chain, not isAncestorOf, leads to the page.
    for (const QWidget* w = dialog ? dialog->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w == this) return true;
    return false;
}

void ROWindow::giveKeyboardBackAfterDialog() {
    QTimer::singleShot(0, this, [this] {
        // Another modal window may have followed; its closing brings the keyboard back instead.
        if (!mKeyboardBackAfterDialog || QApplication::activeModalWidget() || !isActiveWindow()) return;
        mKeyboardBackAfterDialog = false;
        if (MainWindow* window = MainWindow::getMW()) window->focusOnZonels();
    });
}

void ROWindow::keepKeyboardOffHiddenPages() {
    const QWidget* focus = focusWidget();
    if (focus && focus != this && focus->isVisible()) return;
    // Focus given to the panel itself (the toolkit asks no focus policy for that): keys reach
    // keyPressEvent, which hands them to the canvas.
    if (focus != this) setFocus(Qt::OtherFocusReason);
}

bool ROWindow::pointerInside() const { return frameGeometry().contains(QCursor::pos()); }

bool ROWindow::pointerMovedFrom(QPoint at) { return (QCursor::pos() - at).manhattanLength() > 8; }

// A window manager moves the keyboard on its own: to the window on top when a dialog or the
// splash screen closes, or when the program comes back to the front. The user reaches into the
// panel with the pointer; while the pointer is elsewhere the keyboard belongs to the canvas.
bool ROWindow::handedTheKeyboardUnasked() const {
    if (!isActiveWindow() || !windowHandle() || QGuiApplication::focusWindow() != windowHandle()) return false;
    if (pointerInside()) return false;
    // Without a window manager (nothing frames the main window) the keyboard moves only where
    // the program itself puts it.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    static bool managed = false;
    if (owner && owner->frameGeometry() != owner->geometry()) managed = true;
    return managed;
}

bool ROWindow::eventFilter(QObject* watched, QEvent* event) {
    if (mShownBeforeOwner && parentWidget() && watched == parentWidget()->window() && event->type() == QEvent::Show) {
        mShownBeforeOwner = false;
        // After the owner's own map has gone to the window manager.
        QTimer::singleShot(0, this, [this] {
            if (!isVisible()) return;
            hide();
            show();
        });
    }
    return QDockWidget::eventFilter(watched, event);
}

QString ROWindow::firstLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty()) return {};
    return urls.first().toLocalFile();
}

std::string ROWindow::acceptLocalFileDrop(QDropEvent* event) {
    const QString local = firstLocalFile(event->mimeData());
    if (local.isEmpty()) {
        event->ignore();
        return {};
    }
    event->acceptProposedAction();
    return local.toStdString();
}

void ROWindow::takeDroppedPicture(const char* kind, const std::string& path, std::function<void()> give) {
    Errand(nullptr, "since " + path + " was dropped", "the picture is not used").whenDone(kind, std::move(give));
}

void ROWindow::keyPressEvent(QKeyEvent* event) {
    MainWindow* window = MainWindow::getMW();
    if (GLWidget* canvas = window ? window->getGLWidget() : nullptr) canvas->keyPressEvent(event);
}

void ROWindow::keyReleaseEvent(QKeyEvent* event) {
    MainWindow* window = MainWindow::getMW();
    if (GLWidget* canvas = window ? window->getGLWidget() : nullptr) canvas->keyReleaseEvent(event);
}

void ROWindow::leaveEvent(QEvent*) {
    if (MainWindow* window = MainWindow::getMW()) window->focusOnZonels();
}

void ROWindow::closeEvent(QCloseEvent* event) {
    std::printf("winder closed\n");
    std::fflush(stdout);
    QDockWidget::closeEvent(event);
    event->accept();
    if (MainWindow* window = MainWindow::getMW()) window->refreshGUIInAMoment();
}

bool ROWindow::takesDrag(const QMimeData* data) {
    if (firstLocalFile(data).isEmpty()) return false;
    MainWindow* window = MainWindow::getMW();
    return !window || !window->mRenderOptions || window->mRenderOptions->takesDroppedFiles();
}

void ROWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!takesDrag(event->mimeData())) {
        if (!firstLocalFile(event->mimeData()).isEmpty())
            Loggin::instance()(LogLevel::Info | LogLevel::Echo, "can't send a file to the RGB picker\n");
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// The page on show can change under a drag (a key, a menu): each move asks again.
void ROWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!takesDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ROWindow::dropEvent(QDropEvent* event) {
    MainWindow* window = MainWindow::getMW();
    if (window && window->mRenderOptions) window->mRenderOptions->dropEvent(event);
}
