// The Photoshop reader and the fallback decoder: reference pixels for every layout they read,
// and clean failure on truncated and hostile files.

#include "foundation/BusyWork.h"
#include "foundation/FallbackDecoder.h"
#include "foundation/ImageData.h"
#include "foundation/PsdReader.h"
#include "foundation/UtilImages.h"
#include "support/ImageFixtures.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ImageFixtures;

namespace {

// Logs, preferences and state go to a temporary home; alerts answer themselves.
const bool gIsolated = [] {
    // Runs while the globals are initialised, so before gtest starts the first test. The last
    // argument lets the value replace one inherited from the environment.
    setenv("ZONELS_AUTO_ANSWER", "no", 1);
    return zt::isolateProcessFolders();
}();

// The outcome of one decode. Null pixels mean failure, and error then holds the reason. The sizes
// start at -1, which no picture can have, so a test can see whether a failed decode wrote to them.
struct Decoded {
    std::unique_ptr<unsigned char[]> pixels;
    int width = -1;
    int height = -1;
    std::string error;
};

// Hands the members of d straight to the decoder, without tidying up after a failure, so that what
// decode() leaves in the sizes is exactly what the test sees. The returned array belongs to the
// caller and is freed by the unique_ptr.
Decoded fallback(const Bytes& bytes) {
    Decoded d;
    d.pixels.reset(FallbackDecoder::decode(bytes.data(), bytes.size(), d.width, d.height, &d.error));
    return d;
}

// Brings the Photoshop reader's QImage into the same packed RGBA form as fallback(), so that
// expectPixels() can compare either. On failure the pixels stay null and the sizes stay -1.
Decoded psd(const Bytes& bytes) {
    Decoded d;
    QImage image;
    if (PsdReader::decode(bytes.data(), bytes.size(), &image, &d.error)) {
        // The copy below counts on four bytes per pixel in R, G, B, A order; another format would
        // compare wrongly.
        EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
        d.width = image.width();
        d.height = image.height();
        // The cast comes first so that the whole product is worked out in size_t and not in int.
        d.pixels.reset(new unsigned char[size_t(d.width) * d.height * 4]);
        // Rows are fetched one by one, so the result is packed whatever stride the image uses.
        for (int y = 0; y < d.height; ++y)
            std::memcpy(d.pixels.get() + size_t(y) * d.width * 4, image.constScanLine(y), size_t(d.width) * 4);
    }
    return d;
}

// The largest difference may reach the tolerance, the mean only an eighth of it: 12 allows a mean
// of 1.5, and 0 demands identical pixels. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void expectPixels(const Decoded& d, const Picture& expected, int tolerance = 0) {
    ASSERT_TRUE(d.pixels) << d.error;
    // The sizes must match before the pixels are compared: the comparison gets a bare pointer and
    // takes its dimensions from the expected picture.
    ASSERT_EQ(d.width, expected.width);
    ASSERT_EQ(d.height, expected.height);
    EXPECT_LE(maxDifference(d.pixels.get(), expected), tolerance);
    EXPECT_LE(meanDifference(d.pixels.get(), expected), tolerance / 8.0);
}

Picture withoutAlpha(Picture p) { return opaqueOf(p); }

// ------------------------------------------------------------------------------ Photoshop reader

TEST(PsdReader, DecodesEveryLayoutToTheSourcePixels) {
    // 300 pixels wide: 16-bit rows need several PackBits packets.
    for (const auto& size : {std::pair{13, 7}, std::pair{300, 3}}) {
        // At 300 pixels a 16-bit row is 600 bytes; a PackBits packet covers at most 128, so such a
        // row takes at least five.
        const Picture source = makePattern(size.first, size.second, true);
        // The loops give 2 x 2 x 3 x 2 x 2 = 48 layouts for each of the two sizes.
        for (int version : {1, 2})
            for (int depth : {8, 16})
                for (PsdMode mode : {PsdMode::Grey, PsdMode::Rgb, PsdMode::Cmyk})
                    for (bool alpha : {false, true})
                        for (bool rle : {false, true}) {
                            // Built afresh for each combination, so no setting carries over from
                            // the one before.
                            PsdOptions options;
                            options.version = version;
                            options.depth = depth;
                            options.mode = mode;
                            options.alpha = alpha;
                            options.rle = rle;
                            // Files with alpha also get a spot channel. The expected picture does
                            // not change for it, so the reader has to pick the alpha out of the
                            // extra channels and let the other one go.
                            options.spotChannels = alpha ? 1 : 0;
                            // Failures inside expectPixels() are reported at the helper's own
                            // lines; the trace tells which combination was running.
                            SCOPED_TRACE(::testing::Message() << size.first << "x" << size.second << " v" << version
                                                              << " depth " << depth << " mode " << int(mode)
                                                              << " alpha " << alpha << " rle " << rle);
                            // Grey files lose the colour, so they are compared with the grey
                            // version of the source. RGB and CMYK must both give back the source
                            // exactly, opaque when no alpha was written.
                            Picture expected = mode == PsdMode::Grey ? greyOf(source, alpha)
                                                                     : (alpha ? source : withoutAlpha(source));
                            expectPixels(psd(writePsd(source, options)), expected);
                        }
    }
}

// Indexed files: every pixel is its index's colour in the file's table (all 256 entries in use in
// the largest case), with the first extra channel as alpha; bitmap files: 1 is black, 0 white,
// rows not a whole number of bytes wide.
TEST(PsdReader, IndexedAndBitmapFilesReadThroughTheirColours) {
    const Picture all256 = makePalettePattern(16, 16, 256, false);
    const Picture few = makePalettePattern(13, 7, 40, true);  // transparent holes for the alpha case
    const Picture blackRed = makePalettePattern(13, 5, 2, false);  // black and red: red reads as "white"
    // A bitmap file has one bit per pixel and cannot hold red. Copying the red value into green
    // and blue leaves black as it is and turns red into white.
    Picture blackWhite = blackRed;
    for (size_t i = 0; i < blackWhite.rgba.size(); i += 4)
        blackWhite.rgba[i + 1] = blackWhite.rgba[i + 2] = blackWhite.rgba[i];

    // The source is a pointer to one of the pictures above, which must outlive the list; the
    // expected picture is held by value because some are made on the spot.
    struct Case {
        const char* what;
        const Picture* source;
        PsdMode mode;
        int version;
        bool rle;
        bool alpha;
        Picture expected;
    };
    const std::vector<Case> cases = {
        {"indexed, 256 colours, RLE", &all256, PsdMode::Indexed, 1, true, false, all256},
        {"indexed, raw", &few, PsdMode::Indexed, 1, false, false, opaqueOf(few)},
        {"indexed with alpha, RLE", &few, PsdMode::Indexed, 1, true, true, few},
        {"indexed PSB with alpha, raw", &few, PsdMode::Indexed, 2, false, true, few},
        {"bitmap, RLE", &blackRed, PsdMode::Bitmap, 1, true, false, blackWhite},
        {"bitmap PSB, raw", &blackRed, PsdMode::Bitmap, 2, false, false, blackWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What is not set here, such as the depth, is left to the fixture's defaults for the mode.
        PsdOptions options;
        options.mode = c.mode;
        options.version = c.version;
        options.rle = c.rle;
        options.alpha = c.alpha;
        expectPixels(psd(writePsd(*c.source, options)), c.expected);
    }

    // The table is read as 256 reds, 256 greens, 256 blues: index 1 of a hand-made table.
    PsdOptions options;
    options.mode = PsdMode::Indexed;
    options.rle = false;
    // Two pixels of two different colours, so the table holds the first at index 0 and the second
    // at index 1.
    Picture two{2, 1, {10, 20, 30, 255, 40, 50, 60, 255}};
    Bytes bytes = writePsd(two, options);
    // The 26-byte header and the 4-byte length of the colour data come first. The reds therefore
    // start at 30, the greens at 286 and the blues at 542.
    const size_t table = 30;
    // The entry is changed after writing, so the result cannot come from the writer's own idea of
    // the order. A reader that took the table as RGB triples would look for index 1 at bytes 33 to
    // 35 and miss these values.
    bytes[table + 1] = 201;
    bytes[table + 256 + 1] = 202;
    bytes[table + 512 + 1] = 203;
    Decoded d = psd(bytes);
    // Stops here on failure, since the comparison below would read through a null pointer.
    ASSERT_TRUE(d.pixels) << d.error;
    // The first pixel uses index 0, which was not touched, and keeps its colour; the second shows
    // the patched entry.
    const uint8_t expected[8] = {10, 20, 30, 255, 201, 202, 203, 255};
    EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 8), 0);
}

