#pragma once
// The Texture page of the one main window under Xvfb: a fresh library per test, picture files,
// drags and drops on the palette, clicks, and answers to the page's own modal dialogs.
#include "panels/PanelWindow.h"

#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "foundation/Prefs.h"
#include "mainwindow/EditWatch.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "panels/RQDropTable.h"
#include "panels/RenderOptions.h"
#include "panels/TextureTab.h"
// The test file includes "ui_TextureWidget.h" first (the form header is generated per program).
#include "support/TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tp {

using pw::app;
using pw::waitFor;
using pw::window;

inline Texturer& library() { return *app().mTexturer; }
inline TextureTab* page() { return window() ? window()->mRenderOptions->mTextureTab : nullptr; }

// The floating panel shows the Texture page.
inline void showPage() { EXPECT_TRUE(wt::showPanelPage(4)) << "the Texture page is not shown"; }

// A new document (texture 0 alone) with texturing on (else the palette takes no input), on the
// shown page, questions answered with their default.
inline void freshLibrary() {
    showPage();
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
    unsetenv("ZONELS_FILE_ANSWER");
    app().newFile();
    Prefs::instance().textureCols = 4;
    Prefs::instance().textureRows = 3;
    app().docData().Zonturing = true;
    page()->ui->mAdvancedBox->setChecked(true);
    page()->updateTextures();
}

// A w x h picture of one colour (or a gradient) written by Qt; the format follows the extension.
inline void writePicture(const std::string& path, int w, int h, QColor colour, bool gradient = false) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    if (gradient)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor(x * 255 / w, y * 255 / h, 128));
    image.save(QString::fromStdString(path));
}

// Appends textures without pixels until the library holds n.
inline void fillTo(int n) {
    while (int(library().textures.size()) < n) library().addImage("");
}

// Runs `answer` on the next modal dialog that opens (polled from the event loop).
inline void answerNextDialog(std::function<void(QDialog*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// The centre of palette cell (row, column) in the viewport, once the palette has placed it.
inline QPoint cellCentre(int row, int column) {
    RQDropTable* table = page()->ui->mTableWidget;
    pw::runPostedEvents();  // a layout the palette asked for
    QRect cell;
    EXPECT_TRUE(waitFor([&] {
        cell = table->visualRect(table->model()->index(row, column));
        return cell.isValid();
    })) << "no palette cell (" << row << ", " << column << ")";
    return cell.center();
}

// A drag that enters the palette, moves to the cell and drops the file there.
inline void dropOnCell(const std::string& path, int row, int column) {
    RQDropTable* table = page()->ui->mTableWidget;
    QWidget* viewport = table->viewport();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = cellCentre(row, column);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

// A drag that enters the widget (one beside the palette) and drops the file on it.
inline void dropBeside(const std::string& path, QWidget* beside) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(beside, &enter);
    QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(beside, &drop);
}

// A left click on palette cell (row, column).
inline void clickCell(int row, int column) {
    QTest::mouseClick(page()->ui->mTableWidget->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, column));
}

// The action menu's entry with this text (rebuilt for the current texture first).
inline QAction* actionEntry(const QString& text) {
    page()->setupActionMenu();
    for (QAction* a : page()->mActionMenu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

inline QMenu* actionSubmenu(const QString& title) {
    page()->setupActionMenu();
    for (QAction* a : page()->mActionMenu->actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

// Picks the entry of a menu of the page as a user does: the menu pops up, the entry is clicked.
inline void pickFromMenu(QMenu* menu, const QString& text) {
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text) entry = a;
    ASSERT_NE(entry, nullptr) << text.toStdString();
    ASSERT_TRUE(entry->isEnabled()) << text.toStdString();
    menu->popup(page()->mapToGlobal(QPoint(4, 4)));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); })) << text.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    EXPECT_TRUE(waitFor([&] { return !menu->isVisible(); })) << text.toStdString();
}

// Waits until the window's watch over the document's settings has looked after the last action
// and the window's unsaved mark shows what the document says.
inline bool settled() {
    MainWindow* w = window();
    return waitFor([&] { return !w->mEditWatch->pending() && w->isWindowModified() == app().mNeedsSave; });
}

// As a save leaves the document: nothing unsaved, the settings kept as the document's own.
inline void asJustSaved() {
    app().keepStoredSettings();
    app().mNeedsSave = app().mNeedsAutosave = false;
}

// A test on the Texture page of the shown window, with a library of the white placeholder alone
// and the dialog hooks put back after each test.
class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pw::makeWindow(); }
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        freshLibrary();
    }
    void TearDown() override {
        unsetenv("ZONELS_FILE_ANSWER");
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
    }
    zt::TempDir dir;
};

}  // namespace tp
