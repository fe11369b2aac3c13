// The About screen and the legal dialog, in-process under Xvfb: the screen's picture (overlay
// centred, version text at the bottom left), the keys that close it, the close after losing the
// focus, text drawn with no GL context, and the legal dialog's text against the libraries the
// program links.
#include "core/render_fixture.h"

#include "foundation/Loggin.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilVersion.h"
#include "mainwindow/AwesomeScreen.h"
#include "mainwindow/LegalDialog.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowFixture.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wt::waitFor;
using wt::window;

class About : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (window() || !wt::showWindow()) return;
        if (window()->mSampleDialog) window()->mSampleDialog->hide();
    }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        mark = Loggin::instance().sessionLog.size();
    }

    std::string logged() const { return Loggin::instance().sessionLog.substr(mark); }

    MainWindow* w = nullptr;
    std::size_t mark = 0;
};

bool isWhite(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

// Where the white pixels of a picture are: the leftmost x and the lowest y; (-1, -1) for none.
QPoint whiteExtent(const QImage& image, QRect within) {
    int left = -1, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (isWhite(image.pixelColor(x, y))) {
                if (left < 0 || x < left) left = x;
                bottom = std::max(bottom, y);
            }
    return {left, bottom};
}

// ---- The About screen ----------------------------------------------------------------------------

TEST_F(About, OverlayIsCentredAndTheVersionSitsAtTheBottomLeft) {
    QPixmap splash(401, 301);
    splash.fill(Qt::black);
    AwesomeScreen screen(splash);
    screen.mOverlay = QImage(101, 51, QImage::Format_ARGB32);
    screen.mOverlay.fill(QColor(0, 255, 0));
    const QImage shot = screen.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.size(), QSize(401, 301));

    // Integer halves: 401 / 2 - 101 / 2 = 150, 301 / 2 - 51 / 2 = 125.
    const QColor green(0, 255, 0);
    EXPECT_EQ(shot.pixelColor(150, 125), green);
    EXPECT_EQ(shot.pixelColor(250, 175), green);
    EXPECT_NE(shot.pixelColor(149, 125), green);
    EXPECT_NE(shot.pixelColor(150, 124), green);
    EXPECT_NE(shot.pixelColor(251, 175), green);
    EXPECT_NE(shot.pixelColor(250, 176), green);

    // The white version text: from x = 20, resting on the line 10 pixels above the bottom edge.
    const QPoint text = whiteExtent(shot, QRect(0, 200, 401, 101));
    EXPECT_GE(text.x(), 20);
    EXPECT_LE(text.x(), 23);
    EXPECT_GE(text.y(), 286);
    EXPECT_LE(text.y(), 291);
    EXPECT_EQ(Util::getVersionString().rfind("Zonels Version 1.2.0 Build ", 0), 0u) << Util::getVersionString();
}

TEST_F(About, WithoutItsPicturesTheScreenStillShowsTheVersion) {
    AwesomeScreen screen;
    screen.mOverlay = QImage();
    QPixmap splash(300, 120);
    splash.fill(Qt::black);
    screen.setPixmap(splash);
    const QImage shot = screen.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint text = whiteExtent(shot, shot.rect());
    EXPECT_GE(text.x(), 20);
    EXPECT_LE(text.y(), 110);
    EXPECT_GE(text.y(), 105);
}

TEST_F(About, TheCreditsPictureIsLoadedAndTransparentAroundItsPanel) {
    AwesomeScreen screen;
    ASSERT_FALSE(screen.mOverlay.isNull());
    EXPECT_TRUE(screen.mOverlay.hasAlphaChannel());
    EXPECT_EQ(screen.mOverlay.pixelColor(0, 0).alpha(), 0);
    // Centred on the 480 x 280 splash it ends well above the version text, whose baseline is
    // 10 pixels above the bottom edge.
    const int h = screen.mOverlay.height();
    EXPECT_LT(280 / 2 - h / 2 + h, 280 - 10 - 24);
    EXPECT_LE(screen.mOverlay.width(), 480);
}