TEST(PsdReader, CmykBlackInkDarkensTheColour) {
    // The source has colours of its own, so a reader that ignored the black channel would give
    // those back instead of black.
    const Picture source = makePalettePattern(6, 4, 8, false);
    PsdOptions options;
    options.mode = PsdMode::Cmyk;
    // Photoshop stores CMYK inverted: 0 is full ink and 255 is none.
    options.cmykBlack = 0;  // full black ink
    Picture black = source;
    // Alpha is left alone: black ink darkens a pixel but does not make it transparent.
    for (size_t i = 0; i < black.rgba.size(); i += 4) black.rgba[i] = black.rgba[i + 1] = black.rgba[i + 2] = 0;
    expectPixels(psd(writePsd(source, options)), black);
}

// Goes through read() on an open QFile, where the other tests hand decode() a block of memory.
TEST(PsdReader, ReadsFromDevices) {
    const Picture source = makePattern(9, 5, true);
    PsdOptions options;
    options.alpha = true;
    const Bytes bytes = writePsd(source, options);
    zt::TempDir dir;
    const std::string path = dir.file("a.psd");
    ASSERT_TRUE(writeFile(path, bytes));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QImage image;
    ASSERT_TRUE(PsdReader::read(&image, &file));
    // Checked before the row is fetched, as row 4 exists only if the picture has the right height.
    ASSERT_EQ(image.size(), QSize(9, 5));
    // Compares just the last of the five rows, 9 pixels of 4 bytes. Whole pictures are compared in
    // the tests that decode from memory.
    EXPECT_EQ(std::memcmp(image.constScanLine(4), source.pixel(0, 4), 9 * 4), 0);
}

