// Pictures that Qt's readers get wrong, read through both entries of the program (a file through
// Util::loadImage, a document's image bytes through Util::uncompressImage): 16-bit PNGs with a
// tRNS colour (and those without, read as Qt reads them), 32-bit BMPs whose bit fields are not 8
// bits wide, OS/2 BMPs with a short palette or a 16-byte header, RLE BMPs that skip pixels and
// BMPs cut short; and a file cut short by another program while it loads. Every fixture is made
// here, byte by byte.

#include "foundation/FallbackDecoder.h"
#include "foundation/ImageData.h"
#include "foundation/UtilImages.h"
#include "support/Application.h"
#include "support/ImageFixtures.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using ImageFixtures::be32;
using ImageFixtures::Bytes;
using ImageFixtures::le16;
using ImageFixtures::le32;

namespace {

const bool gIsolated = [] {
    setenv("ZONELS_AUTO_ANSWER", "no", 1);
    return zt::isolateProcessFolders();
}();

QCoreApplication* application() { return &zt::offscreenApplication("images_careful_test"); }

struct Rgba {
    uint8_t r, g, b, a;
};
constexpr Rgba kUnset{0, 0, 0, 0};  // a pixel the file never sets

// A BMP with a 40-byte (or larger, zero-filled) information header, then the masks, palette
// (4 bytes an entry) and pixel bytes as given.
Bytes bmp(int width, int height, int bits, uint32_t compression, const std::vector<uint32_t>& masks,
          const std::vector<Rgba>& palette, const Bytes& pixels, uint32_t headerSize = 40) {
    Bytes out{'B', 'M'};
    const uint32_t masksInHeader = headerSize > 40 ? 0 : uint32_t(masks.size()) * 4;
    const uint32_t offset = 14 + headerSize + masksInHeader + uint32_t(palette.size()) * 4;
    le32(out, offset + uint32_t(pixels.size()));
    le32(out, 0);
    le32(out, offset);
    le32(out, headerSize);
    le32(out, uint32_t(width));
    le32(out, uint32_t(height));
    le16(out, 1);
    le16(out, uint32_t(bits));
    le32(out, compression);
    le32(out, uint32_t(pixels.size()));
    le32(out, 2835);
    le32(out, 2835);
    le32(out, uint32_t(palette.size()));
    le32(out, 0);
    for (uint32_t m : masks) le32(out, m);
    out.resize(14 + headerSize + masksInHeader, 0);
    for (const Rgba& c : palette) le32(out, (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A PNG of 16-bit samples (grey: colour type 0, RGB: 2) with a tRNS chunk (none when `trns` is
// empty).
Bytes png16(int width, int height, bool rgb, const std::vector<uint16_t>& samples, const std::vector<uint16_t>& trns) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        be32(out, uint32_t(data.size()));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
    };
    Bytes ihdr;
    be32(ihdr, uint32_t(width));
    be32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {16, uint8_t(rgb ? 2 : 0), 0, 0, 0});
    chunk("IHDR", ihdr);
    Bytes t;
    for (uint16_t v : trns) t.insert(t.end(), {uint8_t(v >> 8), uint8_t(v)});
    if (!trns.empty()) chunk("tRNS", t);
    const size_t channels = rgb ? 3 : 1;
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (size_t i = 0; i < size_t(width) * channels; ++i) {
            const uint16_t v = samples[size_t(y) * width * channels + i];
            raw.insert(raw.end(), {uint8_t(v >> 8), uint8_t(v)});
        }
    }
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

// The picture as the careful reader sees it, rows top to bottom.
struct Expected {
    int width;
    int height;
    std::vector<Rgba> pixels;
};

std::string describe(const unsigned char* p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

void expectPicture(const unsigned char* rgba, int width, int height, const Expected& e, const char* entry) {
    ASSERT_NE(rgba, nullptr) << entry;
    ASSERT_EQ(width, e.width) << entry;
    ASSERT_EQ(height, e.height) << entry;
    for (int i = 0; i < width * height; ++i) {
        const unsigned char* p = rgba + size_t(i) * 4;
        const Rgba& x = e.pixels[size_t(i)];
        EXPECT_TRUE(p[0] == x.r && p[1] == x.g && p[2] == x.b && p[3] == x.a)
            << entry << ": pixel " << i % width << ", " << i / width << " is " << describe(p) << ", expected ("
            << int(x.r) << ", " << int(x.g) << ", " << int(x.b) << ", " << int(x.a) << ")";
    }
}

// Both entries, twice each: the same exact picture every time. `fallbackFirst` false says Qt's
// reader takes the file first.
void expectBothEntries(const Bytes& bytes, const Expected& expected, bool fallbackFirst = true) {
    application();
    EXPECT_EQ(FallbackDecoder::preferredOverQt(bytes.data(), bytes.size()), fallbackFirst);
    zt::TempDir dir;
    const std::string path = dir.file("picture.img");
    ASSERT_TRUE(ImageFixtures::writeFile(path, bytes));
    for (int round = 0; round < 2; ++round) {
        // The second load keeps the file's bytes too: those read once for the decoder.
        const bool keep = round == 1;
        ImageData image = Util::loadImage(path, keep);
        EXPECT_TRUE(image.loaded);
        expectPicture(image.bufferRaw, image.width, image.height, expected, "loadImage");
        if (keep) {
            EXPECT_EQ(std::string(image.fileBuffer ? image.fileBuffer : "", image.fileLength),
                      std::string(bytes.begin(), bytes.end()));
        }
        image.destroy();

        Bytes copy = bytes;
        int width = -1, height = -1;
        std::unique_ptr<unsigned char[]> pixels(Util::uncompressImage(copy.data(), width, height, unsigned(copy.size())));
        expectPicture(pixels.get(), width, height, expected, "uncompressImage");
    }
}

// round(v * 255 / max): a narrower channel stretched to 0..255, a wider one reduced.
uint8_t scaled(uint32_t v, uint32_t max) { return uint8_t(std::lround(double(v) * 255.0 / double(max))); }

// ------------------------------------------------------------------------------ 16-bit PNG tRNS

TEST(CarefulReading, SixteenBitPngsWithATrnsColourAreTransparentExactlyThere) {
    // The tRNS colour, a colour that differs from it only in the low byte of one sample, and
    // plain colours (v * 257 reads as v).
    const uint16_t key[3] = {0x1212, 0x3434, 0x5656};
    const std::vector<uint16_t> rgb = {
        key[0], key[1], key[2],   0x1212, 0x3434, 0x5657,   121 * 257, 121 * 257, 121 * 257,
        0, 0, 0,                  65535, 65535, 65535,      key[0], key[1], key[2],
    };
    const Expected rgbExpected{3, 2, {{0x12, 0x34, 0x56, 0}, {0x12, 0x34, 0x56, 255}, {121, 121, 121, 255},
                                      {0, 0, 0, 255}, {255, 255, 255, 255}, {0x12, 0x34, 0x56, 0}}};
    {
        SCOPED_TRACE("RGB");
        expectBothEntries(png16(3, 2, true, rgb, {key[0], key[1], key[2]}), rgbExpected);
    }
    const std::vector<uint16_t> grey = {0x8080, 0x8081, 200 * 257, 0x8080};
    const Expected greyExpected{2, 2, {{128, 128, 128, 0}, {128, 128, 128, 255}, {200, 200, 200, 255},
                                       {128, 128, 128, 0}}};
    SCOPED_TRACE("grey");
    expectBothEntries(png16(2, 2, false, grey, {0x8080}), greyExpected);
}

// Every 16-bit grey or RGB PNG goes to our own decoder, not only those with a tRNS colour. Without
// one, its picture is exactly Qt's reading of the same bytes: every 16-bit value rounds to the
// nearest 8-bit one.
TEST(CarefulReading, SixteenBitPngsWithoutTrnsReadAsQtReadsThem) {
    application();
    const int width = 256, height = 256;
    std::vector<uint16_t> grey(size_t(width) * height), rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = uint16_t(i);  // every value once
        rgb[i * 3] = uint16_t(i);
        rgb[i * 3 + 1] = uint16_t(65535 - i);
        rgb[i * 3 + 2] = uint16_t(i * 40503u);  // an odd step: every value, scrambled
    }
    for (const bool isRgb : {false, true}) {
        SCOPED_TRACE(isRgb ? "RGB" : "grey");
        const Bytes bytes = png16(width, height, isRgb, isRgb ? rgb : grey, {});
        EXPECT_TRUE(FallbackDecoder::preferredOverQt(bytes.data(), bytes.size()));
        const QImage qt = QImage::fromData(bytes.data(), int(bytes.size()), "PNG").convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(qt.size(), QSize(width, height));
        Expected expected{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uchar* p = qt.constScanLine(y) + x * 4;
                expected.pixels.push_back(Rgba{p[0], p[1], p[2], p[3]});
            }
        // The reference itself: round(v / 257), opaque.
        const size_t probe = 40000;
        const uint16_t v = isRgb ? rgb[probe * 3 + 2] : grey[probe];
        EXPECT_EQ(expected.pixels[probe].b, uint8_t(std::lround(v / 257.0)));
        EXPECT_EQ(expected.pixels[probe].a, 255);
        expectBothEntries(bytes, expected);
    }
}

// ------------------------------------------------------------------------- 32-bit bit fields

TEST(CarefulReading, BitFieldsOfEveryWidthUseTheFullRange) {
    struct Field {
        uint32_t mask;
        int shift;
        int width;
    };
    struct Layout {
        const char* name;
        Field r, g, b, a;  // a.mask 0: no alpha
    };
    const std::vector<Layout> layouts = {
        {"10-10-10-2", {0x3FF00000, 20, 10}, {0x000FFC00, 10, 10}, {0x000003FF, 0, 10}, {0xC0000000, 30, 2}},
        {"7-18-7", {0xFE000000, 25, 7}, {0x01FFFF80, 7, 18}, {0x0000007F, 0, 7}, {0, 0, 0}},
        {"11-11-10", {0xFFE00000, 21, 11}, {0x001FFC00, 10, 11}, {0x000003FF, 0, 10}, {0, 0, 0}},
        {"8-12-8-4", {0x0FF00000, 20, 8}, {0x000FFF00, 8, 12}, {0x000000FF, 0, 8}, {0xF0000000, 28, 4}},
        {"6-17-5-4", {0x0FC00000, 22, 6}, {0x003FFFE0, 5, 17}, {0x0000001F, 0, 5}, {0xF0000000, 28, 4}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        // Per pixel a fraction of each channel's range: none, all, and values in between.
        const double fractions[4][4] = {{1, 0, 0, 1}, {0, 1, 0.5, 0}, {0.3, 0.7, 1, 0.6}, {0, 0, 0, 1}};
        Bytes pixels;
        Expected expected{4, 1, {}};
        for (const auto& f : fractions) {
            uint32_t value = 0;
            Rgba e{};
            const Field* fields[4] = {&l.r, &l.g, &l.b, &l.a};
            uint8_t* out[4] = {&e.r, &e.g, &e.b, &e.a};
            for (int c = 0; c < 4; ++c) {
                if (!fields[c]->mask) {
                    *out[c] = 255;
                    continue;
                }
                const uint32_t max = (1u << fields[c]->width) - 1;
                const uint32_t v = uint32_t(std::lround(f[c] * max));
                value |= v << fields[c]->shift;
                *out[c] = scaled(v, max);
            }
            le32(pixels, value);
            expected.pixels.push_back(e);
        }
        // A V5 header holds all four masks.
        std::vector<uint32_t> masks = {l.r.mask, l.g.mask, l.b.mask, l.a.mask};
        Bytes file = bmp(4, 1, 32, 3, {}, {}, pixels, 124);
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) file[54 + size_t(i) * 4 + size_t(k)] = uint8_t(masks[size_t(i)] >> (8 * k));
        expectBothEntries(file, expected);
    }
}

// ----------------------------------------------------------------------- OS/2 short palette

// An OS/2 BMP with a palette of `palette.size()` entries, pixel rows as given (bottom up). A 1.x
// file has a 12-byte header (16-bit width and height) and 3-byte palette entries; a 2.x file
// whose header stops after the bit count has 16 bytes (32-bit width and height) and 4-byte
// entries (B, G, R, 0).
enum class Os2 { v1, v2Short };
Bytes os2Bmp(int width, int height, int bits, const std::vector<Rgba>& palette, const Bytes& pixels,
             Os2 version = Os2::v1) {
    const bool v2 = version == Os2::v2Short;
    const uint32_t entry = v2 ? 4 : 3;
    Bytes out{'B', 'M'};
    const uint32_t offset = 14 + (v2 ? 16 : 12) + uint32_t(palette.size()) * entry;
    le32(out, offset + uint32_t(pixels.size()));
    le32(out, 0);
    le32(out, offset);
    le32(out, v2 ? 16 : 12);
    for (int side : {width, height}) {
        if (v2)
            le32(out, uint32_t(side));
        else
            le16(out, uint32_t(side));
    }
    le16(out, 1);
    le16(out, uint32_t(bits));
    for (const Rgba& c : palette) {
        out.insert(out.end(), {c.b, c.g, c.r});
        if (v2) out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

TEST(CarefulReading, OS2PalettesShorterThanTheBitCountKeepTheirColours) {
    const std::vector<Rgba> three = {{200, 10, 20, 255}, {30, 220, 40, 255}, {50, 60, 230, 255}};
    const Rgba black{0, 0, 0, 255};  // an index past the palette
    {
        SCOPED_TRACE("8 bits, 3 colours");
        // Rows of 4 bytes, bottom up.
        const Bytes rows = {2, 1, 0, 7, 0, 0, 2, 1};
        expectBothEntries(os2Bmp(4, 2, 8, three, rows),
                          Expected{4, 2, {three[0], three[0], three[2], three[1], three[2], three[1], three[0], black}});
    }
    {
        SCOPED_TRACE("4 bits, 3 colours");
        const Bytes rows = {0x01, 0x2F, 0, 0};  // one row: 0, 1, 2, 15
        expectBothEntries(os2Bmp(4, 1, 4, three, rows), Expected{4, 1, {three[0], three[1], three[2], black}});
    }
    // A whole palette is read as well by Qt's reader.
    const Bytes whole = os2Bmp(1, 1, 1, {three[0], three[1]}, {0, 0, 0, 0});
    EXPECT_FALSE(FallbackDecoder::preferredOverQt(whole.data(), whole.size()));
}

TEST(CarefulReading, OS2BmpsWithA16ByteHeaderRead) {
    // 4 x 2, 8 bits, a whole palette: four colours, then greys (i, i, i). ImageMagick reads these
    // bytes as the picture below (rows top to bottom); its reader takes the word after the 16
    // header bytes as the compression, so the first entry is black to keep it 0.
    std::vector<Rgba> palette = {{0, 0, 0, 255}, {200, 10, 20, 255}, {30, 220, 40, 255}, {50, 60, 230, 255}};
    for (int i = 4; i < 256; ++i) palette.push_back(Rgba{uint8_t(i), uint8_t(i), uint8_t(i), 255});
    const Bytes rows = {2, 1, 0, 3, 3, 0, 1, 2};  // bottom row first
    const Bytes file = os2Bmp(4, 2, 8, palette, rows, Os2::v2Short);
    const Expected expected{4, 2, {{50, 60, 230, 255}, {0, 0, 0, 255}, {200, 10, 20, 255}, {30, 220, 40, 255},
                                   {30, 220, 40, 255}, {200, 10, 20, 255}, {0, 0, 0, 255}, {50, 60, 230, 255}}};
    expectBothEntries(file, expected, false);

    // A palette of only the colours used, ending where the pixels begin.
    const Bytes shortPalette = os2Bmp(4, 2, 8, {palette.begin(), palette.begin() + 4}, rows, Os2::v2Short);
    int w = 0, h = 0;
    std::unique_ptr<unsigned char[]> decoded(FallbackDecoder::decode(shortPalette.data(), shortPalette.size(), w, h));
    expectPicture(decoded.get(), w, h, expected, "short palette");
}

// ------------------------------------------------------------------------------ RLE skipping

TEST(CarefulReading, PixelsThatRleSkipsAreTransparent) {
    const std::vector<Rgba> palette = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}};
    const Rgba R = palette[0], G = palette[1], B = palette[2], K = palette[3], _ = kUnset;
    {
        SCOPED_TRACE("RLE8");
        // 6 x 4, bottom row first:
        //   row 0: a run of 2 red, end of line (4 pixels skipped);
        //   row 1: a literal of 3 (green, blue, dark; padded), a run of 3 blue, end of line;
        //   row 2: a delta 2 right and 1 up (row 2 and the start of row 3 skipped), a run of 1
        //   green at row 3, column 2, and the end of the picture.
        const Bytes codes = {2, 0, 0, 0, 0, 3, 1, 2, 3, 0, 3, 2, 0, 0, 0, 2, 2, 1, 1, 1, 0, 1};
        expectBothEntries(bmp(6, 4, 8, 1, {}, palette, codes),
                          Expected{6, 4, {_, _, G, _, _, _,  // row 3 (top)
                                          _, _, _, _, _, _,  // row 2
                                          G, B, K, B, B, B,  // row 1
                                          R, R, _, _, _, _}});
    }
    {
        SCOPED_TRACE("RLE4");
        // 5 x 2: a run of 3 alternating blue and green, end of line; a literal of 5 (3 bytes padded
        // to 4); no end-of-picture code: the data just ends.
        const Bytes codes = {3, 0x21, 0, 0, 0, 5, 0x30, 0x12, 0x30, 0};
        expectBothEntries(bmp(5, 2, 4, 2, {}, palette, codes),
                          Expected{5, 2, {K, R, G, B, K,  //
                                          B, G, B, _, _}});
    }
    SCOPED_TRACE("RLE8 running past the right edge and ending early");
    const Bytes codes = {9, 1, 0, 0, 1};  // a run wider than the row; the last code cut short
    expectBothEntries(bmp(3, 2, 8, 1, {}, palette, codes), Expected{3, 2, {_, _, _, G, G, G}});
}

// ----------------------------------------------------------------------------- Cut short

// Run-length codes are whole when they reach the end of the picture, or end after its last row
// without that code; they are cut when they stop before the last row or inside a code.
TEST(CarefulReading, RleBmpsAreWholeOnlyUpToTheirLastRow) {
    const std::vector<Rgba> palette = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}};
    const Bytes skipping = {2, 0, 0, 0, 0, 3, 1, 2, 3, 0, 3, 2, 0, 0, 0, 2, 2, 1, 1, 1, 0, 1};
    struct Case {
        const char* name;
        Bytes file;
        bool whole;
    };
    const Case cases[] = {
        {"RLE8 skipping pixels, with the end code", bmp(6, 4, 8, 1, {}, palette, skipping), true},
        {"RLE4 ending after its last row", bmp(5, 2, 4, 2, {}, palette, {3, 0x21, 0, 0, 0, 5, 0x30, 0x12, 0x30, 0}),
         true},
        {"RLE8 stopping after its first row", bmp(6, 4, 8, 1, {}, palette, Bytes(skipping.begin(), skipping.begin() + 4)),
         false},
        {"RLE8 stopping inside a literal", bmp(6, 4, 8, 1, {}, palette, Bytes(skipping.begin(), skipping.begin() + 8)),
         false},
        {"RLE8 stopping inside a delta", bmp(6, 4, 8, 1, {}, palette, Bytes(skipping.begin(), skipping.begin() + 15)),
         false},
        {"RLE8 with one byte of its last code", bmp(3, 2, 8, 1, {}, palette, {9, 1, 0, 0, 1}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FallbackDecoder::isWhole(c.file.data(), c.file.size()), c.whole) << c.name;
        int width = 0, height = 0;
        std::unique_ptr<unsigned char[]> read(FallbackDecoder::decode(c.file.data(), c.file.size(), width, height));
        EXPECT_TRUE(read) << c.name << ": decode() reads it";
    }
}

TEST(CarefulReading, BmpsCutShortLeaveTheMissingPixelsTransparent) {
    {
        SCOPED_TRACE("24 bits, cut in the second stored row");
        // 3 x 3, rows of 9 bytes padded to 12, bottom up; the second row keeps one whole pixel
        // and two bytes of the next.
        Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14};
        expectBothEntries(bmp(3, 3, 24, 0, {}, {}, rows),
                          Expected{3, 3, {kUnset, kUnset, kUnset,
                                          {12, 11, 10, 255}, kUnset, kUnset,
                                          {3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}}});
    }
    SCOPED_TRACE("8 bits, no pixel data at all");
    const std::vector<Rgba> palette = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    expectBothEntries(bmp(2, 2, 8, 0, {}, palette, {}), Expected{2, 2, {kUnset, kUnset, kUnset, kUnset}});
}

}  // namespace