TEST_F(About, EscapeReturnAndEnterCloseTheScreenOtherKeysDoNot) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, true}, {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true}, {Qt::Key_A, Qt::NoModifier, false},
        {Qt::Key_Space, Qt::NoModifier, false},  {Qt::Key_Tab, Qt::NoModifier, false},
        {Qt::Key_Backspace, Qt::NoModifier, false},
    };
    AwesomeScreen screen;
    for (const Case& c : cases) {
        screen.show();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&screen, &press);
        EXPECT_EQ(screen.isVisible(), !c.closes) << QKeySequence(c.key).toString().toStdString();
        if (!c.closes) {
            EXPECT_FALSE(press.isAccepted());
        }
    }
    screen.hide();
}

TEST_F(About, LosingTheFocusClosesTheScreenAfterItsTimer) {
    AwesomeScreen screen;
    screen.show();
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&screen, &out);
    EXPECT_TRUE(screen.isVisible());
    EXPECT_TRUE(waitFor([&] { return !screen.isVisible(); }));
}

TEST_F(About, PressAndClickOnTheLogoOpenTheWindowsScreenAndAClickAloneDoesNot) {
    if (w->mAwesomeScreen) w->mAwesomeScreen->hide();
    gAwesomePrimed = false;
    emit w->ui->mZonelButton->clicked();
    EXPECT_TRUE(!w->mAwesomeScreen || !w->mAwesomeScreen->isVisible());
    emit w->ui->mZonelButton->pressed();
    emit w->ui->mZonelButton->clicked();
    ASSERT_NE(w->mAwesomeScreen, nullptr);
    EXPECT_TRUE(w->mAwesomeScreen->isVisible());
    // The window's screen has the program's splash and credits.
    EXPECT_FALSE(w->mAwesomeScreen->pixmap().isNull());
    EXPECT_FALSE(w->mAwesomeScreen->mOverlay.isNull());
    // The About item toggles it.
    w->ui->actionAbout_Zonels->trigger();
    EXPECT_FALSE(w->mAwesomeScreen->isVisible());
    w->ui->actionAbout_Zonels->trigger();
    EXPECT_TRUE(w->mAwesomeScreen->isVisible());
    w->mAwesomeScreen->hide();
}

TEST_F(About, DrawTextWithoutAGLContextDraws) {
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) context->doneCurrent();
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::black);
    Util::gTextTryAgain = 0;
    {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        EXPECT_TRUE(Util::drawText(painter, 5, 30, "%s %i", "Build", 42));
    }
    EXPECT_EQ(Util::gTextTryAgain, -1);
    EXPECT_GE(whiteExtent(image, image.rect()).x(), 5);
}

// ---- The legal dialog ----------------------------------------------------------------------------

struct Library {
    const char* heading;  // the start of its heading in the text
    const char* phrase;   // a phrase of its licence, inside its section
};

const Library kLibraries[] = {
    {"Qt", "GNU LESSER GENERAL PUBLIC LICENSE"},
    {"TinyXML", "This software is provided 'as-is', without any express or implied"},
    {"GLU (the OpenGL Utility Library)", "SGI FREE SOFTWARE LICENSE B"},
    {"GLEW (the OpenGL Extension Wrangler Library)", "Redistribution and use in source and binary forms"},
    {"libpng", "PNG Reference Library License version 2"},
    {"libjpeg-turbo", "the Independent JPEG Group"},
    {"giflib", "Permission is hereby granted, free of charge"},
    {"zlib", "Jean-loup Gailly and Mark Adler"},
    {"Xlib (libX11)", "Permission is hereby granted"},
    {"XCB (libxcb)", "Bart Massey, Jamey Sharp, and Josh Triplett"},
};

std::string legalText() {
    std::unique_ptr<QDialog> dialog(makeLegalDialog(nullptr));
    auto* browser = dialog->findChild<QTextBrowser*>("textBrowser");
    return browser ? browser->toPlainText().toStdString() : std::string();
}

// A library's section: from its heading, on a line of its own, to the next library's heading.
std::string sectionOf(const std::string& text, std::size_t index) {
    auto headingAt = [&](std::size_t i) { return text.find("\n" + std::string(kLibraries[i].heading) + "\n"); };
    const std::size_t start = headingAt(index);
    if (start == std::string::npos) return {};
    const std::size_t end = index + 1 < std::size(kLibraries) ? headingAt(index + 1) : text.size();
    return end == std::string::npos || end < start ? std::string() : text.substr(start, end - start);
}

