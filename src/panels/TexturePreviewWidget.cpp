#include "panels/TexturePreviewWidget.h"

#include "foundation/UtilGL.h"
#include "panels/TextureTab.h"

TexturePreviewWidget::TexturePreviewWidget(QWidget* parent) : QOpenGLWidget(parent) {}

void TexturePreviewWidget::initializeGL() {
    Util::initGLEW();
    if (mPage) mPage->previewContextCreated();
}

void TexturePreviewWidget::paintGL() {
    if (mPage) mPage->drawPreview();
}
