#include "panels/GlowPage.h"

#include "foundation/Loggin.h"

GlowPage::GlowPage(QWidget* parent) : PNLItem(parent) { Loggin::instance()(LogLevel::Info, "STUB: GlowPage\n"); }