// ------------------------------------------------------------------ A file cut short while loading

namespace live {

// Watches the process while a load runs: as soon as the file is open, another "program" cuts it
// to nothing, as one rewriting the picture would. It also notes whether the file was ever mapped.
// A load that maps the file dies of SIGBUS at the next page it touches; one that reads it gets a
// picture or fails cleanly.
class Truncator {
public:
    explicit Truncator(std::string path) : mPath(std::move(path)), mThread([this] { run(); }) {}
    ~Truncator() { stop(); }
    void stop() {
        mStop = true;
        if (mThread.joinable()) mThread.join();
    }
    bool mapped() const { return mMapped; }
    bool truncated() const { return mTruncated; }

private:
    bool isOpen() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(entry.path(), linkError).string() == mPath) return true;
        }
        return false;
    }
    bool isMapped() const {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.size() >= mPath.size() && line.compare(line.size() - mPath.size(), mPath.size(), mPath) == 0)
                return true;
        return false;
    }
    void run() {
        while (!mStop) {
            if (isMapped()) mMapped = true;
            if (!mTruncated && isOpen()) {
                if (isMapped()) mMapped = true;
                mTruncated = ::truncate(mPath.c_str(), 0) == 0;
            }
        }
    }

    std::string mPath;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mMapped{false};
    std::atomic<bool> mTruncated{false};
    std::thread mThread;
};

}  // namespace live

