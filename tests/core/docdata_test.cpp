/*
 * Pins the 1024-byte image of the settings record from both directions: the bytes toBytes writes
 * and the fields fromBytes takes back. Small helpers turn a record into bytes and pick ranges out
 * of them, so the expectations speak of fixed offsets. Three eight-byte slots, at 48, 72 and 96,
 * belong to buffer pointers: they are written as zero and passed over on reading. One test joins
 * both directions by reading an image and writing it again.
 */
#include "core/DocData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes imageOf(const DocData& d) {
    // The 0xEE filling exposes a byte that toBytes leaves unwritten, since it matches neither zero
    // nor an expected value.
    Bytes out(DocData::kSize, 0xEE);
    d.toBytes(out.data());
    return out;
}

float floatAt(const Bytes& b, std::size_t offset) {
    // Copying the four bytes avoids an unaligned read through a pointer of another type.
    float f;
    std::memcpy(&f, b.data() + offset, 4);
    return f;
}

// The range is half-open: 48 to 56 covers exactly one eight-byte pointer slot.
bool zeroRange(const Bytes& b, std::size_t from, std::size_t to) {
    return std::all_of(b.begin() + long(from), b.begin() + long(to), [](unsigned char c) { return c == 0; });
}

TEST(DocDataTest, ConstructedDefaultsImage) {
    const Bytes b = imageOf(DocData());
    const unsigned char canvas48[] = {48, 0, 0, 0};
    // Offsets 4 and 12 hold cropX1 and cropY1, the ends of the canvas.
    EXPECT_EQ(0, std::memcmp(b.data() + 4, canvas48, 4));
    EXPECT_EQ(0, std::memcmp(b.data() + 12, canvas48, 4));
    const unsigned char grid[] = {43, 43, 43, 255};
    EXPECT_EQ(0, std::memcmp(b.data() + 16, grid, 4));
    const unsigned char black[] = {0, 0, 0, 255};
    EXPECT_EQ(0, std::memcmp(b.data() + 36, black, 4));
    EXPECT_FLOAT_EQ(floatAt(b, 24), 0.1f);
    EXPECT_FLOAT_EQ(floatAt(b, 28), 6.0f);
    EXPECT_FLOAT_EQ(floatAt(b, 44), 0.05f);
    EXPECT_TRUE(zeroRange(b, 126, 1024));
    EXPECT_TRUE(zeroRange(b, 0, 4));
    EXPECT_TRUE(zeroRange(b, 20, 24));
}

TEST(DocDataTest, PointerSlotsAndPaddingAreWrittenAsZero) {
    unsigned char glow[4];
    unsigned char image[4];
    unsigned char png[4];
    DocData d;
    d.mGlowPatternBuffer = glow;
    d.mCanvasImageBuffer = image;
    d.mCanvasImageBufferCompressed = png;
    // One byte in each padding run is set too; zeros in the record would let a plain memory copy
    // pass.
    d.reserved = 0x12345678;
    d.padding33[1] = 9;
    d.padding67[4] = 9;
    d.padding90[0] = 9;
    d.padding109[2] = 9;
    d.glowInvert = true;
    d.mGlowPatternWidth = 256;
    d.CIBufferCompressedSize = 77;

    const Bytes b = imageOf(d);
    EXPECT_TRUE(zeroRange(b, 48, 56));
    EXPECT_TRUE(zeroRange(b, 72, 80));
    EXPECT_TRUE(zeroRange(b, 96, 104));
    EXPECT_TRUE(zeroRange(b, 20, 24));
    EXPECT_TRUE(zeroRange(b, 33, 36));
    EXPECT_TRUE(zeroRange(b, 42, 44));
    EXPECT_TRUE(zeroRange(b, 67, 72));
    EXPECT_TRUE(zeroRange(b, 90, 96));
    EXPECT_TRUE(zeroRange(b, 109, 112));
    EXPECT_EQ(b[32], 1);
    EXPECT_EQ(b[56], 0);
    EXPECT_EQ(b[57], 1);  // 256, little-endian
    EXPECT_EQ(b[104], 77);
}

