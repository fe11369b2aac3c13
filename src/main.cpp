#include "foundation/AppEnvironment.h"
#include "foundation/HeapTrim.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Profiler.h"
#include "foundation/TypedNumbers.h"
#include "foundation/UtilAlerts.h"
#include "app/QuitSignals.h"
#include "app/Startup.h"
#include "mainwindow/MainWindow.h"

#include <QIcon>
#include <QStandardPaths>
#include <QStyleFactory>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    HeapTrim::keepLargeBlocksApart();
    // Before the first line written: a closed or full standard output or standard error neither
    // ends nor holds the run.
    Loggin::guardStandardOutputs();
    Loggin::instance();
    // From here on SIGTERM, SIGHUP and SIGINT quit through the event loop instead of ending the
    // process on the spot.
    installQuitSignals();
    std::printf("launching...\n");
    quickprof::Profiler::instance().init(0, "", 1, quickprof::TimeFormat::Milliseconds);
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "main line %i: time %f\n", 339, double(Loggin::getCurrentTime()));
    log(LogLevel::Echo, "_________________________________\n");

    // A document named on the command line is relative to the folder the program was started in;
    // figureOutDirectory moves to the resources.
    std::error_code noFolder;
    const std::string launchFolder = std::filesystem::current_path(noFolder).string();
    figureOutDirectory(argc, argv);
    log(LogLevel::Echo, "_________________________________\n");

    qInstallMessageHandler(myMessageOutput);
    quickprof::Profiler::instance().beginBlock("QApplication Constructor");
    for (int i = 0; i < argc; ++i) log(LogLevel::Echo, "arg %i:  %s\n", i, argv[i]);

    prepareApplicationEnvironment();
    ZonApp app(argc, argv);
    fileToOpen = documentArgument(argc, argv, launchFolder);
    finishApplicationSetup();
    Util::installTypedNumberLimiter(app);
    watchQuitSignals();
    app.setStyle(new SliderStyle(QStyleFactory::create("Fusion")));
    NativeKeyFilter keyFilter;
    app.installNativeEventFilter(&keyFilter);
    quickprof::Profiler::instance().endBlock("QApplication Constructor");
    log(LogLevel::Info, "Main line %i at %.3f\n", 408, double(Loggin::getCurrentTime()));

    OpenDemon demon;
    app.installEventFilter(&demon);
    log(LogLevel::Info, "main line %i: time %f\n", 418, double(Loggin::getCurrentTime()));

    auto* splash = new SplashScreen(nullptr);
    setMainGSS(splash);
    splash->setVisible(true);
    splash->raise();
    splash->setFocus(Qt::OtherFocusReason);
    log(LogLevel::Info, "main line %i: time %f\n", 429, double(Loggin::getCurrentTime()));

    MainWindow window(nullptr);
    window.setWindowIcon(QIcon("resources/ui/appIcon2.png"));
    {
        // The first show brings the canvas's GL up; an alert raised under it opens once the event
        // loop runs, over the shown window.
        Util::AlertsWait firstShow;
        // Gone already when the work autosaved by an earlier run was loaded: the main window has
        // the keyboard then.
        const bool splashShown = splash->isVisible();
        // Another copy's question in front keeps the keyboard: the user is answering it.
        const bool leaveKeyboard = Platform::anotherCopyAsksInFront();
        if (leaveKeyboard) {
            log(LogLevel::Info, "Another copy asks in front: the main window shows without the keyboard\n");
            Platform::setShowWithoutActivating(&window, true);
        }
        if (!leaveKeyboard) splash->activateWindow();
        window.showMaximized();
        Platform::setShowWithoutActivating(&window, false);
        // The first show takes a while (the canvas's GL comes up): a question another copy put in
        // front meanwhile keeps the keyboard too.
        const bool leaveKeyboardNow = leaveKeyboard || Platform::anotherCopyAsksInFront();
        // The window that takes the keyboard is in front of the other copies' windows.
        if (!leaveKeyboardNow) window.raise();
        if (splashShown) {
            splash->setVisible(true);
            if (!leaveKeyboardNow) splash->activateWindow();
        }
    }
    app.installEventFilter(&window);
    setQuitOnSignal([&window] { window.quitOnSignal(); });

    if (!fileToOpen.empty()) window.openFile(fileToOpen, false);

    log(LogLevel::Info, "exec...\n");
    log(LogLevel::Echo, "Data dir:  %s\n",
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toLocal8Bit().constData());
    QCoreApplication::addLibraryPath(".");
    return app.exec();
}