// Takes a valid file, overwrites one field, and expects a refusal for the right reason. The base
// files differ because each field matters only in certain layouts: the colour table needs an
// indexed file, the 8-byte layer length a version 2 file.
TEST(PsdReader, RefusesHostileHeadersAndLeavesTheImageAlone) {
    const Picture source = makePattern(8, 4, false);
    const Bytes rle = writePsd(source, {});  // version 1, RGB, RLE: data table at 26+4+20+8 = 58
    PsdOptions rawOptions;
    rawOptions.rle = false;
    const Bytes raw = writePsd(source, rawOptions);
    PsdOptions psbOptions;
    psbOptions.version = 2;
    const Bytes psb = writePsd(source, psbOptions);  // layer length is 8 bytes at 50
    PsdOptions indexedOptions;
    indexedOptions.mode = PsdMode::Indexed;
    // The colour table's length at 26 and its 768 bytes at 30; resources from 798.
    const Bytes indexed = writePsd(makePalettePattern(8, 4, 20, false), indexedOptions);
    PsdOptions bitmapOptions;
    bitmapOptions.mode = PsdMode::Bitmap;
    const Bytes bitmap = writePsd(source, bitmapOptions);

    // One change to a valid file. The bytes replace those at the offset, so the file keeps its
    // length and everything outside the patch stays as written.
    struct Case {
        const char* what;
        const Bytes* base;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* reason;  // expected in the error, or null for any
    };
    // Numbers are big-endian: the version is at 4, channels at 12, height at 14, width at 18,
    // depth at 22 and colour mode at 24. So 0x75 0x31 at 18 is a width of 30001, one over the
    // limit. In the RLE file, 58 holds the compression and 60 the length of the first packed row.
    // A layer length starting with 0x80 would turn negative in a signed 32-bit number.
    const std::vector<Case> cases = {
        {"signature", &rle, 0, {'8', 'B', 'P', 'X'}, "not a Photoshop"},
        {"version 0", &rle, 4, {0, 0}, "version"},
        {"version 3", &rle, 4, {0, 3}, "version"},
        {"no channels", &rle, 12, {0, 0}, "channel"},
        {"57 channels", &rle, 12, {0, 57}, "channel"},
        {"two channels for RGB", &rle, 12, {0, 2}, "channels"},
        {"height 0", &rle, 14, {0, 0, 0, 0}, "size"},
        {"width 0", &rle, 18, {0, 0, 0, 0}, "size"},
        {"PSD wider than 30000", &rle, 18, {0, 0, 0x75, 0x31}, "size"},
        {"depth 1", &rle, 22, {0, 1}, "depth"},
        {"depth 32", &rle, 22, {0, 32}, "depth"},
        {"RGB file marked indexed: no colour table", &rle, 24, {0, 2}, "colour table"},
        {"duotone", &rle, 24, {0, 8}, "colour mode"},
        {"Lab colour", &rle, 24, {0, 9}, "colour mode"},
        {"indexed table of 767 bytes", &indexed, 26, {0, 0, 0x02, 0xFF}, "short colour table"},
        {"indexed colour data past the end", &indexed, 26, {0x7F, 0xFF, 0xFF, 0xFF}, "truncated"},
        {"indexed 16-bit", &indexed, 22, {0, 16}, "depth"},
        {"indexed 1-bit", &indexed, 22, {0, 1}, "depth"},
        {"bitmap 8-bit", &bitmap, 22, {0, 8}, "depth"},
        {"colour data past the end", &rle, 26, {0xFF, 0xFF, 0xFF, 0xFF}, "truncated"},
        {"resources past the end", &rle, 30, {0x7F, 0xFF, 0xFF, 0xFF}, "truncated"},
        {"layers past the end", &rle, 50, {0x80, 0, 0, 0}, "truncated"},
        {"PSB layers past the end", &psb, 50, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "truncated"},
        {"ZIP", &rle, 58, {0, 2}, "ZIP"},
        {"ZIP with prediction", &rle, 58, {0, 3}, "ZIP"},
        {"compression 7", &rle, 58, {0, 7}, "compression"},
        {"RLE row longer than the file", &rle, 60, {0xFF, 0xFF}, "truncated"},
        {"RLE row too short to hold a row", &rle, 60, {0, 1}, "short"},
        {"raw data claims 12 channels", &raw, 12, {0, 12}, nullptr},
        // 23171 x 23171 x 4 bytes is just over 2^31.
        {"PSB of 2^31 bytes", &psb, 14, {0, 0, 0x5A, 0x83, 0, 0, 0x5A, 0x83}, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, because several cases share each base file.
        Bytes bytes = *c.base;
        // The patch has to fit inside the file; the copy below would otherwise write past the end
        // of the buffer.
        ASSERT_LE(c.offset + c.bytes.size(), bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.offset));
        // A recognisable image of one red pixel. A refused file must leave its size and its colour
        // as they are, so a reader that allocates the output before it has checked the file fails
        // the checks below.
        QImage image(1, 1, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        std::string error;
        EXPECT_FALSE(PsdReader::decode(bytes.data(), bytes.size(), &image, &error));
        if (c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
        EXPECT_EQ(image.size(), QSize(1, 1));
        EXPECT_EQ(image.pixel(0, 0), QColor(Qt::red).rgba());
    }
}

// -------------------------------------------------------------------------------- Fallback decoder

struct Case {
    std::string name;
    Bytes bytes;
    // What the layout can give back, which is not always what was written: a 24-bit file is
    // expected opaque, a grey one without colour.
    Picture expected;
    // Handed to expectPixels(): 0 for the lossless formats, more for JPEG.
    int tolerance;
};

// Makes a few reference pictures, writes them in each layout the decoder is to read, and pairs
// each file with the pixels it should give. The pictures are chosen to fit what a layout can hold,
// so that the lossless ones can be compared exactly.
std::vector<Case> fallbackCases() {
    // An odd width makes row padding matter: 13 pixels of 3 bytes are 39 bytes, which a BMP pads
    // to 40.
    const Picture pattern = makePattern(13, 9, true);
    const Picture opaque = opaqueOf(pattern);
    const Picture colors = makePalettePattern(11, 7, 40, false);
    const Picture holes = makePalettePattern(11, 7, 12, true);
    // Used for 16-bit TGA, which has 5 bits for each colour and one for alpha. These colours come
    // through that unchanged; a pattern with many in-between values would not compare exactly.
    const Picture primaries = makePalettePattern(10, 6, 8, true);
    // In planes of one bit per pixel, 19 pixels fill two bytes and three bits of a third, so the
    // unused bits at a row's end must not become pixels.
    const Picture sixteen = makePalettePattern(19, 5, 16, false);
    // A row of 21 one-bit pixels likewise ends five bits into its third byte.
    const Picture mono = makePalettePattern(21, 3, 2, false);  // black and red
    Picture blackWhite = mono;
    for (size_t i = 0; i < blackWhite.rgba.size(); i += 4)
        blackWhite.rgba[i + 1] = blackWhite.rgba[i + 2] = blackWhite.rgba[i];
    // JPEG loses detail at sharp edges, so only a smooth picture stays within a small tolerance.
    const Picture smooth = makeSmoothPattern(40, 24);

    // Multiplying by 257 repeats the byte: 200 becomes 51400, or 0xC8C8, whose high byte is 200
    // again. Reducing the samples to 8 bits therefore loses nothing.
    Picture sixteenBit = pattern;  // what 16-bit PNG samples v * 257 decode to: the same bytes
    // The 11 x 7 frame at (3, 2) covers columns 3 to 13 and rows 2 to 8 of a 15 x 10 screen, which
    // leaves a border on all four sides.
    GifOptions onScreen;
    onScreen.screenWidth = 15;
    onScreen.screenHeight = 10;
    onScreen.left = 3;
    onScreen.top = 2;
    // Starts as zeros, so whatever the frame does not cover is expected to be transparent.
    Picture placed{15, 10, std::vector<uint8_t>(15 * 10 * 4, 0)};
    // Row y of the frame lands on row y + 2 of the screen, starting at column 3.
    for (int y = 0; y < holes.height; ++y)
        std::memcpy(placed.pixel(3, y + 2), holes.pixel(0, y), size_t(holes.width) * 4);
    GifOptions interlaced;
    interlaced.interlaced = true;

    // The type is the one without compression: 1 is colour-mapped, 2 true colour and 3 grey.
    // Run-length coding is asked for by its own flag.
    auto tga = [](int type, int bits, bool rle, bool topDown, bool rightToLeft) {
        TgaOptions o;
        o.type = type;
        o.bits = bits;
        o.rle = rle;
        o.topDown = topDown;
        o.rightToLeft = rightToLeft;
        return o;
    };
    // Sets only the three flags; the other settings of JpegOptions keep their defaults.
    auto jpeg = [](bool arithmetic, bool progressive, bool grey) {
        JpegOptions o;
        o.arithmetic = arithmetic;
        o.progressive = progressive;
        o.grey = grey;
        return o;
    };
    return {
        {"png 32-bit", writeWithQt(pattern, "png", QImage::Format_ARGB32), pattern, 0},
        {"png 24-bit", writeWithQt(pattern, "png", QImage::Format_RGB888), opaque, 0},
        {"png paletted", writeWithQt(colors, "png", QImage::Format_Indexed8), colors, 0},
        {"png paletted with transparency", writeWithQt(holes, "png", QImage::Format_Indexed8), holes, 0},
        {"png grey", writeWithQt(greyOf(pattern), "png", QImage::Format_Grayscale8), greyOf(pattern), 0},
        {"png 16-bit", writeWithQt(sixteenBit, "png", QImage::Format_RGBA64), sixteenBit, 0},
        {"jpeg baseline", writeJpeg(smooth, jpeg(false, false, false)), smooth, 12},
        {"jpeg progressive", writeJpeg(smooth, jpeg(false, true, false)), smooth, 12},
        {"jpeg arithmetic", writeJpeg(smooth, jpeg(true, false, false)), smooth, 12},
        {"jpeg arithmetic progressive", writeJpeg(smooth, jpeg(true, true, false)), smooth, 12},
        {"jpeg grey", writeJpeg(smooth, jpeg(false, false, true)), greyOf(smooth), 6},
        {"gif", writeGif(colors), colors, 0},
        {"gif interlaced with transparency", writeGif(holes, interlaced), holes, 0},
        {"gif frame on a larger screen", writeGif(holes, onScreen), placed, 0},
        {"bmp 8-bit", writeBmp(colors, 8), colors, 0},
        {"bmp 24-bit top down", writeBmp(pattern, 24, true), opaque, 0},
        {"bmp 32-bit with alpha", writeBmp(pattern, 32), pattern, 0},
        {"bmp written by Qt", writeWithQt(pattern, "bmp", QImage::Format_RGB32), opaque, 0},
        {"tga 32-bit", writeTga(pattern, tga(2, 32, false, false, false)), pattern, 0},
        {"tga 32-bit RLE top down", writeTga(pattern, tga(2, 32, true, true, false)), pattern, 0},
        {"tga 24-bit RLE right to left", writeTga(pattern, tga(2, 24, true, false, true)), opaque, 0},
        {"tga 16-bit", writeTga(primaries, tga(2, 16, false, true, false)), primaries, 0},
        {"tga 16-bit RLE", writeTga(primaries, tga(2, 16, true, false, false)), primaries, 0},
        {"tga colour-mapped", writeTga(colors, tga(1, 8, false, false, false)), colors, 0},
        {"tga colour-mapped RLE", writeTga(colors, tga(1, 8, true, true, false)), colors, 0},
        {"tga grey RLE", writeTga(greyOf(pattern), tga(3, 8, true, false, false)), greyOf(pattern), 0},
        {"pcx 256 colours", writePcx(colors, PcxKind::Palette256), colors, 0},
        {"pcx 24-bit", writePcx(pattern, PcxKind::Rgb24), opaque, 0},
        {"pcx 32-bit unencoded", writePcx(pattern, PcxKind::Rgba32, false), pattern, 0},
        {"pcx 16 colours in planes", writePcx(sixteen, PcxKind::Planar16), sixteen, 0},
        {"pcx black and white", writePcx(mono, PcxKind::Mono), blackWhite, 0},
    };
}

// Each file is decoded twice. The pixels are compared on the direct call, and only success and
// size on the call through Util.
TEST(FallbackDecoder, MatchesReferencePixels) {
    for (const Case& c : fallbackCases()) {
        SCOPED_TRACE(c.name);
        expectPixels(fallback(c.bytes), c.expected, c.tolerance);
        // The same through the Util entry point, which reads a mutable buffer.
        Bytes copy = c.bytes;
        int width = 0, height = 0;
        std::unique_ptr<unsigned char[]> pixels(
            Util::uncompressImageWithCorona(copy.data(), width, height, unsigned(copy.size())));
        // A null result ends the whole test, so the layouts after this one are not tried; a
        // failure inside expectPixels() lets the loop go on.
        ASSERT_TRUE(pixels);
        EXPECT_EQ(width, c.expected.width);
        EXPECT_EQ(height, c.expected.height);
    }
}

// 16-bit BMPs: every level widened to the full range (x * 255 / 31 rounded, green of RGB565
// x * 255 / 63), alpha 0 or 255. The pictures hold the levels; the expected bytes are written out.
TEST(FallbackDecoder, SixteenBitBmpsUseTheFullRange) {
    // Levels R, G, B, A (alpha 0 or 1; white's green is 63 in RGB565) and what they read as.
    // Row 0: white, black, a mix; row 1: the same three, transparent where the file has alpha.
    struct Pixel {
        // Levels as the file stores them, not yet widened: 0 to 31 for a colour and 0 or 1 for
        // alpha. The two arrays after it hold the bytes expected for 5-bit and for 6-bit green.
        uint8_t level[4];
        uint8_t rgba555[4];
        uint8_t rgba565[4];
    };
    // In the mix, 16 * 255 / 31 is 131.6 and gives 132, 1 gives 8, and 30 gives 247. With 6-bit
    // green, level 1 is 255 / 63 = 4.05 and gives 4. A plain shift left by 3 would give 128 and
    // 240 instead of 132 and 247, and white would stop at 248.
    const Pixel pixels[3] = {
        {{31, 31, 31, 1}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {{0, 0, 0, 1}, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {{16, 1, 30, 1}, {132, 8, 247, 255}, {132, 4, 247, 255}},  // green of 565 is 6 bits
    };
    for (Bmp16Kind kind : {Bmp16Kind::Rgb555, Bmp16Kind::Rgb565, Bmp16Kind::Argb1555}) {
        SCOPED_TRACE(int(kind));
        Picture levels{3, 2, std::vector<uint8_t>(3 * 2 * 4)};
        for (int x = 0; x < 3; ++x) {
            std::memcpy(levels.pixel(x, 0), pixels[x].level, 4);
            // Only white has green level 31, and in RGB565 full green is 63. The mix keeps level
            // 1, which then stands for half as much green.
            if (kind == Bmp16Kind::Rgb565 && pixels[x].level[1] == 31) levels.pixel(x, 0)[1] = 63;  // white
            // Copies row 0 after the green level was raised, so both rows hold the same colours
            // and differ only in alpha.
            std::memcpy(levels.pixel(x, 1), levels.pixel(x, 0), 4);
            levels.pixel(x, 1)[3] = 0;
        }
        Picture expected{3, 2, std::vector<uint8_t>(3 * 2 * 4)};
        for (int x = 0; x < 3; ++x) {
            // Rgb555 and Argb1555 share their expected colours, since both have 5 bits of green.
            const uint8_t* rgba = kind == Bmp16Kind::Rgb565 ? pixels[x].rgba565 : pixels[x].rgba555;
            std::memcpy(expected.pixel(x, 0), rgba, 4);
            std::memcpy(expected.pixel(x, 1), rgba, 4);
            // Only alpha changes: the colour under a transparent pixel must still come through.
            if (kind == Bmp16Kind::Argb1555) expected.pixel(x, 1)[3] = 0;  // the others have no alpha
        }
        const Bytes bytes = writeBmp16(levels, kind);
        // 16-bit BMPs are files for which this decoder is to be chosen over Qt's; the next test
        // has the ones left to Qt.
        EXPECT_TRUE(FallbackDecoder::preferredOverQt(bytes.data(), bytes.size()));
        expectPixels(fallback(bytes), expected);
    }
}

// Whole common pictures stay with Qt's reader (images_careful_test has the ones it gets wrong).
TEST(FallbackDecoder, CommonPicturesAreNotPreferredOverQt) {
    const Picture colors = makePalettePattern(4, 3, 6, false);
    Bytes sixteen = writeBmp16(makePalettePattern(4, 3, 2, false), Bmp16Kind::Rgb555);
    Bytes core = sixteen;  // a 12-byte header has no 16-bit layout: bit 28 is something else
    // Byte 14 is the low byte of the header's size, which is how a BMP tells which header it has.
    core[14] = 12;
    // The bit count takes bytes 28 and 29, so a file cut to 29 bytes holds only half of it, and
    // its layout must not be judged from that.
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"8-bit bmp", writeBmp(colors, 8)},
        {"24-bit bmp", writeBmp(colors, 24)},
        {"32-bit bmp", writeBmp(colors, 32)},
        {"core header", core},
        {"png", writeWithQt(colors, "png", QImage::Format_ARGB32)},
        {"16-bit bmp cut before its bit count", Bytes(sixteen.begin(), sixteen.begin() + 29)},
        {"empty", Bytes{}},
    };
    for (const auto& [what, bytes] : refused) EXPECT_FALSE(FallbackDecoder::preferredOverQt(bytes.data(), bytes.size())) << what;
    // The size claims 100 bytes, so the null pointer itself has to be noticed.
    EXPECT_FALSE(FallbackDecoder::preferredOverQt(nullptr, 100));
}

TEST(FallbackDecoder, UnknownBytesFailWithSizesUntouched) {
    // The Photoshop file is valid, but belongs to the other reader: the fallback decoder must
    // refuse it like any unknown bytes.
    for (const Bytes& bytes : {Bytes{}, Bytes{1, 2, 3, 4, 5}, Bytes(64, 0xEE), writePsd(makePattern(4, 4, false))}) {
        Decoded d = fallback(bytes);
        EXPECT_FALSE(d.pixels);
        // Still the starting value of Decoded, so the decoder wrote no size before it failed.
        EXPECT_EQ(d.width, -1);
        EXPECT_EQ(d.height, -1);
        EXPECT_FALSE(d.error.empty());
    }
    // The same promise for a null pointer with a non-zero size, called without the optional error
    // string and with other starting values.
    int width = 7, height = 9;
    EXPECT_EQ(FallbackDecoder::decode(nullptr, 100, width, height), nullptr);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
}

// The format of a picture's bytes, from its signature; the Texture page names exported files by it.
TEST(FallbackDecoder, FormatsAreToldByTheirFirstBytes) {
    using F = FallbackDecoder::Format;
    const Picture colors = makePalettePattern(4, 3, 6, false);
    Bytes unpackedPcx = writePcx(colors, PcxKind::Palette256, false);  // encoding 0
    // Makes sure that the fixture did write an unpacked file; otherwise the case below would
    // repeat the packed one.
    ASSERT_EQ(unpackedPcx[2], 0);
    Bytes pcxVersion7 = writePcx(colors, PcxKind::Palette256);
    // A PCX file has only one signature byte, so the fields after it count too: the version at 1,
    // the encoding at 2 and the bits per pixel at 3. A value that no PCX uses there makes the
    // bytes unknown.
    pcxVersion7[1] = 7;
    Bytes pcx3Bits = writePcx(colors, PcxKind::Palette256);
    pcx3Bits[3] = 3;
    // The star is 42, the number that follows the byte-order letters of a TIFF. It is stored low
    // byte first after II and high byte first after MM.
    const Bytes tiff = {'I', 'I', '*', 0, 8, 0, 0, 0}, bigTiff = {'M', 'M', 0, '*', 0, 0, 0, 8};
    // RIFF is a container for sound as well as pictures, so bytes 8 to 11 decide; the WAVE file
    // below differs from this one only there.
    const Bytes webp = {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'E', 'B', 'P'};
    const Bytes wave = {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // A PCX header has 128 bytes, so 127 is one too few. TGA has no signature at its start, so it
    // is Unknown here although the decoder reads it.
    const struct {
        const char* what;
        Bytes bytes;
        F format;
        const char* extension;
    } cases[] = {
        {"png", writeWithQt(colors, "png", QImage::Format_ARGB32), F::Png, "png"},
        {"jpeg", writeJpeg(makeSmoothPattern(8, 8), {}), F::Jpeg, "jpg"},
        {"gif", writeGif(colors), F::Gif, "gif"},
        {"bmp", writeBmp(colors, 24), F::Bmp, "bmp"},
        {"pcx", writePcx(colors, PcxKind::Rgb24), F::Pcx, "pcx"},
        {"unpacked pcx", unpackedPcx, F::Pcx, "pcx"},
        {"pcx of version 7", pcxVersion7, F::Unknown, ""},
        {"pcx of 3 bits", pcx3Bits, F::Unknown, ""},
        {"pcx header cut short", Bytes(unpackedPcx.begin(), unpackedPcx.begin() + 127), F::Unknown, ""},
        {"psd", writePsd(colors), F::Psd, "psd"},
        {"tiff", tiff, F::Tiff, "tif"},
        {"big-endian tiff", bigTiff, F::Tiff, "tif"},
        {"webp", webp, F::WebP, "webp"},
        {"other RIFF", wave, F::Unknown, ""},
        {"tga", writeTga(colors), F::Unknown, ""},
        {"png signature cut short", Bytes{0x89, 'P', 'N', 'G'}, F::Unknown, ""},
        {"empty", Bytes{}, F::Unknown, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FallbackDecoder::formatOf(c.bytes.data(), c.bytes.size()), c.format) << c.what;
        // EXPECT_STREQ tells a null pointer from an empty string, so Unknown must give "" and not
        // null.
        EXPECT_STREQ(FallbackDecoder::extensionFor(c.format), c.extension) << c.what;
    }
    EXPECT_EQ(FallbackDecoder::formatOf(nullptr, 100), F::Unknown);
}

// ------------------------------------------------------------------------------------- Bad input

TEST(ImageBadInput, EveryTruncationFailsCleanly) {
    // Each file is cut to every length from 0 to one byte less than whole, and each cut must fail.
    // That holds only where the last byte is needed, so these fixtures must not end in bytes a
    // reader can do without. The pictures are tiny because a file of n bytes is decoded n times.
    const Picture pattern = makePattern(5, 4, true);
    const Picture colors = makePalettePattern(6, 3, 20, false);
    PsdOptions psb;
    // Combines what the other Photoshop files here leave out: the long lengths of version 2,
    // 16-bit samples and grey with alpha in raw rows.
    psb.version = 2;
    psb.depth = 16;
    psb.mode = PsdMode::Grey;
    psb.rle = false;
    psb.alpha = true;
    PsdOptions cmyk;
    cmyk.mode = PsdMode::Cmyk;
    cmyk.alpha = true;
    TgaOptions tgaRle;
    tgaRle.rle = true;
    tgaRle.bits = 24;
    TgaOptions tgaMapped;
    tgaMapped.type = 1;
    tgaMapped.bits = 8;
    tgaMapped.rle = true;

    PsdOptions indexed;
    indexed.mode = PsdMode::Indexed;
    indexed.alpha = true;
    PsdOptions bitmap;
    bitmap.mode = PsdMode::Bitmap;
    bitmap.rle = false;

    const std::vector<std::pair<std::string, Bytes>> psdFiles = {
        {"psd rle", writePsd(pattern, {})},
        {"psb raw 16-bit grey", writePsd(pattern, psb)},
        {"psd cmyk", writePsd(pattern, cmyk)},
        {"psd indexed rle with alpha", writePsd(colors, indexed)},
        {"psd bitmap raw", writePsd(pattern, bitmap)}};
    // The 256-colour PCX keeps its palette at the very end, so each cut damages it even when the
    // pixels are complete. The planar picture is 9 pixels wide, so each plane's row spills into a
    // second byte.
    const std::vector<std::pair<std::string, Bytes>> otherFiles = {
        {"tga raw", writeTga(pattern, {})},
        {"tga rle", writeTga(pattern, tgaRle)},
        {"tga colour-mapped rle", writeTga(colors, tgaMapped)},
        {"pcx 256", writePcx(colors, PcxKind::Palette256)},
        {"pcx 24-bit", writePcx(pattern, PcxKind::Rgb24)},
        {"pcx planar raw", writePcx(makePalettePattern(9, 3, 16, false), PcxKind::Planar16, false)},
    };
    for (const auto& [name, bytes] : psdFiles) {
        // The whole file must decode first; otherwise the failures of the cuts would prove
        // nothing.
        ASSERT_TRUE(psd(bytes).pixels) << name;
        for (size_t n = 0; n < bytes.size(); ++n) {
            // A copy of exactly n bytes, so that the sanitizer sees any read past it.
            Bytes cut(bytes.begin(), bytes.begin() + long(n));
            EXPECT_FALSE(psd(cut).pixels) << name << " cut to " << n;
        }
    }
    for (const auto& [name, bytes] : otherFiles) {
        // As above, the whole file has to be readable before its cuts mean something.
        ASSERT_TRUE(fallback(bytes).pixels) << name;
        for (size_t n = 0; n < bytes.size(); ++n) {
            Bytes cut(bytes.begin(), bytes.begin() + long(n));
            EXPECT_FALSE(fallback(cut).pixels) << name << " cut to " << n;
        }
    }
}

TEST(ImageBadInput, TruncatedCompressedFormatsFail) {
    const Picture smooth = makeSmoothPattern(32, 32);
    const Picture colors = makePalettePattern(16, 16, 30, true);
    // These formats close with bytes that hold no pixels, such as the 12-byte end chunk of a PNG
    // or the end marker of a JPEG. A reader can have the whole picture without them, so not every
    // length is tried as in the test above. 40 bytes off the end reaches back past them.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"png", writeWithQt(makePattern(16, 16, true), "png", QImage::Format_ARGB32)},
        {"jpeg", writeJpeg(smooth, {})},
        {"jpeg arithmetic", writeJpeg(smooth, JpegOptions{90, true, false, false})},
        {"gif", writeGif(colors)},
    };
    // (A BMP cut short is read, its missing pixels transparent: images_careful_test.)
    for (const auto& [name, bytes] : files) {
        // Cut inside the picture data: half way, and just before its end.
        for (size_t n : {bytes.size() / 2, bytes.size() - 40}) {
            Bytes cut(bytes.begin(), bytes.begin() + long(n));
            EXPECT_FALSE(fallback(cut).pixels) << name << " cut to " << n;
        }
    }
}

// The cheaper check of a JPEG (read whole, made small) refuses exactly what a full decode
// refuses: every length the file can be cut to, and a byte of it changed at places throughout
// (as long as the bytes still start as a JPEG: others are not judged).
TEST(ImageBadInput, JpegCheckRefusesWhatTheDecoderRefuses) {
    // Compares two answers with each other rather than with a fixed result: for the same bytes,
    // isWhole() must agree with whether fallback() gives pixels.
    const Picture smooth = makeSmoothPattern(40, 24);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"baseline", writeJpeg(smooth, {})},
        {"progressive", writeJpeg(smooth, JpegOptions{90, false, true, false})},
        {"arithmetic", writeJpeg(smooth, JpegOptions{90, true, false, false})},
        {"arithmetic progressive", writeJpeg(smooth, JpegOptions{90, true, true, false})},
        {"grey", writeJpeg(smooth, JpegOptions{90, false, false, true})},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(FallbackDecoder::isWhole(bytes.data(), bytes.size()));
        // Counts the refusals, so that the test cannot pass with both sides accepting everything.
        int refused = 0;
        for (size_t n = 0; n < bytes.size(); ++n) {
            const Bytes cut(bytes.begin(), bytes.begin() + long(n));
            // The shortest cuts are no longer recognised as JPEG, and the check makes no promise
            // about those.
            if (FallbackDecoder::formatOf(cut.data(), cut.size()) != FallbackDecoder::Format::Jpeg) continue;
            const bool decodes = bool(fallback(cut).pixels);
            // A refusal must also come with a reason.
            std::string why;
            EXPECT_EQ(FallbackDecoder::isWhole(cut.data(), cut.size(), &why), decodes) << "cut to " << n;
            if (!decodes) {
                ++refused;
                EXPECT_FALSE(why.empty());
            }
        }
        // For a file of 1000 bytes more than 900 cuts must be refused. The rest leaves room for
        // cuts too short to be a JPEG and for those that lose only the end.
        EXPECT_GT(refused, int(bytes.size()) * 9 / 10) << "nearly every cut loses picture data";
        // Starts after the two bytes of the start marker, and takes every thirteenth byte to keep
        // the number of decodes down.
        for (size_t at = 2; at < bytes.size(); at += 13) {
            Bytes changed = bytes;
            // The exclusive or flips four bits, so the byte always differs from what it was.
            changed[at] ^= 0x5A;
            if (FallbackDecoder::formatOf(changed.data(), changed.size()) != FallbackDecoder::Format::Jpeg) continue;
            // Some changes do no harm that a decoder notices. The file may then pass, as long as
            // both sides say so.
            EXPECT_EQ(FallbackDecoder::isWhole(changed.data(), changed.size()), bool(fallback(changed).pixels))
                << "byte " << at << " changed";
        }
    }
}

