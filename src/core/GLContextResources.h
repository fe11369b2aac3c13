#pragma once
// One set of GL objects per drawing surface (canvas, export preview, export tiles). The set is
// prepared the first time it is selected with its GL context current; until then only its
// composite shader object exists (made by ZonelApp::init, compiled at the first use).
//
// Beside the set itself, this header holds the few things the frame pipeline asks of its
// surroundings: which framebuffer is "the window", the separate blend equation (core or EXT
// entry point), and the replaceable pieces that tests use to reach failure paths.
// This header pulls in no GL header.

#include <functional>
#include <string>
#include <vector>

class TamFBO;
class TamShader;

struct GLContextResources {
    bool initialized = false;
    // The share group (QOpenGLContextGroup) of the context the set was prepared in: its textures
    // can be deleted with any context of that group current.
    const void* shareGroup = nullptr;
    unsigned glowTexture = 0;
    unsigned canvasTexture = 0;
    unsigned backgroundTexture = 0;
    std::vector<unsigned> zontureTextures;
    TamFBO* zonelFBO = nullptr;
    TamFBO* glowFBO = nullptr;
    TamFBO* combinedFBO = nullptr;
    TamFBO* aaFBO = nullptr;
    TamShader* hdrShader = nullptr;
    bool glowTextureDirty = false;
    bool canvasTextureDirty = false;
    bool zontureTexturesDirty = false;
    // The document preview's own frame buffers, in the roles of the four above: the preview is
    // rendered into these, so that the frame buffers of the surface keep the frame they show
    // (and the partial redraws that build on it). Made at the first preview rendered with the
    // set current, made again when their GL context has gone.
    TamFBO* previewZonelFBO = nullptr;
    TamFBO* previewGlowFBO = nullptr;
    TamFBO* previewCombinedFBO = nullptr;
    TamFBO* previewAaFBO = nullptr;
};

namespace RenderTarget {

// The framebuffer that stands for the window: what a paint presents into and what the export
// reads back without framebuffer objects. The canvas widget installs its
// defaultFramebufferObject(), asked at every use; without a source it is the current context's
// default framebuffer (0 when no context is current). An empty function removes the source.
void setWindowFramebufferSource(std::function<unsigned()> source);
unsigned windowFramebuffer();
// Binds the window framebuffer (needs a current context).
void bindWindow();

// Makes the canvas's GL context current for work outside its paints (the document preview a
// save renders). The canvas widget installs the source; without one the context that is
// current already is used. False when there is no context to draw in.
void setCanvasContextSource(std::function<bool()> makeCurrent);
bool makeCanvasCurrent();

}  // namespace RenderTarget

namespace RenderGL {

// The blend equations for colour and alpha through glBlendEquationSeparate, or its EXT form
// when only that exists. False (nothing changed) when the GL has neither.
bool blendEquationSeparate(unsigned rgb, unsigned alpha);
// The separate blend function, core or EXT form; false (nothing changed) when missing.
bool blendFuncSeparate(unsigned srcRGB, unsigned dstRGB, unsigned srcAlpha, unsigned dstAlpha);

}  // namespace RenderGL

namespace RenderSeams {

// The largest frame side the pipeline renders: the GL's renderbuffer limit, or the given value
// when it is above 0 and smaller (0 restores the GL's limit). Tests lower it to reach the
// skipped-frame path.
void setMaxFrameSize(int pixels);
int maxFrameSize();

// The encoder that keeps the canvas image's PNG copy for the document file (same contract as
// Util::compressImage). An empty function restores Util::compressImage.
using ImageCompressor = std::function<unsigned char*(unsigned char*, int, int, std::string, unsigned int&)>;
void setImageCompressor(ImageCompressor compressor);
unsigned char* compressImage(unsigned char* rgba, int width, int height, std::string format, unsigned int& size);

// The durations of the scene and glow passes that the pipeline averages into its pass times:
// the measured seconds, or what the given function makes of them (given the pass, its glow
// factor and the measured seconds). Tests stand in a machine of known speed. An empty function
// restores the measurement.
enum class Pass { Scene, Glow };
using PassTimer = std::function<double(Pass pass, int glowFactor, double measured)>;
void setPassTimer(PassTimer timer);
double passSeconds(Pass pass, int glowFactor, double measured);

}  // namespace RenderSeams
