// The Util image functions: loading through the decoder chain, saving, encoding to memory,
// scaling, padding, and the ImageData record.

#include "foundation/ImageData.h"
#include "foundation/Loggin.h"
#include "foundation/UtilImages.h"
#include "support/Application.h"
#include "support/ImageFixtures.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace ImageFixtures;

namespace {

// Logs, preferences and state go to a temporary home; alerts answer themselves.
const bool gIsolated = [] {
    // This initializer runs during static initialization, before main and so before a test body
    // can log or raise an alert. The last argument, 1, replaces a value inherited from the shell,
    // so the answer is the same on each machine.
    setenv("ZONELS_AUTO_ANSWER", "no", 1);
    return zt::isolateProcessFolders();
}();

// The callers ignore the returned pointer and call this for its effect: a QApplication has to
// exist before a failing save raises its alert. The first call also has to come from the test's
// own thread, because Qt treats the thread that creates the application as the GUI thread.
QCoreApplication* application() { return &zt::offscreenApplication("images_test"); }

using zt::logMark;
using zt::logSince;

using Buffer = std::unique_ptr<unsigned char[]>;

// Returns a writable copy of the pixels, allocated with new[] to match the delete[] that Buffer
// runs. The Picture itself stays unchanged, so a test can still compare results against it.
Buffer copyOf(const Picture& picture) {
    Buffer b(new unsigned char[picture.rgba.size()]);
    std::memcpy(b.get(), picture.rgba.data(), picture.rgba.size());
    return b;
}

// ---------------------------------------------------------------------------------- ImageData

TEST(ImageData, FreshRecordIsEmpty) {
    ImageData image;
    EXPECT_EQ(image.bufferRaw, nullptr);
    EXPECT_EQ(image.fileBuffer, nullptr);
    EXPECT_EQ(image.fileLength, 0u);
    EXPECT_FALSE(image.loaded);
    EXPECT_EQ(image.aspect, 1.0f);
    EXPECT_EQ(image.modTime, 0);
}

// The record holds raw owning pointers, so both buffers below come from new[] and have to be
// released through destroy(). The test checks a deep copy, a repeated destroy and a record without
// file bytes in turn.
TEST(ImageData, CloneIsIndependentAndDestroyIsSafeTwice) {
    ImageData image;
    image.fileName = "a.png";
    image.modTime = 1234;
    image.width = 2;
    image.height = 1;
    // 2 x 1 pixels of 4 bytes give these 8 bytes. Width and height have to agree with the
    // allocation, because no length is set for bufferRaw, whereas fileLength gives that of
    // fileBuffer.
    image.bufferRaw = new unsigned char[8]{1, 2, 3, 4, 5, 6, 7, 8};
    image.fileBuffer = new char[3]{'x', 'y', 'z'};
    image.fileLength = 3;
    image.loaded = true;
    image.aspect = 2.0f;

    ImageData copy = image.clone();
    EXPECT_NE(copy.bufferRaw, image.bufferRaw);
    EXPECT_NE(copy.fileBuffer, image.fileBuffer);
    // Writing to the original after cloning tells a deep copy from a shared one: the copy must
    // still hold 1, not 99. Its byte 7 shows that the copy reaches the end of the pixels.
    image.bufferRaw[0] = 99;
    image.fileBuffer[0] = 'Q';
    EXPECT_EQ(copy.bufferRaw[0], 1);
    EXPECT_EQ(copy.bufferRaw[7], 8);
    // The length is passed because fileBuffer holds plain bytes with no terminating zero.
    EXPECT_EQ(std::string(copy.fileBuffer, copy.fileLength), "xyz");
    EXPECT_EQ(copy.fileName, "a.png");
    EXPECT_EQ(copy.modTime, 1234);
    EXPECT_TRUE(copy.loaded);
    EXPECT_EQ(copy.aspect, 2.0f);

    // The original goes first, and the copy is cloned again further down, so that second clone
    // also shows that the copy does not lean on the memory released here.
    image.destroy();
    EXPECT_EQ(image.bufferRaw, nullptr);
    EXPECT_EQ(image.fileBuffer, nullptr);
    EXPECT_EQ(image.fileLength, 0u);
    EXPECT_FALSE(image.loaded);
    image.destroy();  // frees nothing the second time

    delete[] copy.fileBuffer;  // a record without file bytes clones without them
    // A bare delete[] leaves the old pointer and length in place. Without these two resets,
    // clone() would read freed bytes and destroy() would free them a second time.
    copy.fileBuffer = nullptr;
    copy.fileLength = 0;
    ImageData second = copy.clone();
    EXPECT_EQ(second.fileBuffer, nullptr);
    EXPECT_EQ(second.fileLength, 0u);
    EXPECT_NE(second.bufferRaw, nullptr);
    second.destroy();
    copy.destroy();
}

// 40000 x 20000 pixels of 4 bytes come to 3,200,000,000 bytes, more than the 2,147,483,647 a
// signed 32-bit int can hold. The clone must then come back without pixels and not marked as
// loaded, instead of reading past the 16 bytes that exist.
TEST(ImageData, CloneOfAnImpossibleSizeCopiesNoPixels) {
    unsigned char pixels[16] = {};
    ImageData image;
    // The pixels are on the stack, so this record must not be given to destroy(). The copy has no
    // buffer, so it needs no release either.
    image.bufferRaw = pixels;  // the record claims far more than the buffer holds
    image.width = 40000;
    image.height = 20000;
    image.loaded = true;
    ImageData copy = image.clone();
    EXPECT_EQ(copy.bufferRaw, nullptr);
    EXPECT_FALSE(copy.loaded);
}

// ------------------------------------------------------------------------------------ Loading

TEST(LoadImage, PalettedAnd24And32BitPngsLoadAlike) {
    zt::TempDir dir;
    // One picture has to come through all three formats exactly, since the check below allows a
    // difference of 0. That limits it to what each can store: Indexed8 has room for 256 colours
    // and RGB888 keeps no alpha.
    const Picture colors = makePalettePattern(17, 6, 50, false);
    for (auto [name, format] : {std::pair{"indexed.png", QImage::Format_Indexed8},
                                std::pair{"rgb.png", QImage::Format_RGB888},
                                std::pair{"argb.png", QImage::Format_ARGB32}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_TRUE(writeFile(path, writeWithQt(colors, "png", format)));
        // The second argument says whether the file's own bytes are kept as well. With false,
        // fileBuffer stays null even though the load succeeds.
        ImageData image = Util::loadImage(path, false);
        ASSERT_TRUE(image.loaded);
        EXPECT_EQ(image.fileName, path);
        EXPECT_EQ(image.width, 17);
        EXPECT_EQ(image.height, 6);
        EXPECT_FLOAT_EQ(image.aspect, 17.0f / 6.0f);
        EXPECT_GT(image.modTime, 0);
        EXPECT_EQ(image.fileBuffer, nullptr);
        EXPECT_EQ(maxDifference(image.bufferRaw, colors), 0);
        // Each pass has to release its record by hand, because the pixels would otherwise leak
        // when the local goes out of scope.
        image.destroy();
    }
}

// Every format, through whichever decoder takes it, with the file's bytes kept.
TEST(LoadImage, EveryFormatLoadsWithItsFileBytes) {
    zt::TempDir dir;
    const Picture pattern = makePattern(12, 7, true);
    // A 24-bit BMP stores no alpha, so its case is compared with this opaque picture and not with
    // the pattern that was written.
    const Picture opaque = opaqueOf(pattern);
    const Picture colors = makePalettePattern(12, 7, 30, true);
    // JPEG is lossy, and gradual colour changes keep its error small enough for a fixed tolerance.
    // Both JPEG cases use this picture, one of them with arithmetic coding instead of the default
    // options.
    const Picture smooth = makeSmoothPattern(24, 16);
    TgaOptions tgaRle;
    tgaRle.rle = true;
    PsdOptions psd16;
    psd16.depth = 16;
    psd16.alpha = true;
    PsdOptions indexed;
    indexed.mode = PsdMode::Indexed;
    indexed.alpha = true;
    JpegOptions arithmetic;
    arithmetic.arithmetic = true;
    // The tolerance is the largest difference allowed in a single comparison, and the mean may be
    // at most an eighth of it. For the JPEGs that is 24 and 3.0; for the exact formats it is 0 and
    // 0, so every byte has to match.
    struct Case {
        const char* name;
        Bytes bytes;
        Picture expected;
        int tolerance;
    };
    // The upper-case .PSD name is deliberate: choosing a decoder by extension must not depend on
    // case. The two PSD cases also differ in depth and colour mode.
    const Case cases[] = {
        {"a.png", writeWithQt(pattern, "png", QImage::Format_ARGB32), pattern, 0},
        {"a.jpg", writeJpeg(smooth, {}), smooth, 24},
        {"b.jpeg", writeJpeg(smooth, arithmetic), smooth, 24},
        {"a.gif", writeGif(colors), colors, 0},
        {"a.bmp", writeBmp(pattern, 24), opaque, 0},
        {"a.tga", writeTga(pattern, tgaRle), pattern, 0},
        {"a.pcx", writePcx(pattern, PcxKind::Rgba32), pattern, 0},
        {"a.PSD", writePsd(pattern, psd16), pattern, 0},
        {"indexed.psd", writePsd(colors, indexed), colors, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeFile(path, c.bytes));
        ImageData image = Util::loadImage(path, true);
        ASSERT_TRUE(image.loaded);
        EXPECT_EQ(image.fileName, path);
        ASSERT_EQ(image.width, c.expected.width);
        ASSERT_EQ(image.height, c.expected.height);
        EXPECT_LE(maxDifference(image.bufferRaw, c.expected), c.tolerance);
        EXPECT_LE(meanDifference(image.bufferRaw, c.expected), c.tolerance / 8.0);
        EXPECT_FLOAT_EQ(image.aspect, float(c.expected.width) / float(c.expected.height));
        // This has to be an ASSERT: the memcmp below reads as many bytes as were written, and
        // would run past a shorter buffer if the test went on.
        ASSERT_EQ(image.fileLength, c.bytes.size());
        EXPECT_EQ(std::memcmp(image.fileBuffer, c.bytes.data(), c.bytes.size()), 0);
        image.destroy();
    }
}

TEST(LoadImage, PsdGoesThroughTheReaderOnlyWhenNamedSo) {
    zt::TempDir dir;
    const Picture pattern = makePattern(10, 6, true);
    PsdOptions options;
    options.alpha = true;
    Bytes psd = writePsd(pattern, options);

    const std::string upper = dir.file("picture.PSD");
    ASSERT_TRUE(writeFile(upper, psd));
    // The mark is taken right before the call, so logSince(mark) leaves out what earlier steps and
    // tests logged. The same has to be done again before the second load, or the first load's
    // message would be found there.
    size_t mark = logMark();
    ImageData image = Util::loadImage(upper, false);
    EXPECT_NE(logSince(mark).find("Opening as a PSD file!"), std::string::npos);
    ASSERT_TRUE(image.loaded);
    EXPECT_EQ(maxDifference(image.bufferRaw, pattern), 0);
    image.destroy();

    // Named .png, the same bytes are tried by Qt and the fallback decoder only.
    const std::string misnamed = dir.file("picture.png");
    ASSERT_TRUE(writeFile(misnamed, psd));
    mark = logMark();
    // The record can be reused because destroy() ran above. Assigning over one that still owns
    // pixels would lose the only pointer to them.
    image = Util::loadImage(misnamed, false);
    const std::string log = logSince(mark);
    EXPECT_EQ(log.find("Opening as a PSD file!"), std::string::npos);
    EXPECT_NE(log.find("Couldn't open image file " + misnamed + ".  Trying corona"), std::string::npos);
    EXPECT_FALSE(image.loaded);
    EXPECT_EQ(image.bufferRaw, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);

    // From memory the reader is part of the chain.
    int width = 0, height = 0;
    // The returned pixels belong to the caller, and Buffer frees them. There is no file name to go
    // by here, so the bytes alone have to lead to the PSD reader.
    Buffer pixels(Util::uncompressImage(psd.data(), width, height, unsigned(psd.size())));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 6);
    EXPECT_EQ(maxDifference(pixels.get(), pattern), 0);
}

// 16-bit BMPs as other programs write them: white loads as 255, 255, 255 (not Qt's 248, 252,
// 248) and a 1-bit alpha as 0 or 255 (not 128), from a file whatever its name and from bytes in
// memory (a texture kept in a document).
TEST(LoadImage, SixteenBitBmpsLoadWithFullRangeAndWholeAlpha) {
    zt::TempDir dir;
    // Levels: white and a mid grey-blue, opaque in row 0 and transparent in row 1 (where the
    // file has alpha); green has 6 bits in RGB565.
    const Picture levels{2, 2, {31, 31, 31, 1, 16, 16, 31, 1, 31, 31, 31, 0, 16, 16, 31, 0}};
    const uint8_t white[4] = {255, 255, 255, 255};
    struct Case {
        const char* name;
        Bmp16Kind kind;
        uint8_t mid[4];       // the second pixel, opaque
        // 255 where the format has no alpha, so that row 1 loads as visible, and 0 for Argb1555,
        // whose alpha bit is clear there. A value such as 128 would mean the single bit was not
        // expanded to the full range.
        uint8_t hiddenAlpha;  // alpha of row 1
    };
    // A level is scaled by its channel's maximum and rounded. With 5 bits, 16 of 31 gives 16 * 255
    // / 31 = 131.6, so 132, and 31 gives 255. With 6 bits, 16 of 63 gives 64.8, so 65, which is
    // why only green differs in the RGB565 case.
    const Case cases[] = {
        {"rgb555.bmp", Bmp16Kind::Rgb555, {132, 132, 255, 255}, 255},
        {"rgb565.bmp", Bmp16Kind::Rgb565, {132, 65, 255, 255}, 255},  // green 16 of 63
        {"argb1555.bmp", Bmp16Kind::Argb1555, {132, 132, 255, 255}, 0},
        {"argb1555-named.png", Bmp16Kind::Argb1555, {132, 132, 255, 255}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture kindLevels = levels;
        // The shared levels use 31 as full green, but RGB565 counts green up to 63, where 31 would
        // load as about 125. Both white pixels are in column 0 and get 63; the other column keeps
        // 16.
        if (c.kind == Bmp16Kind::Rgb565) kindLevels.pixel(0, 0)[1] = kindLevels.pixel(0, 1)[1] = 63;  // white's green
        Bytes bytes = writeBmp16(kindLevels, c.kind);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeFile(path, bytes));

        ImageData image = Util::loadImage(path, true);
        ASSERT_TRUE(image.loaded);
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.height, 2);
        EXPECT_EQ(image.fileName, path);
        EXPECT_FLOAT_EQ(image.aspect, 1.0f);
        ASSERT_EQ(image.fileLength, bytes.size());
        int width = 0, height = 0;
        Buffer fromMemory(Util::uncompressImage(bytes.data(), width, height, unsigned(bytes.size())));
        ASSERT_TRUE(fromMemory);
        ASSERT_EQ(width, 2);
        ASSERT_EQ(height, 2);
        // Copying the four bytes into a vector makes EXPECT_EQ compare the values and print them
        // as numbers. Comparing the pointers would compare addresses.
        auto rgba = [](const uint8_t* p) { return std::vector<int>(p, p + 4); };
        const std::vector<int> whiteHidden = {255, 255, 255, c.hiddenAlpha};
        const std::vector<int> midHidden = {c.mid[0], c.mid[1], c.mid[2], c.hiddenAlpha};
        // The file and memory paths must give the same result. A row is 2 pixels of 4 bytes, so
        // offsets 0 and 4 are the opaque row and offsets 8 and 12 are the row with hiddenAlpha.
        for (const unsigned char* pixels : {image.bufferRaw, fromMemory.get()}) {
            EXPECT_EQ(rgba(pixels), rgba(white));
            EXPECT_EQ(rgba(pixels + 4), rgba(c.mid));
            EXPECT_EQ(rgba(pixels + 8), whiteHidden);
            EXPECT_EQ(rgba(pixels + 12), midHidden);
        }
        image.destroy();
    }
}

