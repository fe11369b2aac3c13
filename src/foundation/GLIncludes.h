#pragma once
// The OpenGL headers, in the one order that works: GLEW must come before any other GL header
// (<GL/gl.h>, Qt's <qopengl.h> and everything that includes them), so every file that makes GL
// calls includes this header first, before Qt and before other project headers.
//
// GLEW's function pointers are filled in by Util::initGLEW() (foundation/UtilGL.h) once a
// context is current. Until then every GL entry point above OpenGL 1.1 is null.

#include <GL/glew.h>
#include <GL/glu.h>

// QOpenGLContext warns (with #warning, which -Werror turns into an error and no pragma silences)
// whenever it follows glew.h, because QOpenGLFunctions would undefine GLEW's macros. We never use
// QOpenGLFunctions, and QOpenGLContext itself is harmless, so it is included here with GLEW's
// guard hidden; its own include guard then makes every later include of it a no-op.
#undef __GLEW_H__
#include <QOpenGLContext>
#define __GLEW_H__
