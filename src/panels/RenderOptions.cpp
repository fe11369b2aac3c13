#include "panels/RenderOptions.h"

#include "foundation/Loggin.h"
#include "panels/GlowPage.h"
#include "panels/GridWidget.h"
#include "panels/TextureTab.h"

RenderOptions::RenderOptions(QWidget* parent) : PNLItem(parent) {
    mGlowPage = new GlowPage(nullptr);
    mGridWidget = new GridWidget(nullptr);
    mTextureTab = new TextureTab(nullptr);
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