// A picture the user gives (Util::loadWholePicture) is taken whole in every format, and refused
// when its file is cut short: at half its length, and just before its end.
TEST(WholePictures, AreTakenAndPicturesCutShortAreRefused) {
    const Picture pattern = makePattern(48, 32, true);
    const Picture smooth = makeSmoothPattern(48, 32);
    const Picture colors = makePalettePattern(48, 32, 30, true);
    TgaOptions tgaRle;
    tgaRle.rle = true;
    // The names also end the names of the files written below, so each file carries its format's
    // usual extension.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"png", writeWithQt(pattern, "png", QImage::Format_ARGB32)},
        {"jpg", writeJpeg(smooth, {})},
        {"progressive.jpg", writeJpeg(smooth, JpegOptions{90, false, true, false})},
        {"gif", writeGif(colors)},
        {"bmp", writeBmp(pattern, 24)},
        {"8-bit.bmp", writeBmp(colors, 8)},
        {"psd", writePsd(pattern, {})},
        {"tga", writeTga(pattern, tgaRle)},
        {"pcx", writePcx(pattern, PcxKind::Rgb24)},
    };
    zt::TempDir dir;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string whole = dir.file("whole." + name);
        ImageFixtures::writeFile(whole, bytes);
        ImageData image = Util::loadWholePicture(whole, false);
        EXPECT_TRUE(image.loaded);
        EXPECT_EQ(image.width, 48);
        EXPECT_EQ(image.height, 32);
        // The variable takes the next picture below, so this one's buffer is released first.
        image.destroy();
        for (size_t n : {bytes.size() / 2, bytes.size() - 40}) {
            // The length is part of the name, so the two cuts do not overwrite each other.
            const std::string cut = dir.file("cut" + std::to_string(n) + "." + name);
            ImageFixtures::writeFile(cut, Bytes(bytes.begin(), bytes.begin() + long(n)));
            image = Util::loadWholePicture(cut, false);
            EXPECT_FALSE(image.loaded) << "cut to " << n << " of " << bytes.size();
            // A refused picture must not come with a buffer, not even a partly filled one.
            EXPECT_EQ(image.bufferRaw, nullptr);
            image.destroy();
        }
    }
}

