#pragma once
// TamFBO: an off-screen render target, one GL framebuffer object over one rectangle texture
// (8-bit RGBA, 32-bit float RGBA or 24-bit depth). The GL objects are made on the first call
// that needs them, with a GL context current. enable() binds the target and remembers the
// framebuffer and viewport it replaced; disable() puts both back, so the target works under a
// QOpenGLWidget whose "screen" is a framebuffer object of its own.
//
// A framebuffer status the GL rejects outright ends the program with an alert.
// This header pulls in no GL header.

#include <QPointer>

#include <string>

class QOpenGLContext;

class TamFBO {
public:
    // Records size and kind (8-bit colour unless floats or depth); no GL call.
    TamFBO(int width, int height, bool floats = false, bool depth = false);
    // Deletes the framebuffer and texture when the context that made them is current.
    ~TamFBO();
    TamFBO(const TamFBO&) = delete;
    TamFBO& operator=(const TamFBO&) = delete;

    // Creates the framebuffer and texture if not done yet.
    void glInit();
    // Allocates the texture image anew when the size differs from the allocated one, then checks
    // the status of the framebuffer that is bound. noInit keeps it from creating the GL objects.
    void setSize(int width, int height, bool noInit = false);
    // Binds the target and sets the viewport to (0, 0, width, height), saving the framebuffer
    // binding and viewport in force. Nothing when already enabled or not usable.
    void enable();
    // Binds the saved framebuffer again and restores the saved viewport. Nothing when not
    // enabled or not usable.
    void disable();
    // Attaches texture (0: the target's own) as the colour attachment (depth attachment for a
    // depth target). A disabled target is enabled for the attachment and disabled again.
    void capture(unsigned int texture);
    // The status of the framebuffer that is bound, as text.
    std::string getStatusString();
    // The texture and framebuffer objects; both create the GL objects first when needed.
    unsigned getTexID();
    unsigned getID();
    // True when the GL objects are not made yet or were made in the context that is current.
    bool usableInCurrentContext() const;

    // Acts on a framebuffer status after an allocation: incomplete statuses are logged, an
    // unsupported or unknown one shows the alert and ends the process with status 1.
    void reactToStatus(unsigned status);

    std::string name;
    bool depth = false;
    unsigned textureTarget = 0x0DE1;  // GL_TEXTURE_2D until the first allocation
    bool initialized = false;
    unsigned fboID = 0;
    unsigned texID = 0;
    bool enabled = false;
    bool usable = true;
    int allocatedWidth = 0;
    int allocatedHeight = 0;
    int width = 0;
    int height = 0;
    int savedViewport[4] = {0, 0, 0, 0};
    bool floats = false;
    // The framebuffer that was bound when enable() bound this one.
    int savedFramebuffer = 0;

private:
    // The context the GL objects were made in; they are deleted only while it is current.
    QPointer<QOpenGLContext> mContext;
};