TEST(DocDataTest, ReadingTakesEveryFieldButNoPointer) {
    Bytes in(DocData::kSize, 0);
    const std::int32_t crop[4] = {2, 40, 3, 50};
    std::memcpy(in.data(), crop, sizeof crop);
    // Each pair is an offset and a value. The offset is a float as well, which is exact for such
    // small whole numbers.
    const float floats[][2] = {{24, 0.5f}, {28, 3.0f}, {44, 0.25f}, {112, 12.0f}, {116, -4.5f}, {120, 8.25f}};
    for (const auto& f : floats) std::memcpy(in.data() + std::size_t(f[0]), &f[1], 4);
    // Every byte of the pointer slots is set: none of it may become a pointer.
    std::fill(in.begin() + 48, in.begin() + 56, 0xAB);
    std::fill(in.begin() + 72, in.begin() + 80, 0xAB);
    std::fill(in.begin() + 96, in.begin() + 104, 0xAB);
    in[40] = 3;
    in[89] = 200;
    // Bool bytes other than 0 and 1 read as true.
    const std::size_t bools[] = {32, 41, 64, 65, 66, 88, 108, 124, 125};
    for (std::size_t offset : bools) in[offset] = 0x02;
    // The reserved tail is carried as read.
    for (std::size_t i = DocData::kTailOffset; i < DocData::kSize; ++i) in[i] = static_cast<unsigned char>(i * 7);

    // This buffer only lends its address: reading must leave a pointer that is already set as it
    // was.
    unsigned char keep[4];
    DocData d;
    d.mGlowPatternBuffer = keep;
    d.fromBytes(in.data());

    EXPECT_EQ(d.cropX0, 2);
    EXPECT_EQ(d.cropX1, 40);
    EXPECT_EQ(d.cropY0, 3);
    EXPECT_EQ(d.cropY1, 50);
    EXPECT_FLOAT_EQ(d.glowAmount, 0.5f);
    EXPECT_FLOAT_EQ(d.glowRadius, 3.0f);
    EXPECT_FLOAT_EQ(d.outlineWidth, 0.25f);
    EXPECT_FLOAT_EQ(d.zoom, 12.0f);
    EXPECT_FLOAT_EQ(d.panX, -4.5f);
    EXPECT_FLOAT_EQ(d.panY, 8.25f);
    EXPECT_EQ(d.canvasType, 3);
    EXPECT_EQ(d.ZonelTransparency, 200);
    EXPECT_EQ(d.mGlowPatternBuffer, keep);
    EXPECT_EQ(d.mCanvasImageBuffer, nullptr);
    EXPECT_EQ(d.mCanvasImageBufferCompressed, nullptr);
    for (bool flag : {d.glowInvert, d.glowDisabled, d.hasCustomGlow, d.gridDisabled, d.exportBorders, d.HideGrid,
                      d.Zonturing, d.halftone, d.wrapped})
        EXPECT_TRUE(flag);

    // Writing it again gives the same image with the booleans normalised and the pointers zero.
    d.mGlowPatternBuffer = nullptr;
    // Starting from the input means that the tail bytes, i * 7 cut to eight bits, must come back
    // unchanged too.
    Bytes expected = in;
    for (std::size_t offset : bools) expected[offset] = 1;
    std::fill(expected.begin() + 48, expected.begin() + 56, 0);
    std::fill(expected.begin() + 72, expected.begin() + 80, 0);
    std::fill(expected.begin() + 96, expected.begin() + 104, 0);
    EXPECT_EQ(imageOf(d), expected);
}

TEST(DocDataTest, ZeroByteReadsFalse) {
    Bytes in(DocData::kSize, 0);
    DocData d;
    // Both flags start as true, so false afterwards can only come from the zero bytes read.
    d.halftone = true;
    d.wrapped = true;
    d.fromBytes(in.data());
    EXPECT_FALSE(d.halftone);
    EXPECT_FALSE(d.wrapped);
}

}  // namespace