TEST(LoadImage, MissingAndUndecodableFilesAreNotLoaded) {
    zt::TempDir dir;
    // File bytes are requested here too, yet a missing file leaves both buffers null, so this
    // record has nothing to release.
    ImageData missing = Util::loadImage(dir.file("nothing.png"), true);
    EXPECT_FALSE(missing.loaded);
    EXPECT_EQ(missing.bufferRaw, nullptr);
    EXPECT_EQ(missing.fileBuffer, nullptr);
    EXPECT_EQ(missing.width, 0);

    const std::string junk = dir.file("junk.png");
    ASSERT_TRUE(writeFile(junk, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
    ImageData image = Util::loadImage(junk, true);
    EXPECT_FALSE(image.loaded);
    EXPECT_EQ(image.bufferRaw, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    ASSERT_EQ(image.fileLength, 12u);  // the bytes are still kept
    EXPECT_EQ(std::string(image.fileBuffer, 12), "not an image");
    // Still needed although loaded is false: the record owns the 12 file bytes that were read
    // before decoding failed.
    image.destroy();

    // Starting from -1 shows that loadImge itself writes 0 on failure. uncompressImage behaves
    // differently and leaves the caller's sizes as they were.
    int width = -1, height = -1;
    EXPECT_EQ(Util::loadImge(junk, width, height), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_FALSE(Util::loadImageWithCorona(junk).loaded);
}

TEST(LoadImage, LoadImgeHandsOverThePixels) {
    zt::TempDir dir;
    // Unequal sides make a swap of width and height show up, which a square picture would hide.
    const Picture pattern = makePattern(6, 9, true);
    const std::string path = dir.file("p.tga");
    ASSERT_TRUE(writeFile(path, writeTga(pattern, {})));
    int width = 0, height = 0;
    Buffer pixels(Util::loadImge(path, width, height));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 9);
    EXPECT_EQ(maxDifference(pixels.get(), pattern), 0);

    // Calls the fallback decoder directly, without the rest of the chain, so its own result is
    // checked even for a file that another decoder could take first. It fills in the name but
    // keeps no file bytes.
    ImageData fallback = Util::loadImageWithCorona(path);
    ASSERT_TRUE(fallback.loaded);
    EXPECT_EQ(fallback.fileName, path);
    EXPECT_EQ(fallback.fileBuffer, nullptr);
    EXPECT_EQ(maxDifference(fallback.bufferRaw, pattern), 0);
    fallback.destroy();
}

// ---------------------------------------------------------------------------- Encoding in memory

TEST(CompressImage, RoundTripsAndReportsBadFormats) {
    const Picture pattern = makePattern(9, 4, true);
    Buffer rgba = copyOf(pattern);
    unsigned size = 0;
    Buffer png(Util::compressImage(rgba.get(), 9, 4, "PNG", size));
    ASSERT_TRUE(png);
    ASSERT_GT(size, 8u);
    // A PNG file starts with an 8-byte signature whose first four bytes are 0x89 and the letters
    // PNG. The size check above comes first so that this read stays inside the buffer. The hex
    // escape ends at P, which is not a hex digit.
    EXPECT_EQ(std::memcmp(png.get(), "\x89PNG", 4), 0);
    int width = 0, height = 0;
    Buffer back(Util::uncompressImage(png.get(), width, height, size));
    ASSERT_TRUE(back);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(maxDifference(back.get(), pattern), 0);

    // JPEG is lossy and has no alpha, so the pixels are not compared with the pattern. The check
    // is for FF D8, the marker that begins a JPEG stream.
    Buffer jpeg(Util::compressImage(rgba.get(), 9, 4, "JPG", size));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    const size_t mark = logMark();
    // 77 is a marker value: neither failing call below may write to size, so a caller must go by
    // the null result and not by the size.
    size = 77;
    EXPECT_EQ(Util::compressImage(rgba.get(), 9, 4, "NOPE", size), nullptr);
    EXPECT_EQ(Util::compressImage(nullptr, 9, 4, "PNG", size), nullptr);
    EXPECT_EQ(size, 77u);
    EXPECT_NE(logSince(mark).find("Error compressing 9 x 4 image to NOPE format"), std::string::npos);
}

TEST(UncompressImage, UnreadableBytesLeaveTheSizes) {
    unsigned char junk[] = {1, 2, 3, 4, 5};
    // Marker values again, which have to survive both failures. The null call claims 100 bytes, so
    // it must return without reading through the pointer.
    int width = 7, height = 9;
    const size_t mark = logMark();
    EXPECT_EQ(Util::uncompressImage(junk, width, height, 5), nullptr);
    EXPECT_EQ(Util::uncompressImage(nullptr, width, height, 100), nullptr);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    const std::string log = logSince(mark);
    EXPECT_NE(log.find("Error!  Couldn't load image from a 5 byte buffer, trying with Corona"), std::string::npos);
    EXPECT_NE(log.find("Error!  Corona couldn't load an image from a 5 byte buffer"), std::string::npos);
}

// ------------------------------------------------------------------------------------- Saving

TEST(SaveImage, WritesScaledAndFlippedFilesInTheExtensionsFormat) {
    zt::TempDir dir;
    const Picture pattern = makePattern(8, 6, true);
    Buffer rgba = copyOf(pattern);

    const std::string png = dir.file("out.png");
    ASSERT_TRUE(Util::saveImage(rgba.get(), 8, 6, png, 1.0f, false));
    ImageData image = Util::loadImage(png, false);
    ASSERT_TRUE(image.loaded);
    EXPECT_EQ(maxDifference(image.bufferRaw, pattern), 0);
    image.destroy();

    const std::string flipped = dir.file("flipped.png");
    ASSERT_TRUE(Util::saveImage(rgba.get(), 8, 6, flipped, 1.0f, true));
    image = Util::loadImage(flipped, false);
    ASSERT_TRUE(image.loaded);
    // Row y of the flipped file has to equal row 5 - y of the source: row 0 matches row 5, and row
    // 5 matches row 0. Each row is 8 * 4 = 32 bytes.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(std::memcmp(image.bufferRaw + y * 8 * 4, pattern.pixel(0, 5 - y), 8 * 4), 0) << "row " << y;
    image.destroy();

    // 8 x 6 at a scale of 0.5 gives 4 x 3. Only the size is checked, because scaling blends pixels
    // and leaves no exact values to expect.
    const std::string half = dir.file("half.png");
    ASSERT_TRUE(Util::saveImage(rgba.get(), 8, 6, half, 0.5f, false));
    image = Util::loadImage(half, false);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    image.destroy();

    // The leading bytes prove that the extension chose the format: FF D8 for JPEG and BM for BMP,
    // the latter from an upper-case extension. at() throws on an empty file where [] would read
    // outside it.
    const std::string jpg = dir.file("out.jpg"), bmp = dir.file("out.BMP");
    ASSERT_TRUE(Util::saveImage(rgba.get(), 8, 6, jpg, 1.0f, false));
    ASSERT_TRUE(Util::saveImage(rgba.get(), 8, 6, bmp, 1.0f, false));
    EXPECT_EQ(readFile(jpg).at(0), 0xFF);
    EXPECT_EQ(readFile(jpg).at(1), 0xD8);
    EXPECT_EQ(readFile(bmp).at(0), 'B');
    EXPECT_EQ(readFile(bmp).at(1), 'M');
}

TEST(SaveImage, FailureAlertsAndKeepsTheOldFile) {
    application();
    zt::TempDir dir;
    Buffer rgba = copyOf(makePattern(4, 4, true));
    const std::string unknown = dir.file("old.xyz");
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(writeFile(unknown, old));
    // Three different reasons to fail: an extension with no matching format, a folder that does
    // not exist, and a path that is itself a folder. Each must return false and produce both the
    // user's alert and the log line.
    for (const std::string& path : {unknown, dir.file("missing/folder/x.png"), dir.path()}) {
        SCOPED_TRACE(path);
        const size_t mark = logMark();
        EXPECT_FALSE(Util::saveImage(rgba.get(), 4, 4, path, 1.0f, false));
        const std::string log = logSince(mark);
        EXPECT_NE(log.find("ALERT: We're sorry, there was an error saving the image " + path + "."), std::string::npos);
        EXPECT_NE(log.find("Saving image didn't work [" + path + "]"), std::string::npos);
    }
    EXPECT_EQ(readFile(unknown), old);
    // A disk that fills while the picture is written: the old file stays, nothing is left beside it.
    const std::string png = dir.file("old.png");
    ASSERT_TRUE(writeFile(png, old));
    {
        const size_t mark = logMark();
        // 16 bytes can never hold a PNG, whose signature and header chunk alone take 8 + 25 = 33,
        // so the write has to fail partway. The enclosing block bounds the limit's lifetime,
        // keeping it away from the steps that follow.
        zt::FileSizeLimit full(16);
        ASSERT_TRUE(full.set());
        EXPECT_FALSE(Util::saveImage(rgba.get(), 4, 4, png, 1.0f, false));
        EXPECT_NE(logSince(mark).find("Saving image didn't work [" + png + "]"), std::string::npos);
    }
    EXPECT_EQ(readFile(png), old);
    // The two entries are old.xyz and old.png. A temporary file left behind by the failed save
    // would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
    // Null pixels and a scale of 0 are refused by the return value, with no crash and no division
    // of the size down to nothing.
    EXPECT_FALSE(Util::saveImage(nullptr, 4, 4, dir.file("null.png"), 1.0f, false));
    EXPECT_FALSE(Util::saveImage(rgba.get(), 4, 4, dir.file("zero.png"), 0.0f, false));
}

// The export worker's failure reaches the user through the GUI thread, and the worker waits
// for it.
TEST(SaveImage, WorkerThreadFailureWaitsForTheGuiThread) {
    application();
    zt::TempDir dir;
    Buffer rgba = copyOf(makePattern(4, 4, true));
    const std::string path = dir.file("missing/x.png");
    const size_t mark = logMark();
    // done and workerId are read while the worker runs, so they are atomic. result is a plain bool
    // and may be read only after join().
    std::atomic<bool> done{false};
    std::atomic<pid_t> workerId{0};
    bool result = true;
    std::thread worker([&] {
        // The kernel's thread id is needed because the entries under /proc/self/task are named by
        // it; std::thread::id does not give that number.
        workerId = pid_t(syscall(SYS_gettid));
        result = Util::saveImage(rgba.get(), 4, 4, path, 1.0f, false);
        done = true;
    });
    // Without the GUI thread's event loop the alert cannot be shown, so the worker goes to sleep
    // waiting for it, and is not done.
    const auto asleep = [&] {
        // 0 means the worker has not published its id yet, so there is no entry to look up and the
        // caller has to poll again.
        const pid_t id = workerId;
        if (id == 0) return false;
        std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "tid (name) state ..."
        const size_t close = line.rfind(')');
        // The thread name may itself contain spaces or parentheses, so the search is for the last
        // one. In "12 (a) b) S 1" the state is two characters after that final parenthesis. S is
        // the kernel's letter for an interruptible sleep.
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
    };
    const auto asleepBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop also stops when the worker finishes or the time runs out, so a save that does not
    // wait is reported by the check below instead of hanging the test.
    while (!asleep() && !done && std::chrono::steady_clock::now() < asleepBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(done.load()) << "the worker did not wait for the GUI thread";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // This thread has to run its event loop for the alert to be delivered and the worker
        // released. Each call handles events for at most about 10 ms, then done is checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done.load());
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_NE(logSince(mark).find("ALERT: We're sorry, there was an error saving the image " + path + "."),
              std::string::npos);

    // Success needs nothing from the GUI thread.
    done = false;
    // No events are processed between starting this thread and joining it, so a successful save
    // that waited for the GUI thread would hang at join().
    std::thread writer([&] {
        result = Util::saveImage(rgba.get(), 4, 4, dir.file("fine.png"), 1.0f, false);
        done = true;
    });
    writer.join();
    EXPECT_TRUE(result);
}

// ------------------------------------------------------------------------ Scaling and padding

TEST(ScaleBuffer, NearestDuplicatesAndSmoothKeepsStraightAlpha) {
    const Picture small = makePalettePattern(2, 2, 4, false);
    Buffer source = copyOf(small);
    // The last two arguments are whether to delete the source and whether to smooth. Without
    // smoothing, doubling the size turns each source pixel into a 2 x 2 block, so target x = 3
    // comes from source x = 3 / 2 = 1.
    Buffer big(Util::scaleBuffer(source.get(), 2, 2, 4, 4, false, false));
    ASSERT_TRUE(big);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(big.get() + (y * 4 + x) * 4, small.pixel(x / 2, y / 2), 4), 0) << x << "," << y;

    // A half-transparent colour stays the same colour, not darkened by premultiplication.
    Picture flat{8, 8, std::vector<uint8_t>(8 * 8 * 4)};
    for (size_t i = 0; i < flat.rgba.size(); i += 4) {
        // With alpha 128, a red of 200 becomes about 100 when premultiplied. A result left in that
        // form would miss the tolerance of 2 by far, while small rounding losses from converting
        // there and back still pass.
        flat.rgba[i] = 200;
        flat.rgba[i + 1] = 100;
        flat.rgba[i + 2] = 50;
        flat.rgba[i + 3] = 128;
    }
    Buffer flatSource = copyOf(flat);
    Buffer smooth(Util::scaleBuffer(flatSource.get(), 8, 8, 3, 5, false, true));
    ASSERT_TRUE(smooth);
    // All source pixels are equal, so its first 3 * 5 * 4 = 60 bytes serve as the expected picture
    // for the new size.
    Picture expected{3, 5, std::vector<uint8_t>(flat.rgba.begin(), flat.rgba.begin() + 3 * 5 * 4)};
    EXPECT_LE(maxDifference(smooth.get(), expected), 2);

    EXPECT_EQ(Util::scaleBuffer(nullptr, 2, 2, 4, 4, true, true), nullptr);
}

TEST(ScaleBuffer, DeleteSourceFreesOnlyOnSuccess) {
    // A raw pointer and not a Buffer, because the successful call below takes over the source and
    // frees it; a Buffer would free it again.
    auto* source = new unsigned char[4 * 4 * 4]();
    const size_t mark = logMark();
    // A target width of 0 is refused. Although deletion was requested, ownership stays with the
    // caller on failure, so the same pointer can be passed to the next call.
    EXPECT_EQ(Util::scaleBuffer(source, 4, 4, 0, 4, true, true), nullptr);
    EXPECT_EQ(logSince(mark).find("[scaleBuffer]"), std::string::npos);
    source[0] = 1;  // still ours: the sanitizer reports a use after free otherwise
    Buffer scaled(Util::scaleBuffer(source, 4, 4, 2, 2, true, true));
    ASSERT_TRUE(scaled);
    // The source is gone now (the leak checker reports it otherwise).
    EXPECT_NE(logSince(mark).find("Deleting data ("), std::string::npos);
    EXPECT_NE(logSince(mark).find(") [scaleBuffer]"), std::string::npos);
}

TEST(PadImageToAspectRatio, CentresThePictureOnTransparentBlack) {
    struct Case {
        int width, height;
        float aspect;
        int newWidth, newHeight, offsetX, offsetY;
    };
    // Padding only ever adds: one side is kept and the other grows. 30 x 20 has an aspect of 1.5,
    // wider than 0.5, so the height becomes 30 / 0.5 = 60 and the picture starts at row (60 - 20)
    // / 2 = 20. Odd remainders round down: (100 - 51) / 2 = 24, leaving 25 rows after it.
    const Case cases[] = {
        {100, 50, 1.0f, 100, 100, 0, 25},   // rows 25 to 74
        {50, 100, 1.0f, 100, 100, 25, 0},   // columns 25 to 74
        {100, 50, 2.0f, 100, 50, 0, 0},     // already the aspect
        {100, 51, 1.0f, 100, 100, 0, 24},   // the odd row goes after the picture
        {51, 100, 1.0f, 100, 100, 24, 0},
        {30, 20, 0.5f, 30, 60, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " to " << c.aspect);
        const Picture source = makePattern(c.width, c.height, true);
        int newWidth = 0, newHeight = 0;
        Buffer padded(Util::padImageToAspectRatio(const_cast<unsigned char*>(source.rgba.data()), c.width, c.height,
                                                  c.aspect, newWidth, newHeight));
        ASSERT_TRUE(padded);
        ASSERT_EQ(newWidth, c.newWidth);
        ASSERT_EQ(newHeight, c.newHeight);
        // Mismatches are counted and checked once, so a wrong offset gives one failure per case
        // instead of one for each of up to 10,000 pixels.
        int wrong = 0;
        for (int y = 0; y < newHeight; ++y)
            for (int x = 0; x < newWidth; ++x) {
                const unsigned char* px = padded.get() + (size_t(y) * newWidth + x) * 4;
                const bool inside = x >= c.offsetX && x < c.offsetX + c.width && y >= c.offsetY && y < c.offsetY + c.height;
                const uint8_t zero[4] = {0, 0, 0, 0};
                const uint8_t* want = inside ? source.pixel(x - c.offsetX, y - c.offsetY) : zero;
                wrong += std::memcmp(px, want, 4) != 0;
            }
        EXPECT_EQ(wrong, 0);
    }
    // Negative marker values show that a refused call leaves both output sizes untouched.
    int w = -5, h = -6;
    EXPECT_EQ(Util::padImageToAspectRatio(nullptr, 10, 10, 1.0f, w, h), nullptr);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -6);
}

}  // namespace