// A BMP that ends inside its last row is cut short; one whose last row only lacks its padding, or
// whose run-length codes end at the last row without the end-of-picture code, is whole.
TEST(WholePictures, ABmpIsWholeWhenItsLastRowIsThere) {
    const Picture pattern = makePattern(5, 3, false);  // rows of 15 bytes padded to 16
    const Bytes bmp = writeBmp(pattern, 24);
    EXPECT_TRUE(FallbackDecoder::isWhole(bmp.data(), bmp.size()));
    // Drops the one byte of padding after the last row; its 15 bytes of pixels are all there.
    const Bytes unpadded(bmp.begin(), bmp.end() - 1);
    EXPECT_TRUE(FallbackDecoder::isWhole(unpadded.data(), unpadded.size()));
    // One byte more goes, and the last pixel of the last row loses one of its three colours.
    const Bytes cut(bmp.begin(), bmp.end() - 2);
    std::string why;
    EXPECT_FALSE(FallbackDecoder::isWhole(cut.data(), cut.size(), &why));
    // The exact wording is checked, so a change to the decoder's message has to be made here too.
    EXPECT_EQ(why, "BMP: the pixel data ends before the picture does");
    int width = 0, height = 0;
    // decode() is more lenient than isWhole(): the same cut file gives pixels here, so a caller
    // that needs the complete picture has to ask isWhole() as well.
    std::unique_ptr<unsigned char[]> read(FallbackDecoder::decode(cut.data(), cut.size(), width, height));
    EXPECT_TRUE(read) << "decode() still reads it, its missing pixels transparent";
}

