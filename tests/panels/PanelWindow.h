#pragma once
// The one main window of a dialog test program (in the render tests' environment: its own home,
// settings file and working folder), plus helpers to read the cells and wait for conditions.
#include "core/render_fixture.h"

#include "foundation/Loggin.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowFixture.h"
#include "panels/RQColorDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pw {

using rt::app;
using wt::runPostedEvents;
using wt::waitFor;
using wt::window;

inline void makeWindow() { wt::showWindow(); }


inline std::string logSince(std::size_t mark) { return Loggin::instance().sessionLog.substr(mark); }

// Opens the shared colour dialog of `w` with a click on `button` and clicks a basic colour in it
// (the second of its first row); the dialog, or null when it did not open.
inline RQColorDialog* clickBasicColour(MainWindow* w, QAbstractButton* button) {
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    RQColorDialog* dialog = w->mColorDialog;
    if (!waitFor([&] { return dialog && dialog->isVisible(); })) return nullptr;
    QWidget* basic = nullptr;
    for (QWidget* child : dialog->findChildren<QWidget*>())
        if (std::string(child->metaObject()->className()) == "QWellArray" && !basic) basic = child;
    if (!basic) return nullptr;
    QTest::mouseClick(basic, Qt::LeftButton, Qt::NoModifier, QPoint(basic->width() * 3 / 16, basic->height() / 12));
    return dialog;
}

// A test on the shown main window: dialogs answered automatically, empty settings, and the
// session log read from the start of the test (or the last remark()).
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { makeWindow(); }
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        rt::writeSettings("");
        remark();
    }
    std::string logged() const { return logSince(mark); }
    void remark() { mark = Loggin::instance().sessionLog.size(); }

    MainWindow* w = nullptr;
    std::size_t mark = 0;
};

// The stored part of every cell of the grid, in index order.
inline std::vector<unsigned char> cellBytes() {
    ZonelApp& a = app();
    const std::size_t n = ZonelApp::cellCount();
    std::vector<unsigned char> out(n * 5);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) out[i * 5 + k] = a.mZonels[i].color[k];
        out[i * 5 + 4] = a.mZonels[i].texID;
    }
    return out;
}

// A fresh document of side x side cells in varied opaque colours, with an empty history.
inline void colourfulDocument(int side = 36) {
    ZonelApp& a = app();
    a.newFile();
    a.setTool(ZonelApp::Paint);
    DocData& d = a.docData();
    d.cropX1 = side;
    d.cropY1 = side;
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
            z.color[0] = static_cast<unsigned char>(40 + col * 5);
            z.color[1] = static_cast<unsigned char>(200 - row * 4);
            z.color[2] = static_cast<unsigned char>((col * 37 + row * 11) % 256);
            z.color[3] = 255;
        }
    a.clearUndoHistory();
    a.copyToPrevoiusState();
    a.mNeedsSave = false;
}


}  // namespace pw
