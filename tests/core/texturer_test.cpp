// The texture library: the "ZontureData" block of every version, its write-read identity and
// damaged blocks; loading, removing, cropping, opacity, matrices, defaults files, splitting and
// reloading of textures.

#include "DocumentFixture.h"

#include "foundation/UtilImages.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

using namespace documents;

namespace {

Texturer& lib() { return *app().mTexturer; }

std::vector<unsigned char> fixture(const std::string& name) { return fileBytes(kFixtures + name); }

// fromData on a buffer of exactly the block's size, so that a read past its end is caught.
bool load(const std::vector<unsigned char>& block, std::size_t size) {
    // At least one byte is allocated, so a size of 0 still hands over a pointer to real storage.
    // The size may be smaller than the block: DamagedBlocks passes prefixes of a good one this
    // way.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[std::max<std::size_t>(size, 1)]);
    if (size) std::memcpy(exact.get(), block.data(), size);
    return lib().fromData(exact.get(), unsigned(size));
}
bool load(const std::vector<unsigned char>& block) { return load(block, block.size()); }

// The folder is the one that relative paths are worked out against, so the same library can give
// different bytes for different folders. The returned array belongs to the caller, which is why it
// is copied and then freed with delete[].
std::vector<unsigned char> saveData(const std::string& folder = "/") {
    unsigned int length = 0;
    unsigned char* data = lib().createSaveData(length, folder);
    std::vector<unsigned char> out(data, data + length);
    delete[] data;
    return out;
}

// Sized by bufferW and bufferH, not by the crop fields: for a placeholder the two differ, for
// example a 16 x 16 buffer beside a stored crop of 100 x 50.
std::vector<unsigned char> pixelsOf(const Texturer::Zonture& z) {
    const std::size_t n = std::size_t(z.bufferW) * z.bufferH * 4;
    return std::vector<unsigned char>(z.croppedBuffer, z.croppedBuffer + n);
}

std::string writePng(const std::string& path, int w, int h, unsigned char seed, bool opaque = true) {
    std::vector<unsigned char> pixels(std::size_t(w) * h * 4);
    // The bytes climb in steps of 7 and wrap at 256, with every fourth one forced to 255 when
    // opaque. Seed 40 starts with the pixel 40, 47, 54, 255, so different seeds give different
    // pictures.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (opaque && i % 4 == 3) ? 255 : static_cast<unsigned char>(seed + i * 7);
    unsigned int size = 0;
    unsigned char* png = Util::compressImage(pixels.data(), w, h, "PNG", size);
    zt::writeFile(path, std::string(reinterpret_cast<char*>(png), size));
    delete[] png;
    return path;
}

// An image held in memory only: w x h pixels whose bytes count up from seed.
ImageData memoryImage(int w, int h, unsigned char seed) {
    ImageData image;
    image.width = w;
    image.height = h;
    image.bufferRaw = new unsigned char[std::size_t(w) * h * 4];
    for (std::size_t i = 0; i < std::size_t(w) * h * 4; ++i) image.bufferRaw[i] = static_cast<unsigned char>(seed + i);
    image.loaded = true;
    image.aspect = float(w) / float(h);
    return image;
}

void setImage(Texturer::Zonture& z, ImageData image) {
    // The old image is released before its fields are overwritten, after which nothing would point
    // to it. The cropped buffer still shows the old picture until the caller runs
    // updateCroppedBuffer.
    z.data.destroy();
    z.data = image;
}

// Moves the time stamp forward from whatever the file has now. A reload that is not forced looks
// for a newer file, and this makes one without waiting and whatever the resolution of the file
// system's clock.
void touchLater(const std::string& path, int seconds) {
    const auto t = std::filesystem::last_write_time(path) + std::chrono::seconds(seconds);
    std::filesystem::last_write_time(path, t);
}

class TexturerTest : public DocumentTest {};

// ---- The block, by version ----------------------------------------------------------------------

TEST_F(TexturerTest, BlocksOfEveryVersion) {
    struct Case {
        std::string file;
        std::size_t textures;
        bool liveUpdateAfter;  // liveUpdate starts true; version 1 has no such byte
        std::function<void()> check;
    };
    // Four RGBA pixels, two per row: red and green above, blue and half-transparent white below.
    // Version 7's crop of x 1, width 1 keeps the right column, green and white; version 10's crop
    // of y 1, width 2 keeps the bottom row, blue and white.
    const std::vector<unsigned char> red = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    const std::vector<Case> cases = {
        {"zonture-v1.bin", 2, true,
         [&] {
             const Texturer::Zonture& z = lib().textures[0];
             EXPECT_FLOAT_EQ(z.rotation, 30.0f);
             EXPECT_FLOAT_EQ(z.scale, 2.0f);
             EXPECT_FLOAT_EQ(z.panX, 0.25f);
             EXPECT_FLOAT_EQ(z.panY, -0.75f);
             EXPECT_EQ(z.tileMode, Texturer::Global);
             EXPECT_TRUE(z.data.loaded);
             EXPECT_EQ(z.data.width, 2);
             EXPECT_TRUE(z.data.fileName.empty());
             EXPECT_EQ(pixelsOf(z), red);
             EXPECT_EQ(lib().textures[1].data.fileLength, 0u);
             EXPECT_EQ(lib().textures[1].bufferW, Texturer::kPlaceholderSide);
             EXPECT_EQ(lib().textures[1].cropW, 0) << "the placeholder leaves the crop alone";
         }},
        {"zonture-v7.bin", 1, true,
         [&] {
             const Texturer::Zonture& z = lib().textures[0];
             EXPECT_EQ(z.data.fileName, "/textures/red.png");
             EXPECT_EQ(z.data.modTime, 1234567890123ll);
             EXPECT_EQ(z.tileMode, Texturer::Local);
             EXPECT_EQ(z.sampleMode, Texturer::NearestNeighbor);
             EXPECT_EQ(z.wrapMode, Texturer::StretchBorder);
             EXPECT_TRUE(z.flipH);
             EXPECT_FALSE(z.flipV);
             EXPECT_TRUE(z.cropped);
             EXPECT_EQ(z.cropX, 1);
             EXPECT_EQ(z.cropY, 0);
             EXPECT_EQ(z.cropW, 1);
             EXPECT_EQ(z.cropH, 2);
             // Not in version 7: the defaults.
             EXPECT_TRUE(z.relativePath.empty());
             EXPECT_EQ(z.blendMode, Texturer::Multiply);
             EXPECT_FLOAT_EQ(z.opacity, 1.0f);
             EXPECT_FALSE(z.noGlow);
             EXPECT_EQ(pixelsOf(z), (std::vector<unsigned char>{0, 255, 0, 255, 255, 255, 255, 128}));
         }},
        {"zonture-v10.bin", 2, false,
         [&] {
             const Texturer::Zonture& z = lib().textures[0];
             // The byte comes through unchanged rather than being folded into one of the named
             // modes; a MappingMode of 6 in a defaults file yields the same value.
             EXPECT_EQ(z.tileMode, 0x82);
             EXPECT_EQ(z.wrapMode, Texturer::NoRepeat);
             EXPECT_TRUE(z.flipV);
             EXPECT_EQ(z.cropY, 1);
             EXPECT_EQ(z.cropW, 2);
             EXPECT_EQ(z.relativePath, "../textures/red.png");
             EXPECT_EQ(z.blendMode, Texturer::Decal);
             EXPECT_FLOAT_EQ(z.opacity, 0.5f);
             EXPECT_TRUE(z.noGlow);
             // Decal at half opacity: colours half-way to white, alpha halved.
             EXPECT_EQ(pixelsOf(z), (std::vector<unsigned char>{127, 127, 255, 127, 255, 255, 255, 64}));
             // Bytes no decoder reads stay, so a save writes them back.
             const Texturer::Zonture& broken = lib().textures[1];
             EXPECT_FALSE(broken.data.loaded);
             // Has to stop the check when it fails, because the next line reads 13 bytes from the
             // buffer.
             ASSERT_EQ(broken.data.fileLength, 13u);
             EXPECT_EQ(std::string(broken.data.fileBuffer, 13), "not a picture");
             EXPECT_EQ(broken.bufferW, Texturer::kPlaceholderSide);
             EXPECT_EQ(broken.cropW, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Both values are set so that the load has something to change: liveUpdate turning false
        // shows that the stored byte was read, and current has to return to 0, since an index of 1
        // would point past the end of the one-texture version 7 library.
        lib().liveUpdate = true;
        lib().current = 1;
        ASSERT_TRUE(load(fixture(c.file)));
        ASSERT_EQ(lib().textures.size(), c.textures);
        EXPECT_EQ(lib().liveUpdate, c.liveUpdateAfter);
        EXPECT_EQ(lib().current, 0);
        c.check();
    }
}

TEST_F(TexturerTest, WriteReadWriteIsIdentity) {
    ASSERT_TRUE(load(fixture("zonture-v10.bin")));
    // The fixture holds two textures, so the added one becomes texture 2.
    lib().addImage(writePng(tmp.file("extra.png"), 5, 3, 40));
    lib().textures[2].rotation = 12.5f;
    lib().textures[2].flipH = true;
    // The crop begins two columns left of the 5 x 3 picture and is 4 wide, so it takes two empty
    // columns and two of the picture. A negative offset has to survive the round trip like any
    // other.
    lib().textures[2].cropX = -2;
    lib().textures[2].cropW = 4;
    lib().textures[2].cropY = 1;
    lib().textures[2].cropH = 2;
    lib().textures[2].updateCroppedBuffer();
    // The whole block is compared byte by byte with its second writing, so a field that is lost or
    // altered on the way shows up even if no line here names it.
    const std::vector<unsigned char> first = saveData(tmp.path());
    ASSERT_TRUE(load(first));
    EXPECT_EQ(lib().textures[2].relativePath, "extra.png");
    EXPECT_EQ(lib().textures[2].cropX, -2);
    EXPECT_TRUE(lib().textures[2].flipH);
    EXPECT_EQ(saveData(tmp.path()), first);
    // The relative path follows the folder the block is written for.
    const std::vector<unsigned char> elsewhere = saveData(tmp.path() + "/sub");
    ASSERT_TRUE(load(elsewhere));
    EXPECT_EQ(lib().textures[2].relativePath, "../extra.png");
}

// The crop bytes (cropped flag and four floats) of every record of a version 10 block, in order.
std::vector<std::vector<unsigned char>> cropBytesOf(const std::vector<unsigned char>& block) {
    // Walks the records by hand instead of asking the library, so an error that the library's
    // reader and writer share cannot hide. The steps have to follow the version 10 layout exactly,
    // because each record starts where the previous one ended.
    std::vector<std::vector<unsigned char>> crops;
    // Integers are stored most significant byte first with 0x7FFFFFF added, so 07 FF FF FF is 0
    // and 08 00 00 01 is 2. The bounds-checked at() throws on a block that is too short instead of
    // reading past it.
    auto biased = [&](std::size_t at) {
        const std::uint32_t u = std::uint32_t(block.at(at)) << 24 | std::uint32_t(block.at(at + 1)) << 16 |
                                std::uint32_t(block.at(at + 2)) << 8 | block.at(at + 3);
        return std::int32_t(u - 0x7FFFFFFu);
    };
    auto skipString = [&](std::size_t& at) {
        while (block.at(at) != 0) ++at;
        ++at;
    };
    // Other versions lay their records out differently; an empty result then fails the comparison
    // of counts in the caller.
    if (block.empty() || block[0] != 10) return crops;
    const std::int32_t count = biased(1);
    std::size_t at = 5;
    for (std::int32_t i = 0; i < count; ++i) {
        at += 16 + 1;                                        // rotation, scale, pan; mapping mode
        // The length is read at the old position, and then its own 4 bytes and the picture's bytes
        // are skipped together. A negative length counts as 0, which keeps the walk from going
        // backwards.
        at += 4 + std::size_t(std::max(0, biased(at)));      // the picture's bytes
        skipString(at);                                      // path
        at += 8 + 2 + 2;                                     // time; sampling, wrapping; flips
        // 17 bytes: the flag and four floats of 4 bytes each, kept raw so that the comparison is
        // exact and needs no float conversion.
        crops.emplace_back(block.begin() + long(at), block.begin() + long(at + 17));
        at += 17;
        skipString(at);                                      // relative path
        at += 1 + 4 + 1;                                     // blend mode, opacity, no glow
    }
    return crops;
}

// The "ZontureData" block of a document file.
std::vector<unsigned char> textureBlockOf(const std::vector<unsigned char>& file) {
    // sizeof counts the closing NUL, giving 12 bytes for 11 letters, and the constructor with a
    // length keeps it. The block's length starts directly after that NUL.
    static const std::string name("ZontureData", sizeof("ZontureData"));  // with its NUL
    const auto it = std::search(file.begin(), file.end(), name.begin(), name.end());
    if (it == file.end()) return {};
    const std::size_t at = std::size_t(it - file.begin()) + name.size();
    std::int32_t count = 0;
    // This is the length of the block in bytes, copied in the machine's own byte order, unlike the
    // big-endian numbers inside the block.
    std::memcpy(&count, file.data() + at, 4);
    return std::vector<unsigned char>(file.begin() + long(at + 4), file.begin() + long(at + 4 + std::size_t(count)));
}

// Textures drawn as the placeholder keep the crop the document stored: saved and reopened, the
// crop bytes are the ones read, and once the picture can be read the crop shows again.
TEST_F(TexturerTest, PlaceholderKeepsTheStoredCrop) {
    // The limit is global, so its old value is put back by a destructor: that also happens when a
    // failed ASSERT leaves the test early, and later tests do not inherit the small limit.
    struct LimitKept {
        std::size_t bytes = ImageLimits::maxBufferBytes();
        ~LimitKept() { ImageLimits::setMaxBufferBytes(bytes); }
    } limitKept;
    // 64 MiB is 67,108,864 bytes, while 5000 x 5000 pixels of 4 bytes need 100,000,000. The 200 x
    // 100 picture used at the end takes 80,000 and fits.
    ImageLimits::setMaxBufferBytes(std::size_t(64) << 20);  // refuses a 5000 x 5000 crop
    struct Row {
        const char* what;
        bool decoded;
        int x, y, w, h;
    };
    const std::vector<Row> rows = {
        {"missing picture", false, 10, 20, 100, 50},
        {"corrupt picture", false, 10, 20, 100, 50},
        {"crop over the image limits", true, 1, 1, 5000, 5000},
    };
    const std::vector<unsigned char> original = fixture("zonture-crop-kept.bin");
    const std::vector<std::vector<unsigned char>> stored = cropBytesOf(original);
    ASSERT_EQ(stored.size(), rows.size());

    // A failing ASSERT in here leaves the lambda and not the test, so the size check protects the
    // loop below it while the calling code carries on.
    auto expectRowsAsStored = [&](const char* when) {
        ASSERT_EQ(lib().textures.size(), rows.size()) << when;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::string(rows[i].what) + ", " + when);
            const Texturer::Zonture& z = lib().textures[i];
            EXPECT_EQ(z.data.loaded, rows[i].decoded);
            // The buffer has the placeholder's size while the crop fields further down hold the
            // stored numbers. Writing 16 x 16 back into the fields would lose the document's crop
            // at the next save.
            EXPECT_EQ(z.bufferW, Texturer::kPlaceholderSide);
            EXPECT_EQ(z.bufferH, Texturer::kPlaceholderSide);
            EXPECT_EQ(pixelsOf(z), std::vector<unsigned char>(16 * 16 * 4, 255));
            EXPECT_TRUE(z.cropped);
            EXPECT_EQ(z.cropX, rows[i].x);
            EXPECT_EQ(z.cropY, rows[i].y);
            EXPECT_EQ(z.cropW, rows[i].w);
            EXPECT_EQ(z.cropH, rows[i].h);
        }
    };

    ASSERT_TRUE(load(original));
    expectRowsAsStored("read");
    const std::string file = tmp.file("crops.znl");
    // The second round starts from a file written while the placeholders were shown, so a crop
    // that decays a little with each save and read is noticed too.
    for (const char* when : {"first save", "second save"}) {
        ASSERT_TRUE(app().save(file));
        EXPECT_EQ(cropBytesOf(textureBlockOf(fileBytes(file))), stored) << when;
        ASSERT_TRUE(app().read(file, false));
        expectRowsAsStored(when);
    }

    // The picture turns up again: the stored crop, not a corner of the placeholder's size.
    Texturer::Zonture& missing = lib().textures[0];
    lib().replaceImage(0, writePng(tmp.file("found.png"), 200, 100, 9));
    ASSERT_TRUE(missing.data.loaded);
    EXPECT_EQ(missing.bufferW, 100);
    EXPECT_EQ(missing.bufferH, 50);
    // Only the top row is compared: 100 pixels, or 400 bytes. In the 200-pixel-wide source it
    // starts at row 20, column 10, which is byte (20 * 200 + 10) * 4 = 16,040.
    EXPECT_EQ(0, std::memcmp(missing.croppedBuffer, missing.data.bufferRaw + (20 * 200 + 10) * 4, 100 * 4));
}

TEST_F(TexturerTest, DamagedBlocks) {
    const std::vector<unsigned char> full = fixture("zonture-v10.bin");
    // Every cut: false, and texture 0 always exists.
    for (std::size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE(size);
        const std::size_t mark = logMark();
        EXPECT_FALSE(load(full, size));
        // Stops the test on failure, as the rest of the program relies on a texture 0, even after
        // a read that went wrong.
        ASSERT_FALSE(lib().textures.empty());
        EXPECT_NE(logSince(mark).find("Texturer ran out of data before it was done reading"), std::string::npos);
    }

    // Builds a block from a version, a count and raw record bytes. The count gets the same bias as
    // in the format, so 1 is written as 08 00 00 00, and negative or absurd counts can be made as
    // easily as good ones.
    auto block = [](int version, std::int32_t count, const std::vector<unsigned char>& records) {
        std::vector<unsigned char> b = {static_cast<unsigned char>(version)};
        const std::uint32_t biased = std::uint32_t(count + 0x7FFFFFF);
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(biased >> shift));
        b.insert(b.end(), records.begin(), records.end());
        return b;
    };
    // The float's bits, most significant byte first, as the format stores them: 1.0 becomes 3F 80
    // 00 00.
    auto be = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return std::vector<unsigned char>{static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                          static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    };
    auto cat = [](std::initializer_list<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const float nan = std::nanf("");
    const std::vector<unsigned char> noFile = {0x07, 0xFF, 0xFF, 0xFF};
    const std::vector<unsigned char> negativeFile = {0x07, 0xFF, 0xFF, 0xF0};  // -15

    // No textures: the placeholder.
    ASSERT_TRUE(load(block(4, 0, {0})));
    ASSERT_EQ(lib().textures.size(), 1u);
    EXPECT_EQ(lib().textures[0].bufferW, Texturer::kPlaceholderSide);
    // A negative count is taken like 0 and must not end up as a huge unsigned size.
    ASSERT_TRUE(load(block(4, -3, {0})));
    EXPECT_EQ(lib().textures.size(), 1u);

    // A huge count with one record: the reader runs out instead of reserving.
    EXPECT_FALSE(load(block(1, 0x7000000, cat({be(0), be(1), be(0.5f), be(-0.5f), noFile}))));
    // The count claims 117,440,512 textures, yet the library is left with a single one.
    EXPECT_EQ(lib().textures.size(), 1u);

    // A negative file length counts as none.
    ASSERT_TRUE(load(block(1, 1, cat({be(0), be(1), be(0.5f), be(-0.5f), negativeFile}))));
    EXPECT_EQ(lib().textures[0].data.fileLength, 0u);

    // Values that are not numbers take the defaults; the crop falls back to the whole image.
    ASSERT_TRUE(load(fixture("zonture-v7.bin")));
    // The version 7 texture is written out again as a version 10 record, which adds the opacity
    // that version 7 lacks and gives one record with all the fields to be damaged.
    std::vector<unsigned char> v7 = saveData();
    // Put NaN into rotation and into all four crop values of the first record (version 10 now).
    const std::vector<unsigned char> nanBytes = be(nan);
    // Offset 5 skips the version byte and the 4-byte count; rotation is the first float of the
    // first record.
    std::memcpy(v7.data() + 5, nanBytes.data(), 4);
    const std::size_t fileLength = lib().textures[0].data.fileLength;
    // Adds up the record as far as the first crop float: count and version 5, four floats 16,
    // mapping mode 1, length 4, the picture, the path with its NUL, time 8, then 4 bytes for
    // sampling, wrapping and flips, and 1 for the cropped flag. The flag stays set, so the reader
    // does look at the damaged values.
    const std::size_t cropAt = 5 + 16 + 1 + 4 + fileLength + lib().textures[0].data.fileName.size() + 1 + 8 + 4 + 1;
    for (int i = 0; i < 4; ++i) std::memcpy(v7.data() + cropAt + 4 * i, nanBytes.data(), 4);
    // Past the four crop floats, the relative path with its NUL and the blend mode. The sum holds
    // only while the library's relativePath equals the one in the saved block, because that
    // string's length shifts what follows it.
    const std::size_t opacityAt = cropAt + 16 + lib().textures[0].relativePath.size() + 1 + 1;
    std::memcpy(v7.data() + opacityAt, nanBytes.data(), 4);
    ASSERT_TRUE(load(v7));
    const Texturer::Zonture& z = lib().textures[0];
    EXPECT_FLOAT_EQ(z.rotation, 0.0f);
    EXPECT_EQ(z.cropX, 0);
    EXPECT_EQ(z.cropW, 2) << "the whole image";
    EXPECT_EQ(z.cropH, 2);
    EXPECT_FLOAT_EQ(z.opacity, 1.0f);
    // A NaN in the rotation would spread into the matrix, so its elements are checked as well as
    // the field.
    for (float v : z.texMatrix.m) EXPECT_TRUE(std::isfinite(v));
}

// ---- The library ----------------------------------------------------------------------------------

TEST_F(TexturerTest, HoldsAtMost255Textures) {
    while (lib().textures.size() < 255) lib().addImage("");
    // An add that succeeds selects the new texture. Any valid index other than the last will do
    // here to show that a refused add leaves the selection alone.
    lib().current = 17;
    lib().addImage(writePng(tmp.file("one-more.png"), 2, 2, 0));
    EXPECT_EQ(lib().textures.size(), 255u);
    EXPECT_EQ(lib().current, 17);
    // An index past the end is no way round the limit either.
    lib().replaceImage(400, tmp.file("one-more.png"));
    EXPECT_EQ(lib().textures.size(), 255u);
}

TEST_F(TexturerTest, RemovingRenumbersGridAndSelection) {
    for (int i = 0; i < 4; ++i) lib().addImage("");
    ASSERT_EQ(lib().textures.size(), 5u);
    // Texture 0 stays, because it is what zonels fall back to when their own texture is removed.
    lib().removeTexture(0);
    EXPECT_EQ(lib().textures.size(), 5u);

    const int w = ZonelApp::ZONEL_WIDTH;
    ZonelApp& a = app();
    // One zonel for each case around the removed number 3: the same number falls back to 0, the
    // higher 4 moves down to 3, and the lower 2 stays.
    a.mZonels[3].texID = 3;
    a.mZonels[4].texID = 4;
    a.mZonels[5].texID = 2;
    a.mZonels[w * 100 + 120].texID = 4;  // far outside the canvas
    Zonel copy;
    copy.texID = 4;
    // The selection holds its own copies of zonels, so renumbering the grid does not reach them
    // and they have to be corrected separately.
    a.mSelection.push_back(copy);
    copy.texID = 3;
    a.mSelection.push_back(copy);

    lib().removeTexture(3);
    EXPECT_EQ(lib().textures.size(), 4u);
    EXPECT_EQ(a.mZonels[3].texID, 0);
    EXPECT_EQ(a.mZonels[4].texID, 3);
    EXPECT_EQ(a.mZonels[5].texID, 2);
    EXPECT_EQ(a.mZonels[w * 100 + 120].texID, 3);
    EXPECT_EQ(a.mSelection[0].texID, 3);
    EXPECT_EQ(a.mSelection[1].texID, 0);
    // The selection was filled by hand for this test, so it is emptied again and the application's
    // table is brought up to date with it.
    a.mSelection.clear();
    a.updateSLUT();

    lib().removeTexture(9);
    lib().removeTexture(-1);
    EXPECT_EQ(lib().textures.size(), 4u);
}

TEST_F(TexturerTest, CropAndOpacity) {
    Texturer::Zonture& z = lib().textures[0];
    setImage(z, memoryImage(10, 10, 1));
    // The crop is twice the picture's size and starts 10 pixels above and to the left, so the
    // picture lands in the lower right quarter. Crop pixel (12, 11) shows picture pixel (2, 1),
    // whose first byte is 1 + 12 * 4 = 49; outside the picture all four bytes are 0.
    z.cropX = z.cropY = -10;
    z.cropW = z.cropH = 20;
    z.updateCroppedBuffer();
    // The loops below index a buffer 20 pixels wide, so the test has to stop here if the crop was
    // refused.
    ASSERT_EQ(z.cropW, 20);
    EXPECT_TRUE(z.cropped);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const unsigned char* p = z.croppedBuffer + (y * 20 + x) * 4;
            if (x >= 10 && y >= 10) {
                ASSERT_EQ(p[0], static_cast<unsigned char>(1 + ((y - 10) * 10 + (x - 10)) * 4)) << x << "," << y;
            } else {
                ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
            }
        }
    }

