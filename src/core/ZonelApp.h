#pragma once
// The document and application object. For now it holds only what the foundation needs;
// the document core grows here.

#include <string>

class ZonelApp {
public:
    static ZonelApp& instance();

    // Requests a redraw; a full one renders the scene again.
    void postRedraw(bool full);
    static std::string getSplashImage();

    int mCurrentDrawer = -1;
    bool mNeedsRedraw = false;
    bool mNeedsFullRedraw = false;

private:
    ZonelApp() = default;
};
