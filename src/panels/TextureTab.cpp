#include "panels/TextureTab.h"

#include "foundation/Loggin.h"
#include "panels/PageStandIn.h"

TextureTab::TextureTab(QWidget* parent) : PNLItem(parent) {
    Loggin::instance()(LogLevel::Info, "STUB: TextureTab\n");
    PageStandIn::fill(this, "Texture", 400);
}

void TextureTab::updateUI() {}

void TextureTab::updateTextures() {}