    // Crops nobody could have made fall back to the whole image; opacity is kept in 0..1.
    struct Guard {
        int x, y, w, h;
        float opacity;
        float opacityAfter;
    };
    const float nan = std::nanf("");
    // Each row spoils the crop in its own way: a negative or zero side, a side that is too large,
    // an offset far off the picture, and sides whose product overflows 32 bits. The opacities 2,
    // -1 and NaN come back as 1, 0 and 1. The repaired values are written into the fields, so the
    // texture no longer counts as cropped.
    for (const Guard& g : std::vector<Guard>{{0, 0, -5, 4, 1.0f, 1.0f},
                                             {0, 0, 20000, 4, 2.0f, 1.0f},
                                             {0, 0, 4, 0, -1.0f, 0.0f},
                                             {-2000000000, 0, 4, 4, nan, 1.0f},
                                             {3, 2000000000, 4, 4, 0.5f, 0.5f},
                                             {0, 0, 2147483647, 2147483647, 1.0f, 1.0f}}) {
        z.cropX = g.x;
        z.cropY = g.y;
        z.cropW = g.w;
        z.cropH = g.h;
        z.opacity = g.opacity;
        z.updateCroppedBuffer();
        EXPECT_EQ(z.cropW, 10);
        EXPECT_EQ(z.cropH, 10);
        EXPECT_FALSE(z.cropped);
        EXPECT_FLOAT_EQ(z.opacity, g.opacityAfter);
    }

