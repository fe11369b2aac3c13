#pragma once
// GL helpers: GLEW set-up, the one reporter of GL errors, text over the GL canvas, the screen
// extent, the float-texture test and the frame-profiling hooks.
//
// This header pulls in no GL header, so any file may include it (through Util.h) in any order.

#include "foundation/QMath.h"

#include <string>

class QPainter;

namespace Util {

struct MipLevels;

// Loads GLEW's entry points. Needs a current GL context the first time; after one success it
// does nothing and returns true (GLEW's pointers serve every context of the process). Returns
// false, with a log line, when there is no current context or glewInit fails.
bool initGLEW();

// Whether the current context's extension string names the extension (whole names only).
bool hasGLExtension(const char* name);

// Logs WARN "Detected OpenGL error: <text> at <file>:<line> (<function>)" for a GL error code.
void glErrorCallback(int error, const char* file, int line, const char* function);

// Reads every pending GL error (at most a few dozen, so a broken context cannot hold us here) and
// hands each to glErrorCallback. Returns whether there was any. Needs a current context.
bool checkGLErrors(const char* file, int line, const char* function);

// Draws printf-formatted text with the painter, baseline at (x, y). After a draw that raised a GL
// error it returns false, then skips drawing (returning true) for the next 99 calls. With no GL
// context current it only draws.
bool drawText(QPainter& painter, int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));

// The back-off counter of drawText: negative = calls since drawing resumed, 2 and up = calls
// still to skip. Process-wide, 0 at start.
extern int gTextTryAgain;

// x = the largest right edge and y = the largest bottom edge of all screens (or of the first
// screen only), both at least 0; z = 0.
QMath::Vec3 getScreenSize(bool allScreens);

// Whether float textures may be used: not when the setting "allowFloatTextures" is false (read
// once, at the first call); else whether the GL offers GL_ARB_texture_float. The GL is asked once,
// at the first call made with a context current, and that answer holds for the rest of the run
// (the contexts share one driver); a call before that, with no context current, answers true.
bool floatTextureSupported();

// Fills the bound 2D texture with the RGBA picture and the levels made from it (makeMipLevels): a
// copy for the GL and nothing more, so a large picture costs the GUI thread only that. Levels
// wider or taller than the GL takes are left out, the next level then being the texture's first.
// Needs a current context.
void uploadWithLevels(const unsigned char* rgba, const MipLevels& levels);

// The texture to fill with a picture whose first level is width x height, followed by smaller
// levels or not; bound to GL_TEXTURE_2D. That is `name` itself when its texture holds a picture of
// that shape (filled again, it keeps its storage), else a new texture in its place, `name`
// deleted: a texture keeps every level it was given, and the storage made for them, so a picture
// of another shape filled into it would leave the one before in the GL. 0 gives a new texture.
// Needs a current context.
unsigned textureForPicture(unsigned name, int width, int height, bool levels);

}  // namespace Util

// Reports pending GL errors with the caller's place (see Util::checkGLErrors).
#define CHECK_GL_ERRORS() Util::checkGLErrors(__FILE__, __LINE__, __func__)

// Frame-profiling hooks of the render passes. Empty.
void glProfBeginFrame();
void glProfCheckpoint(std::string name);
void glProfEndFrame();
