#include "app/Startup.h"

#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/UtilPaths.h"
#include "mainwindow/MainWindow.h"

#include <QDir>
#include <QFileOpenEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <cstring>
#include <filesystem>
#include <unistd.h>

std::string fileToOpen;

namespace {
QWidget* gss = nullptr;
}

QWidget* getMainGSS() { return gss; }
void setMainGSS(QWidget* splash) { gss = splash; }

ZonApp::ZonApp(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZonApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Loggin::instance()(LogLevel::Error, "Caught an exception of some sort!\n");
        return false;
    }
}

bool NativeKeyFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType == "xcb_generic_event_t" && message) {
        // The first byte of every xcb event is its type; the top bit marks events sent by clients.
        const uint8_t responseType = *static_cast<const uint8_t*>(message) & 0x7f;
        constexpr uint8_t kXcbKeyPress = 2;
        if (responseType == kXcbKeyPress) {
            if (MainWindow* mw = MainWindow::getMW()) mw->keyWasPressed();
        }
    }
    return false;
}

int SliderStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool OpenDemon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        Loggin::instance()(LogLevel::Echo, "Main window demon got an open file event!\n");
        fileToOpen = static_cast<QFileOpenEvent*>(event)->file().toLocal8Bit().toStdString();
    }
    (void)watched;
    return false;
}

// The parent is ignored: a splash screen is a top-level window of its own.
SplashScreen::SplashScreen(QWidget*) : QSplashScreen(QPixmap()) {
    const std::string path = ZonelApp::getSplashImage();
    QPixmap image;
    if (image.load(QString::fromLocal8Bit(path.c_str())))
        setPixmap(image);
    else
        Loggin::instance()(LogLevel::Warn, "The splash screen %s wasn't found!\n", path.c_str());
    // The toolkit takes its own request to activate a window for the window manager's answer. The
    // splash screen asks as it shows; on a busy machine the request may be read back only after
    // the user picked the main window, or once the splash screen is gone: the toolkit then names
    // the hidden splash screen as the window with the keyboard, and the main window's shortcuts
    // go nowhere until the next click.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && focus == windowHandle() && !isVisible()) keyboardToTheWindowThatHasIt();
    });
}

void SplashScreen::hideEvent(QHideEvent* event) {
    QSplashScreen::hideEvent(event);
    if (QGuiApplication::focusWindow() == windowHandle()) keyboardToTheWindowThatHasIt();
}

void SplashScreen::keyboardToTheWindowThatHasIt() {
    // Right away: a key typed meanwhile, queued behind, finds its window's shortcuts. Only a
    // window of the program that the window system has the keyboard on is named (the hiding has
    // gone out before the question); a window of another program keeps the keyboard.
    QWindow* holder = Platform::windowWithKeyboard();
    if (!holder || !holder->isVisible() || holder == windowHandle()) return;
    Loggin::instance()(LogLevel::Info, "The keyboard stays with \"%s\"\n", holder->title().toUtf8().constData());
    // The widgets follow at once, the toolkit's windows once the request is read back in turn.
    if (QWidget* window = QWidget::find(holder->winId())) QApplication::setActiveWindow(window);
    holder->requestActivate();
}

void SplashScreen::drawContents(QPainter* painter) { painter->setPen(Qt::white); }

std::string documentArgument(int argc, char** argv, const std::string& launchFolder) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg.empty() || arg[0] == '-') continue;
        // Whatever the name holds, or nothing at all: opening it tells the user what is wrong.
        std::filesystem::path path(arg);
        if (path.is_relative() && !launchFolder.empty()) path = std::filesystem::path(launchFolder) / path;
        return path.lexically_normal().string();
    }
    return {};
}

static std::string currentDirectory() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

void figureOutDirectory(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Accepted for compatibility; resources are always found beside the executable.
        (void)(std::strcmp(argv[i], "--localResources") == 0);
    }
    std::string appLoc = argc > 0 ? argv[0] : "";
    size_t slash = appLoc.rfind('/');
    if (slash != std::string::npos) appLoc = appLoc.substr(0, slash);
    Loggin::instance()(LogLevel::Info, "apploc:  %s\n", appLoc.c_str());

    std::string resources = Util::resourcesDirectory();
    if (!resources.empty() && chdir(resources.c_str()) != 0)
        Loggin::instance()(LogLevel::Warn, "Could not change to the resource folder %s\n", resources.c_str());
    Loggin::instance()(LogLevel::Echo, "resources is at %s\n", resources.c_str());
    Loggin::instance()(LogLevel::Echo, "Working dir before splash: %i:  %s\n", 299, currentDirectory().c_str());
    Loggin::instance()(LogLevel::Echo, "dir at %i:  %s\n", 304, currentDirectory().c_str());
}

void myMessageOutput(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (Loggin::allDone()) return;
    const QByteArray text = message.toLocal8Bit();
    if (message.contains("parse") || message.contains("handleTabletEvent")) {
        std::printf("QT:  %s\n", text.constData());
        return;
    }
    if (QCoreApplication::closingDown()) std::printf("about to quit\n");
    Loggin::instance()(LogLevel::Warn, "QT message:  %s\n", text.constData());
}