    // Opacity fades towards each blend mode's own colour.
    setImage(z, memoryImage(1, 1, 100));  // 100, 101, 102, 103
    // A width of 0 is not a usable crop, so the update takes the whole new image; the 10 x 10 crop
    // left from the loop above would otherwise still apply.
    z.cropW = 0;
    z.opacity = 0.5f;
    // Worked from the first byte, 100, at half opacity: Multiply and Decal go half-way to 255,
    // which is 177.5 and cut to 177; Overlay and Subtract go half-way to 0, which is 50. The alpha
    // of 103 goes towards 255 and gives 179, except for Decal, where it is halved to 51.
    const std::vector<std::pair<Texturer::BlendMode, std::vector<unsigned char>>> fades = {
        {Texturer::Multiply, {177, 178, 178, 179}},
        {Texturer::Overlay, {50, 50, 51, 179}},
        {Texturer::Subtract, {50, 50, 51, 179}},
        {Texturer::Decal, {177, 178, 178, 51}},
    };
    for (const auto& [mode, expected] : fades) {
        z.blendMode = mode;
        // The fade is baked into the cropped buffer, so a new blend mode shows only after this
        // call. It starts from the untouched image each time; fading the last result again would
        // give other numbers from the second mode on.
        z.updateCroppedBuffer();
        EXPECT_EQ(pixelsOf(z), expected) << int(mode);
    }

