#include "panels/RenderOptions.h"

#include "core/DocData.h"
#include "core/ZonelApp.h"
#include "foundation/Settings.h"

RenderOptions::RenderOptions(QWidget* parent) : QWidget(parent) {
    // The settings file may set the glow of the document open at start-up.
    ZonelApp& app = ZonelApp::instance();
    Settings& settings = Settings::instance();
    float radius = app.docData().glowRadius;
    if (settings.getValue("glowRadius", radius))
        app.docData().glowRadius = DocData::heldGlowRadius(radius, "the settings file");
    float amount = app.docData().glowAmount;
    if (settings.getValue("glowAmount", amount)) app.setGlow(amount);
}

void RenderOptions::setDrawer(int) {}

void RenderOptions::updateGUI() {}
