/*
 * Hands the page its GL callbacks with the widget's context already current; while mPage is null,
 * only initGLEW runs and nothing is drawn.
 */
#include "panels/TexturePreviewWidget.h"

#include "foundation/UtilAlerts.h"
#include "foundation/UtilGL.h"
#include "panels/TextureTab.h"

TexturePreviewWidget::TexturePreviewWidget(QWidget* parent) : QOpenGLWidget(parent) {}

void TexturePreviewWidget::initializeGL() {
    const Util::AlertsWait alertsWait;
    Util::initGLEW();
    if (mPage) mPage->previewContextCreated();
}

void TexturePreviewWidget::paintGL() {
    const Util::AlertsWait alertsWait;
    if (mPage) mPage->drawPreview();
}