// Sets a PNG chunk's CRC after its data was changed.
void fixPngCrc(Bytes& png, size_t chunkStart) {
    // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC. The casts
    // keep the shift by 24 out of signed int. The length counts the data alone.
    const uint32_t length = (uint32_t(png[chunkStart]) << 24) | (uint32_t(png[chunkStart + 1]) << 16) |
                            (uint32_t(png[chunkStart + 2]) << 8) | png[chunkStart + 3];
    // The CRC covers the type and the data but not the length, hence the start at 4 and the 4
    // bytes more.
    const uLong crc = crc32(0, png.data() + chunkStart + 4, uInt(length + 4));
    // The CRC follows the 8 bytes of length and type and the data. For the header chunk at 8, with
    // 13 bytes of data, that is 29.
    const size_t at = chunkStart + 8 + length;
    png[at] = uint8_t(crc >> 24);
    png[at + 1] = uint8_t(crc >> 16);
    png[at + 2] = uint8_t(crc >> 8);
    png[at + 3] = uint8_t(crc);
}

// Gives the position of the first 0xFF followed by the marker byte, or the size of the bytes if
// there is none, so callers must check before they write there. It starts after the start marker
// and compares plain byte pairs, without stepping from segment to segment.
size_t findMarker(const Bytes& bytes, uint8_t marker) {
    for (size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) return i;
    return bytes.size();
}

