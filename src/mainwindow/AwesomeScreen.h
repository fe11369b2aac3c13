#pragma once
// The About screen. For now a plain splash screen with the program's splash picture.

#include <QSplashScreen>

class AwesomeScreen : public QSplashScreen {
    Q_OBJECT
public:
    using QSplashScreen::QSplashScreen;
};
