#include "panels/TextureTab.h"

#include "foundation/Loggin.h"

TextureTab::TextureTab(QWidget* parent) : PNLItem(parent) { Loggin::instance()(LogLevel::Info, "STUB: TextureTab\n"); }

void TextureTab::updateUI() {}
