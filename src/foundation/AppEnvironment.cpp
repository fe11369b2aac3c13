/*
 * Sets process-wide Qt and C library defaults in two calls, one before the application object is
 * built and one after.
 */
#include "foundation/AppEnvironment.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

#include <clocale>
#include <cstdlib>

void prepareApplicationEnvironment() {
    setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);  // keeps a value the user set
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapInterval(0);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

void finishApplicationSetup() {
    // Qt adopts the user's locale while building the application object on Unix, so an earlier
    // call would be undone.
    std::setlocale(LC_NUMERIC, "C");
}