TEST(ImageBadInput, PicturesOf2To31BytesAreRefusedBeforeDecoding) {
    // 46341 x 11586 x 4 bytes is just over 2^31; each side alone is allowed.
    Bytes png = writeWithQt(makePattern(4, 4, false), "png", QImage::Format_ARGB32);
    // Width 0xB505 = 46341, then height 0x2D42 = 11586, both big-endian. They sit at 16, after the
    // 8-byte signature and the length and type of the first chunk.
    const uint8_t pngSize[] = {0, 0, 0xB5, 0x05, 0, 0, 0x2D, 0x42};
    std::copy(std::begin(pngSize), std::end(pngSize), png.begin() + 16);
    // Without a matching CRC the header would be refused for its checksum, and the size would not
    // be what is tested.
    fixPngCrc(png, 8);

    Bytes jpeg = writeJpeg(makeSmoothPattern(8, 8), {});
    const size_t sof = findMarker(jpeg, 0xC0);
    // Writing the size below needs the baseline frame header to be there.
    ASSERT_LT(sof, jpeg.size());
    const uint8_t jpegSize[] = {0x2D, 0x42, 0xB5, 0x05};  // height, width
    // After the marker come two bytes of length and one of precision, so the height starts at 5.
    // JPEG puts the height before the width, the other way round from PNG.
    std::copy(std::begin(jpegSize), std::end(jpegSize), jpeg.begin() + long(sof) + 5);

    Bytes tga = writeTga(makePattern(4, 4, false), {});  // 65535 x 65535: fine sides, too many bytes
    tga[12] = tga[13] = tga[14] = tga[15] = 0xFF;
    // Even with a megabyte of zeros the file is far too short for 65535 x 65535 pixels. The error
    // must still be about the size, so that check has to come before the one for missing data.
    tga.resize(1 << 20, 0);

    Bytes pcx = writePcx(makePattern(4, 4, false), PcxKind::Rgb24, false);
    // The right and bottom edges of the window, each 65535. Both edges belong to the picture, so a
    // window starting at 0 is 65536 pixels each way.
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xFF;
    pcx.resize(1 << 20, 0);

    for (const auto& [name, bytes] :
         {std::pair{"png", &png}, std::pair{"jpeg", &jpeg}, std::pair{"tga", &tga}, std::pair{"pcx", &pcx}}) {
        Decoded d = fallback(*bytes);
        EXPECT_FALSE(d.pixels) << name;
        // Failing is not enough: an error about missing data would mean that the size was let
        // through.
        EXPECT_NE(d.error.find("too large"), std::string::npos) << name << ": " << d.error;
    }
}

TEST(ImageBadInput, HostileFallbackHeadersFail) {
    const Picture colors = makePalettePattern(6, 4, 20, false);
    struct Mutation {
        const char* what;
        Bytes bytes;
    };
    std::vector<Mutation> cases;
    // Takes the file by value, so each case starts from the valid bytes and changes just one
    // place.
    auto mutate = [&](const char* what, Bytes bytes, size_t offset, std::vector<uint8_t> patch) {
        std::copy(patch.begin(), patch.end(), bytes.begin() + long(offset));
        cases.push_back({what, std::move(bytes)});
    };
    const Bytes tga = writeTga(colors, {});
    const Bytes pcx = writePcx(colors, PcxKind::Palette256);
    const Bytes bmp = writeBmp(colors, 8);
    mutate("tga width 0", tga, 12, {0, 0});
    mutate("tga type 1 without a colour map", tga, 2, {1});
    mutate("tga 8-bit true colour", tga, 16, {8});
    // Bytes 66 and 67 are the length of a line: 2 bytes cannot hold a row of 6 one-byte pixels.
    mutate("pcx line shorter than the picture", pcx, 66, {2, 0});
    mutate("pcx two 8-bit planes", pcx, 65, {2});
    // The window is left, top, right, bottom in 16 bits each, low byte first. Left becomes 5 and
    // right 1, which would make the width negative.
    mutate("pcx window upside down", pcx, 4, {5, 0, 0, 0, 1, 0});
    // The palette is the last 768 bytes of the file, and the byte before it must be 0x0C.
    mutate("pcx palette marker missing", pcx, pcx.size() - 769, {0x0B});
    mutate("bmp RLE4 on an 8-bit picture", bmp, 30, {2});
    // A negative BMP height means rows from the top down. INT_MIN has no positive counterpart in
    // an int, so it must be refused before its sign is changed.
    mutate("bmp height of INT_MIN", bmp, 22, {0, 0, 0, 0x80});
    mutate("bmp data offset past the end", bmp, 10, {0xFF, 0xFF, 0xFF, 0x7F});
    // At 4 bytes an entry this count would also overflow a 32-bit size.
    mutate("bmp palette count past the end", bmp, 46, {0xFF, 0xFF, 0xFF, 0xFF});
    mutate("bmp 7 bits", bmp, 28, {7});
    // The plain info header has 40 bytes; 41 fits no known one.
    mutate("bmp unknown header", bmp, 14, {41});
    for (const Mutation& m : cases) {
        Decoded d = fallback(m.bytes);
        EXPECT_FALSE(d.pixels) << m.what;
        EXPECT_FALSE(d.error.empty()) << m.what;
    }
}

