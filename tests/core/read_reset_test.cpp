// A read replaces the whole document: whatever was open before, reading a file gives the same
// state as reading it right after a new document. The read resets only what it must, so these
// cases open a large, full document first and then smaller, truncated or differently glowing ones.
#include "DocumentFixture.h"

#include "foundation/UtilImages.h"

#include <functional>

using namespace documents;

namespace {

// What the fingerprint leaves out: every cell's place (kept from one document to the next rather
// than set again), the selected flags, and the snapshot undo restores from.
std::uint64_t placesAndSnapshot() {
    ZonelApp& a = app();
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < ZonelApp::cellCount(); ++i) {
        const Zonel& z = a.mZonels[i];
        h = hashBytes(&z.selected, sizeof z.selected, h);
        h = hashBytes(z.neighbors, sizeof z.neighbors, h);
        h = hashBytes(&z.idx, sizeof z.idx, h);
        h = hashBytes(&z.idy, sizeof z.idy, h);
        h = hashBytes(&z.index, sizeof z.index, h);
        h = hashBytes(&z.posX, sizeof z.posX, h);
        h = hashBytes(&z.posY, sizeof z.posY, h);
    }
    h = hashBytes(a.mPreviousZonels, ZonelApp::cellCount() * sizeof(ZonelBytes), h);
    h = hashBytes(&a.mPreviousLineSlots, sizeof a.mPreviousLineSlots, h);
    h = hashBytes(a.mPreviousLineColors, a.mPreviousLineSlots * sizeof(std::uint32_t), h);
    h = hashBytes(a.mPreviousLineWidths, a.mPreviousLineSlots, h);
    return h;
}

void fillStoredPart(Zonel& z, int seed) {
    for (int k = 0; k < 4; ++k) z.color[k] = static_cast<unsigned char>(seed * 7 + k * 31 + 1);
    z.texID = static_cast<unsigned char>(seed % 3);
    for (int k = 0; k < 3; ++k) z.unnamed[k] = static_cast<unsigned char>(seed + k + 1);
    for (int k = 0; k < 4; ++k) z.reserved[k] = static_cast<unsigned char>(seed * 3 + k + 1);
}

class ReadResetTest : public DocumentTest {
public:
    std::string file(const std::string& name) const { return tmp.file(name); }

    // Loads a width x height glow picture (padded square by the loader) as the document's pattern.
    void giveCustomGlow(unsigned char seed, int width = 8, int height = 4) {
        std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(seed + i);
        unsigned int size = 0;
        unsigned char* png = Util::compressImage(pixels.data(), width, height, "PNG", size);
        ASSERT_NE(png, nullptr);
        const std::string path = file("glow-" + std::to_string(seed) + ".png");
        writeBytes(path, std::vector<unsigned char>(png, png + size));
        delete[] png;
        app().loadGlowPattern(path);
        ASSERT_TRUE(app().docData().hasCustomGlow);
    }

    // A large document with every byte of every cell used, lines inside and far outside the
    // canvas, a loaded glow pattern and a canvas image.
    std::string bigDocument(bool customGlow) {
        ZonelApp& a = app();
        a.newFile();
        DocData& d = a.docData();
        d.cropX0 = 3;
        d.cropY0 = 2;
        d.cropX1 = 90;
        d.cropY1 = 100;
        for (int row = 0; row < ZonelApp::ZONEL_HEIGHT; ++row)
            for (int col = 0; col < ZonelApp::ZONEL_WIDTH; ++col)
                fillStoredPart(a.mZonels[std::size_t(col + row * ZonelApp::ZONEL_WIDTH)], col + row);
        for (std::size_t s = 0; s < ZonelApp::lineSlotCount(); s += 7) {
            a.mLineColors[s] = 0xFF000000u | std::uint32_t(s);
            a.mLineWidths[s] = static_cast<signed char>(1 + s % 20);
        }
        if (customGlow) giveCustomGlow(40);
        unsigned char* pixels = new unsigned char[2 * 2 * 4]();
        pixels[3] = 255;
        unsigned int size = 0;
        d.mCanvasImageBufferCompressed = Util::compressImage(pixels, 2, 2, "PNG", size);
        d.mCanvasImageBuffer = pixels;
        d.mCanvasImageWidth = d.mCanvasImageHeight = 2;
        d.CIBufferCompressedSize = int(size);
        d.zoom = 12.0f;
        a.setCurrentDrawer(1);
        const std::string path = file(customGlow ? "big-glow.znl" : "big.znl");
        EXPECT_TRUE(a.save(path));
        return path;
    }

    // A small document of a few cells and lines, with its own glow pattern (glowSide pixels
    // wide) when asked.
    std::string smallDocument(const std::string& name, bool customGlow, unsigned char glowSeed = 90,
                              int glowSide = 8) {
        ZonelApp& a = app();
        a.newFile();
        DocData& d = a.docData();
        d.cropX1 = 9;
        d.cropY1 = 7;
        paint(1, 1, 10, 20, 30, 255);
        paint(8, 6, 1, 2, 3, 128, 0);
        a.mLineColors[slotOf(2, 3, 4)] = 0xFF00FF00u;
        a.mLineWidths[slotOf(2, 3, 4)] = 12;
        if (customGlow) giveCustomGlow(glowSeed, glowSide, glowSide / 2);
        const std::string path = file(name);
        EXPECT_TRUE(a.save(path));
        return path;
    }
};