TEST_F(About, LegalTextNamesEachLibraryWithItsLicence) {
    const std::string text = legalText();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("Terms of use"), std::string::npos);
    EXPECT_NE(text.find("without warranty"), std::string::npos);
    EXPECT_NE(text.find("What you make is yours"), std::string::npos);
    EXPECT_NE(text.find("Voronoi diagram generator"), std::string::npos);
    // A line break in the form's rich text joins the words either side of it.
    EXPECT_NE(text.find("the notices of the open-source libraries"), std::string::npos);
    for (std::size_t i = 0; i < std::size(kLibraries); ++i) {
        const std::string section = sectionOf(text, i);
        ASSERT_FALSE(section.empty()) << kLibraries[i].heading;
        EXPECT_NE(section.find(kLibraries[i].phrase), std::string::npos) << kLibraries[i].heading;
        EXPECT_NE(section.find("What it does here:"), std::string::npos) << kLibraries[i].heading;
    }
}

// text with the blanks at the ends of its lines removed.
std::string withoutTrailingBlanks(const QString& text) {
    QStringList lines = text.split('\n');
    for (QString& line : lines)
        while (line.endsWith(' ') || line.endsWith('\t')) line.chop(1);
    return lines.join('\n').toStdString();
}

// Each notice is the library's copyright file shown as the preformatted text it is: its lines
// keep their breaks and indentation, so fields such as "Upstream-Name:" and "Source:" stay apart.
TEST_F(About, LegalNoticesKeepTheLinesOfTheirCopyrightFiles) {
    const std::string text = legalText();
    ASSERT_FALSE(text.empty());
    struct Notice {
        std::size_t library;
        const char* file;
    };
    const Notice notices[] = {{0, "/usr/share/doc/libqt6core6/copyright"},
                              {1, "/usr/share/doc/libtinyxml2.6.2v5/copyright"},
                              {4, "/usr/share/doc/libpng16-16/copyright"},
                              {7, "/usr/share/doc/zlib1g/copyright"},
                              {9, "/usr/share/doc/libxcb1/copyright"}};
    for (const Notice& n : notices) {
        QFile file(n.file);
        if (!file.open(QIODevice::ReadOnly)) continue;  // the text was made from this machine's files
        // The file's first twelve lines, one block, as the dialog must show them.
        const std::string block = withoutTrailingBlanks(QString::fromUtf8(file.readAll()).section('\n', 0, 11));
        const std::string section = withoutTrailingBlanks(QString::fromStdString(sectionOf(text, n.library)));
        EXPECT_NE(section.find(block), std::string::npos) << n.file << " is not shown line by line:\n"
                                                          << section.substr(0, 600);
    }
    // The case the user saw: two fields of Qt's notice run together on one line.
    EXPECT_EQ(text.find("qtbase-everywhere-srcSource:"), std::string::npos);
}

TEST_F(About, EveryLibraryTheProgramLinksIsInTheLegalText) {
    // The system's own libraries and the sanitizer runtimes of the test build need no notice here.
    const std::vector<std::string> system = {"libc.so",    "libm.so",     "libstdc++.so", "libgcc_s.so",
                                             "libGL.so",   "libGLX.so",   "libOpenGL.so", "libEGL.so",
                                             "libGLdispatch.so", "libasan.so", "libubsan.so", "ld-linux"};
    const std::vector<std::pair<std::string, std::size_t>> map = {
        {"libQt6", 0}, {"libtinyxml", 1}, {"libGLU", 2}, {"libGLEW", 3}, {"libpng", 4},
        {"libjpeg", 5}, {"libgif", 6},   {"libz.", 7},   {"libX11", 8}, {"libxcb.", 9}, {"libxcb-xinput.", 9},
    };
    const zt::ProcessResult r = zt::runProcess("/usr/bin/readelf", {"-d", ZONELS_EXECUTABLE}, {}, 60000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = legalText();
    std::istringstream lines(r.out);
    int needed = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find("Shared library: [");
        if (open == std::string::npos) continue;
        const std::string soname = line.substr(open + 17, line.find(']', open) - open - 17);
        ++needed;
        bool known = false;
        for (const std::string& s : system) known = known || soname.rfind(s, 0) == 0;
        for (const auto& [prefix, index] : map)
            if (soname.rfind(prefix, 0) == 0) {
                known = true;
                EXPECT_FALSE(sectionOf(text, index).empty()) << soname;
                // XCB's extension library shares its notice, and is named in its section.
                if (prefix == "libxcb-xinput.")
                    EXPECT_NE(sectionOf(text, index).find("libxcb-xinput"), std::string::npos) << soname;
            }
        EXPECT_TRUE(known) << soname << " has no notice in the legal text";
    }
    EXPECT_GT(needed, 8);
}