    // Without pixels: opaque white 16 x 16.
    z.data.destroy();
    z.opacity = 1.0f;
    z.updateCroppedBuffer();
    EXPECT_EQ(z.bufferW, 16);
    EXPECT_EQ(z.bufferH, 16);
    EXPECT_EQ(pixelsOf(z), std::vector<unsigned char>(16 * 16 * 4, 255));
}

TEST_F(TexturerTest, Matrices) {
    Texturer::Zonture& z = lib().textures[0];
    setImage(z, memoryImage(4, 2, 0));
    z.cropW = 0;
    z.updateCroppedBuffer();
    lib().calcXforms();
    // A copy and not a reference, because the later calls to calcXforms overwrite the texture's
    // own matrix.
    const QMath::Matrix plain = z.texMatrix;
    // Aspect 2: y is scaled by -2.
    EXPECT_FLOAT_EQ(plain.m[0], 1.0f);
    EXPECT_FLOAT_EQ(plain.m[5], -2.0f);
    EXPECT_FLOAT_EQ(plain.m[12], 0.5f);
    EXPECT_FLOAT_EQ(plain.m[13], 0.5f);

    z.scale = 0.0f;
    lib().calcXforms();
    // A scale of 0 taken literally would flatten the matrix and leave it without an inverse.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(z.texMatrix.m[i], plain.m[i]) << "scale 0 counts as 1";
    z.flipH = true;
    lib().calcXforms();
    EXPECT_FLOAT_EQ(z.texMatrix.m[0], -1.0f);
    EXPECT_FLOAT_EQ(z.texMatrix.m[5], -2.0f);
    const QMath::Matrix product = z.texMatrix * z.texMatrixInverse;
    // Indices 0, 5, 10 and 15 are the diagonal, hence the test for multiples of 5. The tolerance
    // allows for rounding in the inversion and the product.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f);

    // No finite matrix can come from this angle, so the texture gets the identity and the log
    // names its number.
    z.rotation = std::nanf("");
    const std::size_t mark = logMark();
    lib().calcXforms();
    EXPECT_NE(logSince(mark).find("Texture matrix 0 failed validation ):"), std::string::npos);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(z.texMatrix.m[i], i % 5 == 0 ? 1.0f : 0.0f);

    EXPECT_EQ(lib().getTextureMatrix(99), &lib().textures[0].texMatrix);
    // Indices outside the library give texture 0's matrices. That texture has just fallen back to
    // the identity, so its inverse has a 1 here; with the earlier y scale of -2 it would be -0.5.
    EXPECT_FLOAT_EQ(lib().getTextureMatrixInverse(-1).m[5], 1.0f);
}