TEST_F(ReadResetTest, AReadLeavesNothingOfTheDocumentBefore) {
    struct Case {
        const char* name;
        bool bigHasGlow;                                 // the document open before has a loaded glow
        std::function<std::string(ReadResetTest&)> file; // the document read after it
    };
    const Case cases[] = {
        {"smaller document", true, [](ReadResetTest& t) { return t.smallDocument("small.znl", false); }},
        {"smaller document with its own glow", false,
         [](ReadResetTest& t) { return t.smallDocument("small-glow.znl", true); }},
        {"smaller document after one with the default glow", false,
         [](ReadResetTest& t) { return t.smallDocument("small-2.znl", false); }},
        {"fewer cell records than canvas cells", true,
         [](ReadResetTest& t) {
             // The canvas says 9 x 7 cells, the header only 9 x 3 records: the cells of the
             // rows without a record stay empty, whatever the grid held before.
             std::vector<unsigned char> bytes = fileBytes(t.smallDocument("short-whole.znl", false));
             const std::size_t cellsStart = 16;
             std::int32_t width = 0, height = 3;
             std::memcpy(&width, bytes.data() + 8, 4);
             EXPECT_EQ(width, 9);
             std::memcpy(bytes.data() + 12, &height, 4);
             bytes.erase(bytes.begin() + std::ptrdiff_t(cellsStart + 9 * 3 * 12),
                         bytes.begin() + std::ptrdiff_t(cellsStart + 9 * 7 * 12));
             const std::string file = t.file("short.znl");
             writeBytes(file, bytes);
             return file;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string small = c.file(*this);
        const std::string big = bigDocument(c.bigHasGlow);

        app().newFile();
        ASSERT_TRUE(app().read(small, false));
        const Fingerprint fresh = fingerprint();
        const std::uint64_t freshPlaces = placesAndSnapshot();

        ASSERT_TRUE(app().read(big, false));
        ASSERT_NE(fingerprint(), fresh) << "the first document must differ for the case to show anything";
        ASSERT_TRUE(app().read(small, false));
        EXPECT_TRUE(fingerprint() == fresh);
        EXPECT_EQ(placesAndSnapshot(), freshPlaces);

        // Undo's snapshot is the document just read: a restore changes nothing.
        app().restorePreviousState();
        EXPECT_TRUE(fingerprint() == fresh);
    }
}

// The default glow pattern after a read equals the one a new document builds, also after
// documents with loaded patterns of other sizes.
TEST_F(ReadResetTest, DefaultGlowPatternIsTheSameAfterAnyRead) {
    ZonelApp& a = app();
    a.newFile();
    const DocData& d = a.docData();
    ASSERT_FALSE(d.hasCustomGlow);
    const std::vector<unsigned char> pattern(d.mGlowPatternBuffer,
                                             d.mGlowPatternBuffer + std::size_t(d.mGlowPatternWidth) * d.mGlowPatternHeight * 4);
    const std::string glowing = smallDocument("glowing.znl", true);
    const std::string plain = smallDocument("plain.znl", false);
    for (const std::string& first : {glowing, plain, glowing}) {
        ASSERT_TRUE(a.read(first, false));
        ASSERT_TRUE(a.read(plain, false));
        EXPECT_FALSE(d.hasCustomGlow);
        ASSERT_EQ(std::size_t(d.mGlowPatternWidth) * d.mGlowPatternHeight * 4, pattern.size());
        EXPECT_EQ(std::memcmp(d.mGlowPatternBuffer, pattern.data(), pattern.size()), 0);
    }
}

// Loaded glow patterns smaller and larger than the default one, read in every order after one
// another and after documents with the default pattern: each read gives the state, and the saved
// file, of reading the document right after a new one.
TEST_F(ReadResetTest, GlowPatternsReadInAnyOrder) {
    const std::string files[] = {
        smallDocument("plain.znl", false),
        smallDocument("glow-small.znl", true, 90, 8),
        smallDocument("glow-other.znl", true, 7, 2),
        smallDocument("glow-large.znl", true, 150, 300),  // more pixels than the default pattern
    };
    ZonelApp& a = app();
    for (const std::string& then : files) {
        a.newFile();
        ASSERT_TRUE(a.read(then, false));
        const Fingerprint fresh = fingerprint();
        ASSERT_TRUE(a.save(file("fresh.znl")));
        const std::vector<unsigned char> freshBytes = fileBytes(file("fresh.znl"));
        for (const std::string& first : files) {
            SCOPED_TRACE(first + " then " + then);
            ASSERT_TRUE(a.read(first, false));
            ASSERT_TRUE(a.read(then, false));
            EXPECT_TRUE(fingerprint() == fresh);
            ASSERT_TRUE(a.save(file("again.znl")));
            EXPECT_TRUE(fileBytes(file("again.znl")) == freshBytes);
        }
    }
}

// Core reads the settings file for every new document: a glow profile changed in the file
// between two reads shows in the second.
TEST_F(ReadResetTest, ChangedGlowSettingsAreSeenByTheNextRead) {
    Settings& settings = Settings::instance();
    const std::string saved = settings.fileName;
    const std::string plain = smallDocument("plain.znl", false);
    ZonelApp& a = app();
    auto patternWith = [&](const std::string& r2) {
        zt::writeFile(file("defaults.txt"), "GlowR2 = " + r2 + "\n");
        settings.fileName = file("defaults.txt");
        EXPECT_TRUE(a.read(plain, false));
        const DocData& d = a.docData();
        return std::vector<unsigned char>(d.mGlowPatternBuffer,
                                          d.mGlowPatternBuffer + std::size_t(d.mGlowPatternWidth) * d.mGlowPatternHeight * 4);
    };
    const std::vector<unsigned char> r50 = patternWith("50");
    const std::vector<unsigned char> r60 = patternWith("60");  // same length, written at once
    EXPECT_NE(r50, r60);
    EXPECT_EQ(patternWith("50"), r50);
    settings.fileName = saved;
    settings.reload();
}

}  // namespace