TEST_F(About, LegalStuffRunsItsDialogModallyWithOkOnly) {
    std::string title;
    QStringList buttons;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        QWidget* active = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(active);
        if (!dialog) return;
        title = dialog->windowTitle().toStdString();
        modal = dialog->isModal();
        if (auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox"))
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
        dialog->accept();
    });
    w->ui->actionLegal_Stuff->trigger();
    EXPECT_NE(logged().find("Show legal stuff"), std::string::npos);
    EXPECT_EQ(title, "Legal Stuff");
    EXPECT_TRUE(modal);
    EXPECT_EQ(buttons, QStringList{"OK"}) << buttons.join(",").toStdString();
    // Made anew at every opening and gone after it.
    EXPECT_TRUE(w->findChildren<QDialog*>("LegalDialog").isEmpty());
}

// Help > Legal Stuff makes a new dialog at each opening; it opens where the user left the last
// one, and a place on no screen any more is not taken.
TEST_F(About, LegalStuffOpensWhereTheLastOneClosed) {
    // Opens the dialog from the menu, hands it once shown to `whileOpen` and closes it by Escape;
    // false when it did not open.
    const auto run = [&](const std::function<void(QDialog*)>& whileOpen) {
        bool opened = false;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            const bool shown = dialog && dialog->objectName() == "LegalDialog" && dialog->windowHandle() &&
                               dialog->windowHandle()->isExposed();
            if (!shown) {
                if (clock.elapsed() > 30000 && dialog) dialog->reject();  // never hang
                return;
            }
            poll.stop();
            opened = true;
            whileOpen(dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        poll.start(10);
        w->ui->actionLegal_Stuff->trigger();
        return opened;
    };
    const auto moveTo = [](QDialog* dialog, QPoint place) {
        dialog->move(place);
        EXPECT_TRUE(waitFor([&] { return dialog->geometry().topLeft() == place; })) << "the dialog did not move";
    };

    QPoint first;
    ASSERT_TRUE(run([&](QDialog* d) { first = d->geometry().topLeft(); }));
    const QPoint place = first + QPoint(70, 30);
    ASSERT_TRUE(run([&](QDialog* d) { moveTo(d, place); }));
    QPoint second;
    ASSERT_TRUE(run([&](QDialog* d) {
        second = d->geometry().topLeft();
        moveTo(d, QPoint(-4000, -4000));
    }));
    EXPECT_EQ(second, place);
    QRect third;
    QRect screen;
    ASSERT_TRUE(run([&](QDialog* d) {
        third = d->geometry();
        screen = d->screen()->availableGeometry();
    }));
    EXPECT_TRUE(screen.contains(third.center())) << third.x() << "," << third.y();
}

TEST_F(About, LinksInTheLegalTextGoThroughTheProgramsUrlOpener) {
    std::unique_ptr<QDialog> dialog(makeLegalDialog(nullptr));
    auto* browser = dialog->findChild<QTextBrowser*>("textBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->openExternalLinks());
    emit browser->anchorClicked(QUrl("https://packages.debian.org/bookworm/zlib1g"));
    EXPECT_NE(logged().find("OPEN URL: https://packages.debian.org/bookworm/zlib1g"), std::string::npos);
}

}  // namespace
