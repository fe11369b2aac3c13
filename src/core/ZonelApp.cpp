#include "core/ZonelApp.h"

ZonelApp& ZonelApp::instance() {
    static ZonelApp app;
    return app;
}

void ZonelApp::postRedraw(bool full) {
    mNeedsRedraw = true;
    if (full) mNeedsFullRedraw = true;
}

std::string ZonelApp::getSplashImage() { return "resources/ui/splash.png"; }