TEST_F(TexturerTest, DefaultsFileBesideTheImage) {
    const std::string image = writePng(tmp.file("stone.png"), 2, 2, 0);
    // Gives texture 0 a file name, which is where the defaults are looked up: stone.xml belongs to
    // stone.png.
    lib().replaceImage(0, image);
    struct Case {
        std::string xml;
        std::function<void(const Texturer::Zonture&)> check;
    };
    // Element names match in any case and under several spellings. Mode numbers count from 1 in
    // the XML, so a sampling mode of 2 is Nearest Neighbor, number 1 in the library's own table.
    // Numbers out of range, such as a wrap mode of 0 or a blend mode of 5, leave the texture's
    // value as it was, while an empty mapping mode selects Local.
    const std::vector<Case> cases = {
        {"<t><mapmode>2</mapmode></t>", [](const auto& z) { EXPECT_EQ(z.tileMode, Texturer::Global); }},
        {"<t><MappingMode>6</MappingMode></t>", [](const auto& z) { EXPECT_EQ(z.tileMode, 0x82); }},
        {"<t><MappingMode></MappingMode></t>", [](const auto& z) { EXPECT_EQ(z.tileMode, Texturer::Local); }},
        {"<t><SAMPLINGMODE>2</SAMPLINGMODE><WrapMode>4</WrapMode><blendingmode>3</blendingmode></t>",
         [](const auto& z) {
             EXPECT_EQ(z.sampleMode, Texturer::NearestNeighbor);
             EXPECT_EQ(z.wrapMode, Texturer::NoRepeat);
             EXPECT_EQ(z.blendMode, Texturer::Decal);
         }},
        {"<t><WrapMode>0</WrapMode><BlendMode>5</BlendMode><SampleMode>-1</SampleMode><MapMode>0</MapMode></t>",
         [](const auto& z) {
             EXPECT_EQ(z.wrapMode, Texturer::MirroredTile);
             EXPECT_EQ(z.blendMode, Texturer::Overlay);
             EXPECT_EQ(z.sampleMode, Texturer::Linear);
             EXPECT_EQ(z.tileMode, Texturer::OnTop);
         }},
        {"<t><PanX>0.25</PanX><PanY>-2</PanY><scale>3</scale><angle>45</angle></t>",
         [](const auto& z) {
             EXPECT_FLOAT_EQ(z.panX, 0.25f);
             EXPECT_FLOAT_EQ(z.panY, -2.0f);
             EXPECT_FLOAT_EQ(z.scale, 3.0f);
             EXPECT_FLOAT_EQ(z.rotation, 45.0f);
         }},
        {"<t><PanX>0.9</PanX><scale>", [](const auto& z) { EXPECT_FLOAT_EQ(z.panX, 0.5f) << "malformed: nothing"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Texturer::Zonture& z = lib().textures[0];
        // These are the values that the out-of-range row expects to find again, and they are
        // restored for every row so that one row's result cannot help the next. The malformed row
        // has a readable PanX of 0.9 before the break; finding 0.5 afterwards shows that nothing
        // was applied.
        z.tileMode = Texturer::OnTop;
        z.sampleMode = Texturer::Linear;
        z.wrapMode = Texturer::MirroredTile;
        z.blendMode = Texturer::Overlay;
        z.panX = 0.5f;
        zt::writeFile(tmp.file("stone.xml"), c.xml);
        lib().loadDefaultsForTexture(0);
        c.check(lib().textures[0]);
    }
    const std::size_t mark = logMark();
    lib().loadDefaultsForTexture(7);
    EXPECT_NE(logSince(mark).find("Trying to load defaults for texture that doesn't exist! (7)"), std::string::npos);
}

TEST_F(TexturerTest, SplittingIntoTiles) {
    lib().replaceImage(0, writePng(tmp.file("sheet.png"), 100, 64, 3));
    // The split works on the current texture.
    lib().current = 0;
    ASSERT_TRUE(lib().splitSelectionIntoTiles(3, 2, true));
    ASSERT_EQ(lib().textures.size(), 6u);
    // The tiles run down each column before moving right, so tile 3 is column 1, row 1 at (33,
    // 32). 100 / 3 is cut to 33, and the last pixel column of the sheet belongs to no tile. The
    // first tile takes over the sheet's own slot, so six tiles need five new textures.
    const int expected[6][2] = {{0, 0}, {0, 32}, {33, 0}, {33, 32}, {66, 0}, {66, 32}};
    for (int i = 0; i < 6; ++i) {
        const Texturer::Zonture& t = lib().textures[std::size_t(i)];
        EXPECT_EQ(t.cropX, expected[i][0]) << i;
        EXPECT_EQ(t.cropY, expected[i][1]) << i;
        EXPECT_EQ(t.cropW, 33);
        EXPECT_EQ(t.cropH, 32);
        EXPECT_EQ(t.sampleMode, Texturer::NearestNeighbor);
        EXPECT_TRUE(t.cropped);
        if (i > 0) {
            // With a shared buffer, removing or reloading one tile would free the pixels or file
            // bytes that the others still use.
            EXPECT_NE(t.data.bufferRaw, lib().textures[0].data.bufferRaw) << "each tile owns its image";
            EXPECT_NE(t.data.fileBuffer, lib().textures[0].data.fileBuffer);
        }
        // The tile shows its part of the sheet.
        EXPECT_EQ(0, std::memcmp(t.croppedBuffer,
                                 t.data.bufferRaw + (std::size_t(t.cropY) * 100 + std::size_t(t.cropX)) * 4, 33 * 4));
    }

    // Refused: nothing changes.
    struct Refusal {
        int cols, rows;
        std::string text;
    };
    // 16 x 16 is 256 tiles, just over the limit. 65536 x 65536 is 2 to the power of 32, which
    // becomes 0 in 32 bits, so the product needs a wider type. Its tiles would be too small as
    // well, yet the count is what is reported, so that check comes first. 101 columns pass the
    // count and fail on size.
    for (const Refusal& r : std::vector<Refusal>{{0, 3, "at least one column and one row"},
                                                 {2, -1, "at least one column and one row"},
                                                 {101, 1, "too small to split"},
                                                 {16, 16, "at most 255"},
                                                 {65536, 65536, "at most 255"}}) {
        SCOPED_TRACE(r.text);
        const std::size_t mark = logMark();
        EXPECT_FALSE(lib().splitSelectionIntoTiles(r.cols, r.rows, false));
        EXPECT_EQ(alertsSince(mark), 1);
        EXPECT_NE(logSince(mark).find(r.text), std::string::npos) << logSince(mark);
        EXPECT_EQ(lib().textures.size(), 6u);
    }
    // Up to the limit exactly.
    lib().current = 5;
    while (lib().textures.size() < 250) lib().addImage("");
    lib().current = 0;
    // Of the 2 x 3 = 6 tiles one reuses the current slot, so 250 textures grow by 5 to exactly
    // 255.
    EXPECT_TRUE(lib().splitSelectionIntoTiles(2, 3, false));
    EXPECT_EQ(lib().textures.size(), 255u);
}

TEST_F(TexturerTest, ReloadKeepsGoodTextures) {
    const std::string file = writePng(tmp.file("live.png"), 3, 3, 10);
    lib().addImage(file);
    // Adding an image selects it, so current is the new texture's index.
    const int slot = lib().current;
    const std::vector<unsigned char> before = pixelsOf(lib().textures[std::size_t(slot)]);
    EXPECT_FALSE(lib().reloadZonture(slot, false)) << "not newer";

    // Caught in the middle of being written: the texture stays.
    const std::string full = zt::readFile(file);
    zt::writeFile(file, full.substr(0, full.size() / 2));
    // Without a newer time the reload would turn back before reading the file, and the
    // half-written picture would not be tried at all.
    touchLater(file, 5);
    EXPECT_FALSE(lib().reloadZonture(slot, false));
    EXPECT_EQ(pixelsOf(lib().textures[std::size_t(slot)]), before);
    EXPECT_EQ(lib().textures[std::size_t(slot)].data.fileLength, full.size());

    // Written completely: reloaded, also through the live update of the tick.
    writePng(file, 4, 4, 200);
    // The rewritten file gets the present time, while the refused version was stamped 5 seconds
    // ahead. 10 seconds puts this one after it, whatever time the library remembers.
    touchLater(file, 10);
    lib().liveUpdate = true;
    app().mNeedsSave = false;
    // Half a second is left on the timer and the tick takes 0.6, so the timer runs out within this
    // one update. It checks the files and starts again at 1 second.
    lib().reloadTimer = 0.5f;
    lib().update(0.6f);
    EXPECT_EQ(lib().textures[std::size_t(slot)].data.width, 4);
    EXPECT_TRUE(app().mNeedsSave);
    EXPECT_FLOAT_EQ(lib().reloadTimer, 1.0f);
    lib().liveUpdate = false;

    // A path that names no picture brings no bytes into the document: it is refused.
    zt::writeFile(tmp.file("secret.txt"), "private key material");
    const std::uint32_t kept = lib().textures[std::size_t(slot)].data.fileLength;
    EXPECT_FALSE(lib().replaceImage(slot, tmp.file("secret.txt")));
    EXPECT_EQ(lib().textures[std::size_t(slot)].data.fileLength, kept);
    EXPECT_EQ(lib().textures[std::size_t(slot)].data.fileName, file);

    // The relative path finds a moved file.
    app().mZNLDirectory = tmp.path();
    lib().replaceImage(slot, writePng(tmp.file("moved.png"), 2, 2, 1));
    lib().textures[std::size_t(slot)].data.fileName = "/nowhere/moved.png";
    // Makes the file on disk count as newer, so the reload goes ahead without being forced. The
    // absolute path leads nowhere, so the picture can be found only through the relative path and
    // the document's folder, and the path that worked is then stored.
    lib().textures[std::size_t(slot)].data.modTime = 0;
    EXPECT_TRUE(lib().reloadZonture(slot, false));
    EXPECT_EQ(lib().textures[std::size_t(slot)].data.fileName, tmp.file("moved.png"));
    // The placeholder watches nothing.
    EXPECT_FALSE(lib().reloadZonture(0, true));
}

// Files that are no whole picture, each beside what it is: refused by every way into the library
// (add, replace, a reload of a texture's file changed into it), with one alert naming the file;
// the library stays as it was, bytes and pixels alike.
struct NotAPicture {
    const char* name;
    std::function<std::string(const std::string&)> bytes;  // from the bytes of a whole JPEG
};

std::string jpegBytes(int w, int h) {
    // A gradient in red and green. With sides of up to 64 the values do not wrap, as 63 * 4 is
    // 252.
    std::vector<unsigned char> pixels(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &pixels[(std::size_t(y) * w + x) * 4];
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 4);
            p[2] = 128;
            p[3] = 255;
        }
    unsigned int size = 0;
    unsigned char* jpeg = Util::compressImage(pixels.data(), w, h, "JPG", size);
    std::string out(reinterpret_cast<char*>(jpeg), size);
    delete[] jpeg;
    return out;
}

const std::vector<NotAPicture>& notPictures() {
    // Each entry makes its bytes from a whole JPEG passed in, though only the cut JPEG uses it.
    // The cut PNG is built with an explicit length of 18, because its literal contains NUL bytes
    // and would otherwise end right after the 8-byte signature.
    static const std::vector<NotAPicture> cases = {
        {"drawing.znl", [](const std::string&) { return zt::readFile(kFixtures + "v10.znl"); }},
        {"shape.svg",
         [](const std::string&) {
             return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                "<rect width=\"10\" height=\"10\"/></svg>");
         }},
        {"empty.png", [](const std::string&) { return std::string(); }},
        // Cut short: the PNG decoders refuse it; Qt's JPEG reader would pad the JPEG with grey.
        {"cut.png", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18); }},
        {"cut.jpg", [](const std::string& jpeg) { return jpeg.substr(0, jpeg.size() * 9 / 10); }},
    };
    return cases;
}

