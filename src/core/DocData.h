#pragma once
// The document's settings record. Its 1024-byte image is part of the document file, so the
// in-memory layout below mirrors it field by field (the offsets are checked at compile time),
// but the record is never written or read as raw memory: toBytes() and fromBytes() convert it
// field by field. Pointer slots and padding are written as zeros, the reserved tail is carried
// as read, a bool is true for any non-zero byte, and pointers never come from bytes.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the document file stores little-endian numbers");

struct DocData {
    static constexpr std::size_t kSize = 1024;
    static constexpr std::size_t kTailOffset = 126;
    static constexpr std::size_t kTailSize = kSize - kTailOffset;  // 898

    std::int32_t cropX0 = 0;
    std::int32_t cropX1 = 48;
    std::int32_t cropY0 = 0;
    std::int32_t cropY1 = 48;
    unsigned char gridColor[4] = {43, 43, 43, 255};
    std::int32_t reserved = 0;
    float glowAmount = 0.1f;
    float glowRadius = 6.0f;
    bool glowInvert = false;
    unsigned char padding33[3] = {};
    unsigned char canvasColor[4] = {0, 0, 0, 255};
    std::uint8_t canvasType = 0;  // ZonelApp::CanvasType
    bool glowDisabled = false;
    unsigned char padding42[2] = {};
    float outlineWidth = 0.05f;
    unsigned char* mGlowPatternBuffer = nullptr;  // owned, new[]
    std::int32_t mGlowPatternWidth = 0;
    std::int32_t mGlowPatternHeight = 0;
    bool hasCustomGlow = false;
    bool gridDisabled = false;
    bool exportBorders = false;
    unsigned char padding67[5] = {};
    unsigned char* mCanvasImageBuffer = nullptr;  // owned, new[]
    std::int32_t mCanvasImageWidth = 0;
    std::int32_t mCanvasImageHeight = 0;
    bool HideGrid = false;
    std::uint8_t ZonelTransparency = 0;
    unsigned char padding90[6] = {};
    unsigned char* mCanvasImageBufferCompressed = nullptr;  // owned, new[]
    std::int32_t CIBufferCompressedSize = 0;
    bool Zonturing = false;
    unsigned char padding109[3] = {};
    float zoom = 0.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    bool halftone = false;
    bool wrapped = false;
    unsigned char tail[kTailSize] = {};  // reserved; zero in documents this program makes

    // The glow radius of a new document, and the largest one the Glow page offers.
    static constexpr float kDefaultGlowRadius = 6.0f;
    static constexpr float kMaxGlowRadius = 99.99f;
    // A glow radius read from outside the program (a document, the settings file, an XML value):
    // one that is not a number counts as the default, any other is held to 0..kMaxGlowRadius.
    // A value that had to change is logged as a warning naming it and where it came from.
    static float heldGlowRadius(float read, const char* source);

    // The record's 1024-byte file image.
    void toBytes(unsigned char out[kSize]) const;
    // Takes every field from a file image. The three pointer fields are left as they are: the
    // buffers they own are rebuilt by the reader, never taken from a file.
    void fromBytes(const unsigned char in[kSize]);
};

static_assert(sizeof(DocData) == DocData::kSize);
static_assert(offsetof(DocData, cropX0) == 0);
static_assert(offsetof(DocData, cropX1) == 4);
static_assert(offsetof(DocData, cropY0) == 8);
static_assert(offsetof(DocData, cropY1) == 12);
static_assert(offsetof(DocData, gridColor) == 16);
static_assert(offsetof(DocData, reserved) == 20);
static_assert(offsetof(DocData, glowAmount) == 24);
static_assert(offsetof(DocData, glowRadius) == 28);
static_assert(offsetof(DocData, glowInvert) == 32);
static_assert(offsetof(DocData, canvasColor) == 36);
static_assert(offsetof(DocData, canvasType) == 40);
static_assert(offsetof(DocData, glowDisabled) == 41);
static_assert(offsetof(DocData, outlineWidth) == 44);
static_assert(offsetof(DocData, mGlowPatternBuffer) == 48);
static_assert(offsetof(DocData, mGlowPatternWidth) == 56);
static_assert(offsetof(DocData, mGlowPatternHeight) == 60);
static_assert(offsetof(DocData, hasCustomGlow) == 64);
static_assert(offsetof(DocData, gridDisabled) == 65);
static_assert(offsetof(DocData, exportBorders) == 66);
static_assert(offsetof(DocData, mCanvasImageBuffer) == 72);
static_assert(offsetof(DocData, mCanvasImageWidth) == 80);
static_assert(offsetof(DocData, mCanvasImageHeight) == 84);
static_assert(offsetof(DocData, HideGrid) == 88);
static_assert(offsetof(DocData, ZonelTransparency) == 89);
static_assert(offsetof(DocData, mCanvasImageBufferCompressed) == 96);
static_assert(offsetof(DocData, CIBufferCompressedSize) == 104);
static_assert(offsetof(DocData, Zonturing) == 108);
static_assert(offsetof(DocData, zoom) == 112);
static_assert(offsetof(DocData, panX) == 116);
static_assert(offsetof(DocData, panY) == 120);
static_assert(offsetof(DocData, halftone) == 124);
static_assert(offsetof(DocData, wrapped) == 125);
static_assert(offsetof(DocData, tail) == DocData::kTailOffset);
