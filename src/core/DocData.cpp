#include "core/DocData.h"

#include <cstring>

namespace {

template <typename T>
void put(unsigned char* out, std::size_t offset, const T& value) {
    std::memcpy(out + offset, &value, sizeof(T));
}

template <typename T>
void get(const unsigned char* in, std::size_t offset, T& value) {
    std::memcpy(&value, in + offset, sizeof(T));
}

void putBool(unsigned char* out, std::size_t offset, bool value) { out[offset] = value ? 1 : 0; }
bool getBool(const unsigned char* in, std::size_t offset) { return in[offset] != 0; }

}  // namespace

void DocData::toBytes(unsigned char out[kSize]) const {
    std::memset(out, 0, kSize);
    put(out, 0, cropX0);
    put(out, 4, cropX1);
    put(out, 8, cropY0);
    put(out, 12, cropY1);
    std::memcpy(out + 16, gridColor, 4);
    // 20: reserved, written as zero.
    put(out, 24, glowAmount);
    put(out, 28, glowRadius);
    putBool(out, 32, glowInvert);
    std::memcpy(out + 36, canvasColor, 4);
    out[40] = canvasType;
    putBool(out, 41, glowDisabled);
    put(out, 44, outlineWidth);
    // 48: glow pattern pointer, written as zero.
    put(out, 56, mGlowPatternWidth);
    put(out, 60, mGlowPatternHeight);
    putBool(out, 64, hasCustomGlow);
    putBool(out, 65, gridDisabled);
    putBool(out, 66, exportBorders);
    // 72: canvas image pointer, written as zero.
    put(out, 80, mCanvasImageWidth);
    put(out, 84, mCanvasImageHeight);
    putBool(out, 88, HideGrid);
    out[89] = ZonelTransparency;
    // 96: compressed canvas image pointer, written as zero.
    put(out, 104, CIBufferCompressedSize);
    putBool(out, 108, Zonturing);
    put(out, 112, zoom);
    put(out, 116, panX);
    put(out, 120, panY);
    putBool(out, 124, halftone);
    putBool(out, 125, wrapped);
    std::memcpy(out + kTailOffset, tail, kTailSize);
}

void DocData::fromBytes(const unsigned char in[kSize]) {
    get(in, 0, cropX0);
    get(in, 4, cropX1);
    get(in, 8, cropY0);
    get(in, 12, cropY1);
    std::memcpy(gridColor, in + 16, 4);
    get(in, 24, glowAmount);
    get(in, 28, glowRadius);
    glowInvert = getBool(in, 32);
    std::memcpy(canvasColor, in + 36, 4);
    canvasType = in[40];
    glowDisabled = getBool(in, 41);
    get(in, 44, outlineWidth);
    get(in, 56, mGlowPatternWidth);
    get(in, 60, mGlowPatternHeight);
    hasCustomGlow = getBool(in, 64);
    gridDisabled = getBool(in, 65);
    exportBorders = getBool(in, 66);
    get(in, 80, mCanvasImageWidth);
    get(in, 84, mCanvasImageHeight);
    HideGrid = getBool(in, 88);
    ZonelTransparency = in[89];
    get(in, 104, CIBufferCompressedSize);
    Zonturing = getBool(in, 108);
    get(in, 112, zoom);
    get(in, 116, panX);
    get(in, 120, panY);
    halftone = getBool(in, 124);
    wrapped = getBool(in, 125);
    std::memcpy(tail, in + kTailOffset, kTailSize);
}