TEST_F(TexturerTest, FilesThatAreNoWholePictureAreRefusedAndChangeNothing) {
    const std::string jpeg = jpegBytes(64, 64);
    {
        // The cut JPEG is one Qt's reader takes: only the library's own check refuses it.
        const std::string cut = jpeg.substr(0, jpeg.size() * 9 / 10);
        int w = 0, h = 0;
        unsigned char* padded = Util::uncompressImage(reinterpret_cast<unsigned char*>(const_cast<char*>(cut.data())),
                                                      w, h, unsigned(cut.size()));
        EXPECT_NE(padded, nullptr) << "Qt's reader no longer pads a cut JPEG; the case proves nothing";
        delete[] padded;
    }
    const std::string good = writePng(tmp.file("good.png"), 5, 3, 40);
    zt::writeFile(tmp.file("whole.jpg"), jpeg);
    ASSERT_TRUE(lib().addImage(tmp.file("whole.jpg"))) << "a whole JPEG is a picture";
    ASSERT_TRUE(lib().addImage(good));
    // Taken once both pictures are in, as textures 1 and 2. The block contains the pictures' file
    // bytes, so comparing it later shows that neither these nor any stored setting changed; the
    // pixels are compared separately.
    const std::vector<unsigned char> before = saveData();
    const std::vector<unsigned char> pixels = pixelsOf(lib().textures[2]);
    for (const NotAPicture& c : notPictures()) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);
        zt::writeFile(path, c.bytes(jpeg));
        for (const char* way : {"add", "replace", "replace past the end"}) {
            SCOPED_TRACE(way);
            // Set again for each attempt, so that a refused add that still moved the selection
            // would be seen.
            lib().current = 1;
            const std::size_t mark = logMark();
            const std::string w = way;
            // There are three textures, so 2 is the last and 9 lies past the end. The refusal and
            // its single alert have to be the same on all three ways.
            const bool taken = w == "add" ? lib().addImage(path) : lib().replaceImage(w == "replace" ? 2 : 9, path);
            EXPECT_FALSE(taken);
            const std::string log = logSince(mark);
            EXPECT_EQ(alertsSince(mark), 1) << log;
            EXPECT_NE(log.find("ALERT: " + Texturer::notAPictureText(path)), std::string::npos) << log;
            EXPECT_EQ(lib().current, 1);
            EXPECT_EQ(saveData(), before);
            EXPECT_EQ(pixelsOf(lib().textures[2]), pixels);
        }
    }

    // Texture 2's file changed on disk into each of them: the reload refuses it, once per version.
    int version = 0;
    for (const NotAPicture& c : notPictures()) {
        SCOPED_TRACE(c.name);
        zt::writeFile(good, c.bytes(jpeg));
        // The time stamps run 6, 7, 8 seconds ahead and so on, each later than the one before.
        // Rewriting alone might leave a file no newer than the version refused last, and the
        // reload would then skip it.
        touchLater(good, 5 + ++version);
        std::size_t mark = logMark();
        EXPECT_FALSE(lib().reloadZonture(2, false));
        EXPECT_EQ(alertsSince(mark), 1);
        EXPECT_NE(logSince(mark).find("ALERT: " + Texturer::reloadRefusedText(good)), std::string::npos);
        EXPECT_EQ(saveData(), before);
        EXPECT_EQ(pixelsOf(lib().textures[2]), pixels);
        // The same version is neither read nor told of again; asked for by the user, it is.
        mark = logMark();
        lib().liveUpdate = true;
        lib().reloadImages();
        // The flag is part of the saved block, so it needs the same value at both saves that are
        // compared.
        lib().liveUpdate = false;
        EXPECT_EQ(alertsSince(mark), 0) << logSince(mark);
        EXPECT_EQ(logSince(mark).find("File found a newer version"), std::string::npos);
        // Forcing the reload ignores the memory of the refused version: the file is read again and
        // its refusal told once more.
        EXPECT_FALSE(lib().reloadZonture(2, true));
        EXPECT_EQ(alertsSince(mark), 1);
        EXPECT_EQ(saveData(), before);
    }
    // A refused reload must not mark the document as changed, or the user would be asked to save
    // nothing.
    EXPECT_FALSE(app().mNeedsSave);
}