TEST(CarefulReading, APictureCutShortWhileItLoadsFailsOrLoadsButNeverEndsTheProgram) {
    application();
    zt::TempDir dir;
    // Large enough that decoding takes a while: 16-bit BMPs go to our own decoder first, and
    // Photoshop files to their reader.
    ImageFixtures::Picture levels{2048, 1024, {}};
    levels.rgba.resize(size_t(levels.width) * levels.height * 4);
    for (size_t i = 0; i < levels.rgba.size(); ++i) levels.rgba[i] = uint8_t(i % 4 == 3 ? 1 : (i / 4) % 32);
    ImageFixtures::Picture colours = ImageFixtures::makePattern(1024, 1024, false);
    struct Case {
        const char* name;
        Bytes bytes;
        bool fallbackOnly;
    };
    const Case cases[] = {
        {"texture.bmp", ImageFixtures::writeBmp16(levels, ImageFixtures::Bmp16Kind::Rgb555), false},
        {"fallback.bmp", ImageFixtures::writeBmp16(levels, ImageFixtures::Bmp16Kind::Rgb555), true},
        {"glow.psd", ImageFixtures::writePsd(colours, {.rle = false}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(ImageFixtures::writeFile(path, c.bytes));
        live::Truncator truncator(path);
        ImageData image = c.fallbackOnly ? Util::loadImageWithCorona(path) : Util::loadImage(path, true);
        truncator.stop();
        EXPECT_FALSE(truncator.mapped());
        if (image.loaded) EXPECT_GT(image.width, 0);
        image.destroy();
    }
}
