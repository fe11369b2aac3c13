/*
 * Logs a stub notice and fills the page with its tab name.
 */
#include "panels/GlowPage.h"

#include "foundation/Loggin.h"
#include "panels/PageStandIn.h"

GlowPage::GlowPage(QWidget* parent) : PNLItem(parent) {
    Loggin::instance()(LogLevel::Info, "STUB: GlowPage\n");
    PageStandIn::fill(this, "Glow", 400);
}