// Tiles split from one picture share its file: a change into something that is no picture is
// told once for all of them.
TEST_F(TexturerTest, ARefusedReloadOfSplitTilesIsToldOnce) {
    const std::string file = writePng(tmp.file("tiles.png"), 8, 8, 3);
    lib().addImage(file);
    // The added texture is current and turns into four tiles, which with texture 0 makes five. All
    // four name the same file.
    ASSERT_TRUE(lib().splitSelectionIntoTiles(2, 2, false));
    ASSERT_EQ(lib().textures.size(), 5u);
    const std::vector<unsigned char> before = saveData();
    zt::writeFile(file, "no longer a picture");
    touchLater(file, 5);
    const std::size_t mark = logMark();
    lib().liveUpdate = true;
    // Goes through the whole library, so all four tiles meet the changed file in this one call; a
    // separate alert for each would give 4.
    lib().reloadImages();
    lib().liveUpdate = false;
    EXPECT_EQ(alertsSince(mark), 1) << logSince(mark);
    EXPECT_EQ(saveData(), before);
}

// The names come from static functions, so this test needs no document fixture. Values just past
// the end of a table and below 0 have to give the fixed text instead of indexing outside it.
TEST(TexturerNames, TablesAndInvalidValues) {
    EXPECT_EQ(Texturer::nameForDefaultMappingMode(3), "On Top (Hide Zonel)");
    EXPECT_EQ(Texturer::nameForDefaultMappingMode(4), "Invalid Tile Mode Requested");
    EXPECT_EQ(Texturer::nameForSamplingMode(1), "Nearest Neighbor");
    EXPECT_EQ(Texturer::nameForSamplingMode(2), "Invalid Sample Mode Requested");
    EXPECT_EQ(Texturer::nameForWrapMode(2), "Stretch Border");
    EXPECT_EQ(Texturer::nameForWrapMode(-1), "Invalid Wrap Mode Requested");
    EXPECT_EQ(Texturer::nameForBlendMode(3), "Subtract");
    EXPECT_EQ(Texturer::nameForBlendMode(4), "Invalid Blend Mode Requested");
}

}  // namespace
