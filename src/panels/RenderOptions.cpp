#include "panels/RenderOptions.h"

#include "core/DocData.h"
#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "panels/GlowPage.h"
#include "panels/GridWidget.h"
#include "panels/TextureTab.h"

RenderOptions::RenderOptions(QWidget* parent) : PNLItem(parent) {
    mGlowPage = new GlowPage(nullptr);
    mGridWidget = new GridWidget(nullptr);
    mTextureTab = new TextureTab(nullptr);
    // The settings file may set the glow of the document open at start-up.
    ZonelApp& app = ZonelApp::instance();
    Settings& settings = Settings::instance();
    float radius = app.docData().glowRadius;
    if (settings.getValue("glowRadius", radius))
        app.docData().glowRadius = DocData::heldGlowRadius(radius, "the settings file");
    float amount = app.docData().glowAmount;
    if (settings.getValue("glowAmount", amount)) app.setGlow(amount);
}

// The sub-pages have no parent while the floating panel does not hold them.
RenderOptions::~RenderOptions() {
    delete mGlowPage;
    delete mGridWidget;
    delete mTextureTab;
}

void RenderOptions::setDrawer(int) {}

void RenderOptions::updateGUI() {}

void RenderOptions::updateInterfaceForCurrentVersion() {
    Loggin::instance()(LogLevel::Info, "STUB: RenderOptions::updateInterfaceForCurrentVersion\n");
}

void RenderOptions::updateGlowImage() {}

void RenderOptions::fileWasLoaded() { Loggin::instance()(LogLevel::Info, "STUB: RenderOptions::fileWasLoaded\n"); }
