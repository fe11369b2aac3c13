#pragma once
// One frame's drawing parameters: a plain value, filled by the frame pipeline for the canvas,
// the previews and the export tiles, passed by value to every drawing call and copied into the
// current display mode at the start of each scene.

#include "foundation/QMath.h"

#include <cstdint>

struct RenderData {
    int32_t width = 1024;         // frame width in pixels
    int32_t height = 1024;        // frame height in pixels
    float zoom = 32.0f;           // pixels per world unit; frames below 1 are not drawn
    float panX = 0.0f;            // view translation; the view centre is at world x = -panX
    float panY = 0.0f;            // the view centre is at world y = -panY
    float lineWidth = 0.02f;      // grid line width in world units; 0 while the grid is hidden
    int32_t aaFactor = 2;         // anti-aliasing sub-frames per axis (1 = none)
    bool exporting = false;       // the frame is an export tile
    bool lightUpGrid = false;     // the grid light-up runs while the grid itself is hidden
    bool texturing = false;       // the document's texturing switch when the frame was described
    bool noPixelSnap = false;     // false: setupView snaps the pan to whole pixels
    int32_t aaPassX = 0;          // current anti-aliasing sub-tile column
    int32_t aaPassY = 0;          // current anti-aliasing sub-tile row
    bool onScreen = false;        // drawn for the canvas on screen
    QMath::Vec4 canvasColor;      // canvas colour 0..1; all zero for transparent canvas types
    bool noTextures = false;      // no document textures and no on-top textures
    bool directGlow = false;      // the glow goes straight into the current frame buffer
    bool glowOnly = false;        // the frame shows the glow alone
    bool applyCanvasMask = false; // the producer draws the canvas mask after the scene, transparent
    float opacity = 1.0f;         // layer opacity 0..1; multiplies cell and custom-line alpha
    float lightUpAmount = 1.0f;   // alpha of the grid light-up (1 when none runs)
    bool turbo = false;           // low-resolution frame (no line jitter)
};
