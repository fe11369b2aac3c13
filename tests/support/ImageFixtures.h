#pragma once
// Writers of small picture files for the image tests, seeds and benchmarks: TGA, PCX, PSD/PSB,
// GIF (through giflib), BMP, JPEG (through libjpeg) and whatever Qt writes. Each writer takes an
// RGBA picture and says which of its pixels the file can hold exactly.

#include <cstdint>
#include <string>
#include <vector>

namespace ImageFixtures {

using Bytes = std::vector<uint8_t>;

// Appends an unsigned value of 16 or 32 bits, big- or little-endian.
void be16(Bytes& out, uint32_t v);
void be32(Bytes& out, uint32_t v);
void le16(Bytes& out, uint32_t v);
void le32(Bytes& out, uint32_t v);

// RGBA rows, top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* pixel(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
    uint8_t* pixel(int x, int y) { return rgba.data() + (size_t(y) * width + x) * 4; }
};

// Flat blocks beside gradients (so that RLE writers make both runs and literals); alpha varies
// when asked for, else 255.
Picture makePattern(int width, int height, bool withAlpha);
// Smooth gradients, for lossy formats.
Picture makeSmoothPattern(int width, int height);
// A photograph's worth of detail: smooth waves of colour under grain from a generator seeded with
// `seed` (the same picture for the same arguments), opaque. Encoders find little to squeeze.
Picture makeNoisyPhoto(int width, int height, uint32_t seed = 1);
// A picture of `colors` (2..256) distinct opaque colours whose channels are 0 or 255 where
// possible; with `transparent` some pixels are (0, 0, 0, 0).
Picture makePalettePattern(int width, int height, int colors, bool transparent);
// The picture with R = G = B = its red channel and A = 255 (what a grey file holds).
Picture greyOf(const Picture& picture, bool keepAlpha = false);
// The picture with A = 255.
Picture opaqueOf(const Picture& picture);

// Photoshop. Grey takes the red channel; CMYK stores C, M, Y as the inverted ink of R, G, B and no
// black, so it decodes to the same picture. 16-bit samples are v * 257. Indexed stores the
// picture's colours (at most 256, alpha from the alpha channel) in a 768-byte colour table;
// Bitmap is 1 bit deep whatever `depth` says: black (1) where the red channel is below 128.
enum class PsdMode : uint16_t { Bitmap = 0, Grey = 1, Indexed = 2, Rgb = 3, Cmyk = 4 };
struct PsdOptions {
    int version = 1;        // 1 PSD, 2 PSB
    int depth = 8;          // 8 or 16
    PsdMode mode = PsdMode::Rgb;
    bool rle = true;
    bool alpha = false;     // one more channel from the picture's alpha
    int spotChannels = 0;   // further channels after it (filled with 0x5A), which readers skip
    int cmykBlack = 255;    // CMYK: the stored black channel (255 = no ink, 0 = full black)
};
Bytes writePsd(const Picture& picture, const PsdOptions& options = {});

// TGA (no footer). Types 1 (colour-mapped, 24-bit map), 2 (true colour), 3 (grey); bits 16
// (A1R5G5B5), 24 or 32 for type 2, 8 for types 1 and 3.
struct TgaOptions {
    int type = 2;
    int bits = 32;
    bool rle = false;
    bool topDown = false;
    bool rightToLeft = false;
};
Bytes writeTga(const Picture& picture, const TgaOptions& options = {});

// PCX, RLE encoded unless `rle` is false.
enum class PcxKind { Palette256, Rgb24, Rgba32, Planar16, Mono };
Bytes writePcx(const Picture& picture, PcxKind kind, bool rle = true);

// GIF89a through giflib: one frame from the picture's colours (at most 256; alpha 0 pixels become
// the transparent index), optionally interlaced and placed on a larger logical screen.
struct GifOptions {
    bool interlaced = false;
    int screenWidth = 0;    // 0: the picture's size
    int screenHeight = 0;
    int left = 0;
    int top = 0;
};
Bytes writeGif(const Picture& picture, const GifOptions& options = {});

// Uncompressed BMP: 8 bits with a palette (at most 256 colours), 24 bits, or 32 bits with bit
// fields and alpha (V4 header).
Bytes writeBmp(const Picture& picture, int bits, bool topDown = false);

// 16-bit BMP from a picture whose channels are already at the kind's levels: each byte is taken
// as the level itself (0..31, green 0..63 for Rgb565; alpha 0 or 1 for Argb1555).
// Rgb555: BI_RGB with a 40-byte header. Rgb565: BI_BITFIELDS with a 40-byte header and three
// masks. Argb1555: BI_BITFIELDS with a V5 header and an alpha mask, as ImageMagick writes it.
enum class Bmp16Kind { Rgb555, Rgb565, Argb1555 };
Bytes writeBmp16(const Picture& levels, Bmp16Kind kind);

// JPEG through libjpeg (alpha dropped).
struct JpegOptions {
    int quality = 95;
    bool arithmetic = false;
    bool progressive = false;
    bool grey = false;
};
Bytes writeJpeg(const Picture& picture, const JpegOptions& options = {});

// Whatever Qt writes for `format` ("png", "bmp", "jpg"), from the picture converted to
// qtFormat (a QImage::Format value: e.g. Indexed8 gives a paletted PNG).
Bytes writeWithQt(const Picture& picture, const char* format, int qtFormat);

bool writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

// Largest difference of any channel, and mean absolute difference, between a buffer and a picture
// of the same size.
int maxDifference(const unsigned char* rgba, const Picture& expected);
double meanDifference(const unsigned char* rgba, const Picture& expected);

// The pixels of a PNG file as 8-bit RGBA rows, top row first; empty when it cannot be read.
std::vector<unsigned char> decodePng(const std::string& path, int& width, int& height);

}  // namespace ImageFixtures