TEST(ImageBadInput, PaletteIndicesOutsideTheTableGiveBlack) {
    const Picture colors = makePalettePattern(6, 4, 6, false);
    TgaOptions mapped;
    mapped.type = 1;
    mapped.bits = 8;
    Bytes tga = writeTga(colors, mapped);
    // The low byte of the colour map's length.
    tga[5] = 2;  // the map now holds 2 colours, the pixels still use 6
    Picture expected = colors;
    Bytes bmp = writeBmp(colors, 8);
    // The low byte of the BMP's palette count. The other four colours stay in the file but no
    // longer belong to the table.
    bmp[46] = 2;  // two palette entries
    for (int y = 0; y < colors.height; ++y)
        for (int x = 0; x < colors.width; ++x) {
            uint8_t* px = expected.pixel(x, y);
            // Pixel (1, 1) has index 4 and is expected black; pixel (0, 2) has index 6 % 6 = 0 and
            // keeps its colour.
            const int index = (x + y * 3) % 6;  // the pattern's colour order
            if (index >= 2) {
                px[0] = px[1] = px[2] = 0;
                // Black but opaque: an index outside the table does not make a hole.
                px[3] = 255;
            }
        }
    Bytes tgaShortMap = tga;
    // The map starts at 21 with 3 bytes an entry. Bytes 21 to 26, the two colours that still
    // count, stay, and the 12 bytes from 27 to 38 go. TGA pixels follow straight after the map, so
    // leaving those bytes in would make them pixels.
    tgaShortMap.erase(tgaShortMap.begin() + 18 + 3 + 6, tgaShortMap.begin() + 18 + 3 + 18);  // drop 4 entries
    expectPixels(fallback(tgaShortMap), expected);
    // The BMP keeps its palette bytes in place; only its count changed.
    expectPixels(fallback(bmp), expected);
}

TEST(ImageBadInput, ScaleAndPadRefuseImpossibleSizes) {
    // Exactly the 2 x 2 pixels of 4 bytes that the calls below describe.
    std::unique_ptr<unsigned char[]> source(new unsigned char[16]());
    EXPECT_EQ(Util::scaleBuffer(source.get(), 2, 2, 32768, 16384, true, false), nullptr);  // 2^31 bytes
    EXPECT_EQ(Util::scaleBuffer(source.get(), 2, 2, 0, 5, true, false), nullptr);
    EXPECT_EQ(Util::scaleBuffer(source.get(), 2, 2, -3, 5, true, true), nullptr);
    EXPECT_EQ(Util::scaleBuffer(source.get(), 0, 2, 4, 4, true, true), nullptr);
    // Recognisable values that no padding would give; they must still be there after the refusals.
    int w = -5, h = -6;
    // To bring a 2 x 2 picture to this ratio, one side would have to grow to about two thousand
    // million pixels.
    EXPECT_EQ(Util::padImageToAspectRatio(source.get(), 2, 2, 1e-9f, w, h), nullptr);
    EXPECT_EQ(Util::padImageToAspectRatio(source.get(), 2, 2, 0.0f, w, h), nullptr);
    // Comparisons with NaN are false, so a test for a ratio of zero or less does not catch it.
    EXPECT_EQ(Util::padImageToAspectRatio(source.get(), 2, 2, std::nanf(""), w, h), nullptr);
    EXPECT_EQ(Util::padImageToAspectRatio(source.get(), 2, 2, 1e30f, w, h), nullptr);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -6);
    // The source was never freed: the sanitizer would report the release below otherwise.
}

// ------------------------------------------------------------------------------ The process ending

// Once the process is ending (BusyWork::finishBeforeExit, on its way out) every reader, the
// making of texture levels and the scaling give up at their next row or block, with no result,
// as a failed read does. Each gives its result here; in a child process that is ending, none.
TEST(ImagesDeathTest, EveryReaderGivesUpOnceTheProcessIsEnding) {
    // In this style the child process starts the test program anew and runs this test from its
    // beginning up to EXPECT_EXIT. The fixtures and the first round of cases are therefore made
    // again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Picture picture = makePattern(64, 48, true), opaque = opaqueOf(picture);
    const Bytes png = writeWithQt(picture, "png", QImage::Format_ARGB32), jpeg = writeJpeg(opaque);
    JpegOptions progressive;
    progressive.progressive = true;
    TgaOptions rleTga;
    rleTga.rle = true;
    const Bytes progressiveJpeg = writeJpeg(opaque, progressive), gif = writeGif(makePalettePattern(64, 48, 16, false)),
                bmp = writeBmp(opaque, 24), tga = writeTga(picture, rleTga), pcx = writePcx(opaque, PcxKind::Rgb24),
                photoshop = writePsd(opaque);
    const std::string file = zt::processFolders().file("picture.png");
    ASSERT_TRUE(writeFile(file, png));
    // Takes over the array and frees it at once; only whether there was one matters.
    auto given = [](unsigned char* pixels) { return std::unique_ptr<unsigned char[]>(pixels) != nullptr; };
    auto inMemory = [&](const Bytes& bytes) {
        int width = 0, height = 0;
        return given(Util::uncompressImage(const_cast<unsigned char*>(bytes.data()), width, height,
                                           unsigned(bytes.size())));
    };
    auto* rgba = const_cast<unsigned char*>(picture.rgba.data());
    struct Case {
        const char* name;
        // Called twice, before and after the process starts ending. The functions hold references
        // to the files above, so the list must not outlive them.
        std::function<bool()> gives;  // whether a result came
    };
    const std::vector<Case> cases = {
        {"PNG, fallback decoder", [&] { return fallback(png).pixels != nullptr; }},
        {"JPEG, fallback decoder", [&] { return fallback(jpeg).pixels != nullptr; }},
        {"progressive JPEG, fallback decoder", [&] { return fallback(progressiveJpeg).pixels != nullptr; }},
        {"GIF, fallback decoder", [&] { return fallback(gif).pixels != nullptr; }},
        {"BMP, fallback decoder", [&] { return fallback(bmp).pixels != nullptr; }},
        {"RLE TGA, fallback decoder", [&] { return fallback(tga).pixels != nullptr; }},
        {"PCX, fallback decoder", [&] { return fallback(pcx).pixels != nullptr; }},
        {"the JPEG wholeness check", [&] { return FallbackDecoder::isWhole(jpeg.data(), jpeg.size()); }},
        {"Photoshop reader", [&] { return psd(photoshop).pixels != nullptr; }},
        {"PNG in memory", [&] { return inMemory(png); }},
        {"JPEG in memory", [&] { return inMemory(jpeg); }},
        {"whole picture file",
         [&] {
             // The flag is read before destroy(), which releases the picture.
             ImageData image = Util::loadWholePicture(file, true);
             const bool loaded = image.loaded;
             image.destroy();
             return loaded;
         }},
        {"texture levels", [&] { return Util::makeMipLevels(rgba, 64, 48) != nullptr; }},
        {"scaling", [&] { return given(Util::scaleBuffer(rgba, 64, 48, 32, 24, false, true)); }},
    };
    // Each case must work in a running process first; otherwise getting nothing from it in the
    // ending one would prove nothing.
    for (const Case& c : cases) EXPECT_TRUE(c.gives()) << c.name;
    // finishBeforeExit() runs only in the child, so the tests that follow in this process are not
    // affected. The child's exit code is the number of cases that still gave a result, so 0 means
    // that each of them gave up.
    EXPECT_EXIT(
        {
            BusyWork::finishBeforeExit();
            int given = 0;
            for (const Case& c : cases)
                if (c.gives()) {
                    // Names the case, since the exit code gives only a count. The stream is
                    // flushed by hand afterwards, as _Exit() ends the process without the usual
                    // cleaning up.
                    std::fprintf(stderr, "%s gave a result\n", c.name);
                    ++given;
                }
            std::fflush(stderr);
            std::_Exit(given);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
