#pragma once
// The process entry point's companions: the application object, the slider style, the
// file-open filter, the splash screen and the Qt message handler.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QProxyStyle>
#include <QSplashScreen>

#include <string>

extern std::string fileToOpen;

class ZonApp : public QApplication {
    Q_OBJECT
public:
    ZonApp(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Counts native key presses for the main window; consumes nothing.
class NativeKeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

class SliderStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

class OpenDemon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class SplashScreen : public QSplashScreen {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

protected:
    void drawContents(QPainter* painter) override;
    void hideEvent(QHideEvent* event) override;

private:
    void keyboardToTheWindowThatHasIt();
};

void figureOutDirectory(int argc, char** argv);
void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);
QWidget* getMainGSS();
void setMainGSS(QWidget* splash);
// The document named on the command line: the first argument after the program's name that is
// no option, made absolute against the folder the program was started in, whatever it names (a
// missing file is told when it is opened); empty when there is none. Given the arguments the
// application object left, Qt's own options and their values are no longer among them.
std::string documentArgument(int argc, char** argv, const std::string& launchFolder);
