// The document file: the bytes of a new document, read-then-save identity, the fixtures of every
// older format version, damaged and hostile files, and saves that cannot be written.

#include "DocumentFixture.h"

#include "modes/CubeDrawer.h"
#include "modes/WedgelDrawer.h"

#include "foundation/UtilImages.h"
#include "foundation/UtilPlatform.h"
#include "foundation/UtilVersion.h"

#include <cerrno>
#include <functional>
#include <sys/stat.h>

using namespace documents;

namespace {

// Reads the four bytes in the machine's own order. The expected header below spells 36 as 24 00 00
// 00, so the tests count on a little-endian machine. The caller makes sure that offset + 4 lies
// inside the bytes.
std::int32_t int32At(const std::vector<unsigned char>& b, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Overwrites four bytes in place and never grows the vector, so the field must already exist. The
// damaged files are made this way: one number changes and everything after it keeps its offset.
void putInt32(std::vector<unsigned char>& b, std::size_t offset, std::int32_t v) {
    std::memcpy(b.data() + offset, &v, 4);
}

// The state blob the named display mode writes now (its length field first).
std::vector<char> modeBlob(const std::string& name) {
    // The blob comes from the live mode object, so it matches a saved file only while the mode's
    // settings are still those that were saved.
    for (ZonelDrawer* mode : app().mDrawers) {
        if (mode->getName() != name) continue;
        char* data = nullptr;
        int length = 0;
        mode->saveState(data, length);
        std::vector<char> blob(data, data + length);
        // saveState hands over a new array; it is freed here once the vector holds its own copy.
        delete[] data;
        return blob;
    }
    // A missing name marks the test as failed but lets it run on with an empty blob, so the
    // caller's own comparison still reports where it happened.
    ADD_FAILURE() << "no display mode called " << name;
    return {};
}

// The cell's stored colour and texture.
struct CellValue {
    int col, row;
    int r, g, b, a, tex;
};

::testing::AssertionResult cellIs(const CellValue& v) {
    // The grid is stored row by row with a fixed row length of ZONEL_WIDTH, whatever the canvas
    // size, so cell (1, 1) lies one full grid row plus one after the start. On a mismatch the
    // message gives the values found, which EXPECT_TRUE alone would not show.
    const Zonel& z = app().mZonels[std::size_t(v.col + v.row * ZonelApp::ZONEL_WIDTH)];
    if (z.color[0] == v.r && z.color[1] == v.g && z.color[2] == v.b && z.color[3] == v.a && z.texID == v.tex)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cell (" << v.col << ", " << v.row << ") is " << int(z.color[0]) << ","
                                         << int(z.color[1]) << "," << int(z.color[2]) << "," << int(z.color[3])
                                         << " tex " << int(z.texID);
}

// The colour the generator gives cell record i.
CellValue generated(int i, int col, int row) { return {col, row, (1 + i) % 256, (2 * i) % 256, 100, 255, i % 3}; }

// A canvas image: 3 x 2 pixels, stored as PNG the way loading one does.
void giveCanvasImage() {
    DocData& d = app().docData();
    // The pixels are handed to the document together with the PNG, so nothing is freed here. Each
    // byte is ten times its index, which lets a later check ask for a single one: byte 23 must be
    // 230.
    unsigned char* pixels = new unsigned char[3 * 2 * 4];
    for (int i = 0; i < 24; ++i) pixels[i] = static_cast<unsigned char>(i * 10);
    unsigned int size = 0;
    // The PNG is made before the document gets the raw pixels, and size is only known after this
    // call. Width, height and byte count have to describe these two buffers, because saving and
    // reading rely on them.
    d.mCanvasImageBufferCompressed = Util::compressImage(pixels, 3, 2, "PNG", size);
    ASSERT_NE(d.mCanvasImageBufferCompressed, nullptr);
    d.mCanvasImageBuffer = pixels;
    d.mCanvasImageWidth = 3;
    d.mCanvasImageHeight = 2;
    d.CIBufferCompressedSize = int(size);
    d.canvasType = ZonelApp::ImageColor;
}

void giveCustomGlow() {
    DocData& d = app().docData();
    // The old pattern is released before the pointer is replaced, as the document owns it. The new
    // one has 4 x 4 pixels of four bytes, so 64 values running from 255 down to 192, and both
    // sizes must say 4.
    delete[] d.mGlowPatternBuffer;
    d.mGlowPatternBuffer = new unsigned char[4 * 4 * 4];
    for (int i = 0; i < 64; ++i) d.mGlowPatternBuffer[i] = static_cast<unsigned char>(255 - i);
    d.mGlowPatternWidth = d.mGlowPatternHeight = 4;
    d.hasCustomGlow = true;
}

std::string writePng(const std::string& path, int w, int h, unsigned char seed) {
    // The seed shifts every byte, so two images written with different seeds have different
    // content even where their sizes agree.
    std::vector<unsigned char> pixels(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(seed + i * 7);
    unsigned int size = 0;
    unsigned char* png = Util::compressImage(pixels.data(), w, h, "PNG", size);
    // The explicit size matters: PNG data contains zero bytes, and a string built from the pointer
    // alone would stop at the first one. The path is returned so that the call can stand directly
    // inside addImage.
    zt::writeFile(path, std::string(reinterpret_cast<char*>(png), size));
    delete[] png;
    return path;
}

// Floats the cells of the rectangle the way selecting them does: copies in the selection, the
// grid below emptied.
void floatSelection(int col0, int row0, int col1, int row1) {
    // The end column and row are not included. Columns form the outer loop, so the rectangle 1, 1
    // to 3, 3 gives the copies in the order (1, 1), (1, 2), (2, 1), (2, 2); tests that index
    // mSelection depend on that order.
    ZonelApp& a = app();
    for (int col = col0; col < col1; ++col) {
        for (int row = row0; row < row1; ++row) {
            Zonel& cell = a.mZonels[std::size_t(col + row * ZonelApp::ZONEL_WIDTH)];
            // The copy has to be taken before the cell is emptied below, or the selection would
            // hold blank cells.
            Zonel copy = cell;
            copy.selected = true;
            a.mSelection.push_back(copy);
            std::memset(cell.color, 0, 4);
            cell.texID = 0;
        }
    }
    // This runs once, after all copies are in the selection, and before the flag says that there
    // is one.
    a.updateSLUT();
    a.mHasSelection = true;
}

class DocumentFileTest : public DocumentTest {
protected:
    std::string path(const std::string& name) const { return tmp.file(name); }

    // Saves, reads back and saves again; both files must be the same bytes.
    void expectRoundTrip(const std::string& what) {
        // The second save can only use what the read restored, so a value that is written but not
        // read back, or read into the wrong place, makes the two files differ. A value lost
        // already in the first save would not show; the tests check such values one by one.
        const std::string first = path(what + "-1.znl"), second = path(what + "-2.znl");
        ASSERT_TRUE(app().save(first));
        ASSERT_TRUE(app().read(first, false));
        ASSERT_TRUE(app().save(second));
        const std::vector<unsigned char> a = fileBytes(first), b = fileBytes(second);
        // The sizes are compared first because the loop indexes both files by the length of the
        // first. Comparing byte by byte then names the first offset that differs instead of
        // printing two whole files.
        ASSERT_EQ(a.size(), b.size()) << what;
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << what << ": byte " << i;
    }
};

// ---- The bytes of a new document ----------------------------------------------------------------

TEST_F(DocumentFileTest, NewDocumentBytes) {
    // The offsets add up as follows: 16 bytes of header, then 36 x 36 cells of 12 bytes, which is
    // 15552, so the settings start at 15568. Their 1024 bytes end at 16592, where the line count
    // stands, followed by the mode count at 16596 and the first mode record at 16600.
    const std::string file = path("new.znl");
    ASSERT_TRUE(app().save(file));
    const std::vector<unsigned char> b = fileBytes(file);

    // Seven magic bytes, the format version 9, and then width and height as 32-bit numbers, 0x24
    // being 36.
    const unsigned char header[] = {0x5A, 0x4F, 0x4E, 0x45, 0x4C, 0x53, 0x21, 0x09, 0x24, 0, 0, 0, 0x24, 0, 0, 0};
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(0, std::memcmp(b.data(), header, 16));
    for (std::size_t i = 16; i < 16 + 15552; ++i) ASSERT_EQ(b[i], 0) << i;

    // The settings record, as the record itself writes it: pointer slots zero.
    std::vector<unsigned char> doc(DocData::kSize);
    // The settings are compared with what toBytes gives now, so this test fixes their place in the
    // file and leaves their inner layout to the tests of the record itself.
    app().docData().toBytes(doc.data());
    EXPECT_EQ(0, std::memcmp(b.data() + 15568, doc.data(), DocData::kSize));
    for (std::size_t slot : {48u, 72u, 96u})
        for (std::size_t i = slot; i < slot + 8; ++i) EXPECT_EQ(b[15568 + i], 0) << i;
    // Offset 4 is cropX1. A bare DocData has 48 there, so 36 shows that starting a new document
    // sets its own canvas size.
    EXPECT_EQ(int32At(b, 15568 + 4), 36);
    EXPECT_EQ(b[15568 + 16], 0x2B);

    EXPECT_EQ(int32At(b, 16592), 0);  // lines
    EXPECT_EQ(int32At(b, 16596), 8);  // modes
    // From here on the records have variable length, so a running position replaces fixed offsets.
    // Each step must advance by exactly what it checked, or all later checks look at the wrong
    // bytes.
    std::size_t at = 16600;
    // The order is that of the modes in the application; a mode's place in this list is also the
    // number used for the current mode, so 1 is Wedgel and 2 is Cubes.
    const char* names[] = {"Standard", "Wedgel", "Cubes", "Starburst", "Bevel", "Plus", "Voronoi", "Custom"};
    for (int m = 0; m < 8; ++m) {
        const std::string name = names[m];
        // A mode record is the name's length, the name without a closing zero, one byte telling
        // whether it is the current mode, and its state. For Standard that is 4 + 8 + 1 bytes
        // before the state begins.
        ASSERT_EQ(int32At(b, at), int(name.size())) << name;
        EXPECT_EQ(std::string(b.begin() + long(at) + 4, b.begin() + long(at + 4 + name.size())), name);
        at += 4 + name.size();
        EXPECT_EQ(b[at], m == 0 ? 1 : 0) << name;
        const std::vector<char> blob = modeBlob(name);
        // The state carries its own length in front, so the record needs no separate one. The
        // bound is checked first because memcmp would otherwise read past a file that is too
        // short.
        ASSERT_LE(at + 1 + blob.size(), b.size()) << name;
        EXPECT_EQ(0, std::memcmp(b.data() + at + 1, blob.data(), blob.size())) << name;
        at += 1 + blob.size();
    }

    // "ZontureData": the placeholder texture, completely.
    const std::string zonture = "ZontureData";
    ASSERT_EQ(std::string(b.begin() + long(at), b.begin() + long(at + zonture.size())), zonture);
    // Data blocks are laid out differently from modes: the name ends with a zero byte, which the +
    // 1 steps over, then come a 32-bit length and that many bytes.
    at += zonture.size() + 1;
    const std::vector<unsigned char> expected = {0x0A, 0x08, 0,    0,    0,                 // version 10, one texture
                                                 0,    0,    0,    0,    0x3F, 0x80, 0, 0,  // rotation 0, scale 1
                                                 0x3F, 0,    0,    0,    0xBF, 0,    0, 0,  // pan 0.5, -0.5
                                                 0x01,                                      // Global
                                                 0x07, 0xFF, 0xFF, 0xFF,                    // no file bytes
                                                 0,                                         // no path
                                                 0,    0,    0,    0,    0,    0,    0, 0,  // modification time
                                                 0,    0,    0,    0,    0,  // sample, wrap, flips, cropped
                                                 0,    0,    0,    0,    0,    0,    0, 0,  // crop left, top
                                                 0,    0,    0,    0,    0,    0,    0, 0,  // width, height: whole image
                                                 0,                                         // no relative path
                                                 0,                                         // Multiply
                                                 0x3F, 0x80, 0,    0,                       // opacity 1
                                                 0,                                         // glow on
                                                 0};                                        // no live update
    // The rows above add up to 64 bytes. The block length in front has its low byte first, while
    // the floats inside the block have their high byte first: 1.0 stands there as 3F 80 00 00. The
    // two orders must not be mixed when fields are added.
    ASSERT_EQ(int32At(b, at), int(expected.size()));
    at += 4;
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + long(at), b.begin() + long(at + expected.size())), expected);
    at += expected.size();

    const std::string version = "VersionData";
    ASSERT_EQ(std::string(b.begin() + long(at), b.begin() + long(at + version.size())), version);
    at += version.size() + 1;
    const std::string text = Util::getVersionString() + " " + Util::getOSDescription();
    // The six bytes beside the text are one leading byte, the four of the version number and the
    // closing zero. With a text of 20 characters the block length would be 26.
    ASSERT_EQ(int32At(b, at), int(text.size() + 6));
    at += 4;
    EXPECT_EQ(b[at], 1);
    EXPECT_EQ(int32At(b, at + 1), 10200);
    EXPECT_EQ(std::string(b.begin() + long(at + 5), b.begin() + long(at + 5 + text.size())), text);
    EXPECT_EQ(b[at + 5 + text.size()], 0);
    // The position plus this block's length has to be the file's size, so a block added at the end
    // makes this test fail until it is described here.
    EXPECT_EQ(at + text.size() + 6, b.size()) << "nothing after the version block";
}

TEST_F(DocumentFileTest, NamedSaveTitlesTheDocument) {
    ZonelApp& a = app();
    // Both marks are set beforehand so that the test can tell them apart: only the one for the
    // named save may be cleared.
    a.mNeedsSave = a.mNeedsAutosave = true;
    const std::string file = path("titled.znl");
    ASSERT_TRUE(a.save(file));
    EXPECT_EQ(a.mFilename, file);
    EXPECT_FALSE(a.mNeedsSave);
    EXPECT_TRUE(a.mNeedsAutosave) << "a named save leaves the pending autosave";
    // The folder is remembered twice, in the running application and in the preferences, and the
    // file goes to the front of the recent list. All three follow from a named save that
    // succeeded.
    EXPECT_EQ(a.mZNLDirectory, tmp.path());
    EXPECT_EQ(Prefs::instance().lastZNLDir, tmp.path());
    EXPECT_EQ(Prefs::instance().recentFiles[0], file);
}

// ---- Read then save ----------------------------------------------------------------------------------

TEST_F(DocumentFileTest, ReadThenSaveGivesTheSameBytes) {
    // The plain document goes first: if it already fails, the richer one below has little to add.
    expectRoundTrip("new");

    ZonelApp& a = app();
    // The canvas shrinks to 5 x 4 cells before anything is painted, so the line put at (100, 120)
    // lies outside the canvas while still inside the grid.
    a.docData().cropX1 = 5;
    a.docData().cropY1 = 4;
    for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 4; ++row) paint(col, row, col * 40, row * 60, 7, 200 + col, (col + row) % 2);
    // Lines: one inside the canvas, one far outside it, a coloured line of width 0 (saved) and a
    // widthless colourless one (not saved).
    a.mLineColors[slotOf(1, 1, 3)] = 0xFF112233;
    a.mLineWidths[slotOf(1, 1, 3)] = 40;
    a.mLineColors[slotOf(100, 120, 29)] = 0x01020304;
    a.mLineWidths[slotOf(100, 120, 29)] = -5;
    // Only the colour is set, so the width stays 0. The colour alone decides whether a line is
    // saved, as the opposite case on the next slot shows.
    a.mLineColors[slotOf(2, 2, 0)] = 0x0000FF00;
    a.mLineWidths[slotOf(4, 3, 5)] = 9;
    giveCustomGlow();
    giveCanvasImage();
    a.docData().zoom = 40.0f;
    a.docData().Zonturing = true;
    a.docData().halftone = true;
    a.docData().tail[500] = 7;  // carried as read

    Texturer& t = *a.mTexturer;
    // The texture list already holds the placeholder at index 0, so the two images become 1 and 2,
    // and three textures are expected after reading.
    t.addImage(writePng(path("tex-a.png"), 8, 6, 3));
    t.addImage(writePng(path("tex-b.png"), 4, 4, 90));
    // The crop stays inside the 8 x 6 image: columns 2 to 6 and rows 1 to 4. The cropped buffer is
    // rebuilt only after all four numbers are set, since it depends on them together.
    t.textures[1].cropX = 2;
    t.textures[1].cropW = 4;
    t.textures[1].cropY = 1;
    t.textures[1].cropH = 3;
    t.textures[1].opacity = 0.25f;
    t.textures[1].blendMode = Texturer::Decal;
    t.textures[1].updateCroppedBuffer();
    t.textures[2].tileMode = 0x81;
    t.textures[2].flipV = true;
    t.liveUpdate = true;
    // A mode other than the first is chosen, because 0 is also what a new document has and would
    // prove nothing after reading.
    a.setCurrentDrawer(2);

    floatSelection(1, 1, 3, 3);
    // Copy 0 came from (1, 1) and now belongs to (4, 0), still inside the 5 x 4 canvas. Its old
    // cell was emptied when it was picked up, so in the file that cell must stay empty while (4,
    // 0) has the colours.
    a.mSelection[0].idx = 4;  // moved one copy to another cell of the canvas
    a.mSelection[0].idy = 0;
    // Kept aside because reading the file empties the selection, and the checks after it still
    // need the colours.
    const std::vector<Zonel> selection = a.mSelection;
    const std::string file = path("rich.znl");
    ASSERT_TRUE(a.save(file));
    // The selection still floats, and the grid under it is as it was.
    ASSERT_EQ(a.mSelection.size(), selection.size());
    // The alpha of the cell under the selection is still 0 in memory, even though the file written
    // a moment ago holds the selection as part of the grid.
    EXPECT_EQ(a.mZonels[1 + 1 * ZonelApp::ZONEL_WIDTH].color[3], 0);

    // The file holds the copies stamped down.
    ASSERT_TRUE(a.read(file, false));
    EXPECT_TRUE(a.mSelection.empty());
    EXPECT_TRUE(cellIs({4, 0, selection[0].color[0], selection[0].color[1], selection[0].color[2],
                        selection[0].color[3], selection[0].texID}));
    // Copy 1 was not moved, so it has to land where it was picked up, at (1, 2).
    EXPECT_TRUE(cellIs({1, 2, selection[1].color[0], selection[1].color[1], selection[1].color[2],
                        selection[1].color[3], selection[1].texID}));
    EXPECT_EQ(a.mZonels[1 + 1 * ZonelApp::ZONEL_WIDTH].color[3], 0) << "the moved copy left its cell empty";
    EXPECT_EQ(a.mLineWidths[slotOf(4, 3, 5)], 0) << "a colourless line is not saved";
    EXPECT_EQ(a.mLineColors[slotOf(2, 2, 0)], 0x0000FF00u);
    EXPECT_EQ(a.mCurrentDrawer, 2);
    ASSERT_EQ(a.mTexturer->textures.size(), 3u);
    EXPECT_TRUE(a.docData().hasCustomGlow);
    ASSERT_NE(a.docData().mCanvasImageBuffer, nullptr);
    // The last byte of the 3 x 2 image, 23 * 10. It can only be right if the PNG was read back in
    // full.
    EXPECT_EQ(a.docData().mCanvasImageBuffer[23], 230);

    // This starts from the document as it was just read, no longer from the one built by hand, and
    // so tests the reader's result as a source for saving.
    expectRoundTrip("rich");
}

// The Wedgel and Cubes settings travel in the document and come back exactly.
TEST_F(DocumentFileTest, DisplayModeSettingsComeBackExactly) {
    ZonelApp& a = app();
    // The modes are taken by position and cast to their own classes, so a change in the order of
    // the modes makes the cast give null and stops the test at once.
    auto* wedgel = dynamic_cast<WedgelDrawer*>(a.mDrawers[1]);
    auto* cubes = dynamic_cast<CubeDrawer*>(a.mDrawers[2]);
    ASSERT_NE(wedgel, nullptr);
    ASSERT_NE(cubes, nullptr);
    // One function sets both states. With k = 0 it gives the values to be saved; with k = 0.1 each
    // of these numbers moves except the light's fixed 0.33 and 0.5, and the three switches turn
    // over, so that reading has something to undo.
    auto setAll = [&](float k) {
        wedgel->width = 0.8f + k;
        wedgel->rowOffset = 0.29f + k;
        wedgel->pitch = -0.35f + k;
        wedgel->deskew = k == 0.0f;
        wedgel->rotate90 = k == 0.0f;
        wedgel->align = k != 0.0f;
        // Called after the fields are set, since the lines are worked out from them.
        wedgel->recalcLines();
        for (int i = 0; i < 3; ++i) {
            cubes->lightLocality[i] = 0.37f + 0.2f * i + k;
            cubes->lightPos[i].r = -0.45f + 0.3f * i + k;
            cubes->lightPos[i].g = 0.15f * i + k;
            cubes->lightColor[i] = QMath::Vec4(0.1f * i + k, 0.33f, 0.77f - k, 0.5f);
        }
    };
    setAll(0.0f);
    // Taken before the save, while the modes hold the first set of values; taken later they would
    // describe the disturbed state.
    const std::vector<char> wedgelBlob = modeBlob("Wedgel"), cubesBlob = modeBlob("Cubes");
    const std::string file = path("modes.znl");
    ASSERT_TRUE(a.save(file));
    // Without this step the read could do nothing at all and the blobs would still agree.
    setAll(0.1f);
    ASSERT_TRUE(a.read(file, false));
    EXPECT_EQ(modeBlob("Wedgel"), wedgelBlob);
    EXPECT_EQ(modeBlob("Cubes"), cubesBlob);
    // Compared exactly, not nearly: the floats travel as their bits, and adding a k of zero leaves
    // 0.29f as it is.
    EXPECT_EQ(wedgel->rowOffset, 0.29f);
    EXPECT_EQ(cubes->lightLocality[0], 0.37f);
    EXPECT_TRUE(wedgel->deskew && wedgel->rotate90 && !wedgel->align);
    a.newFile();
}

TEST_F(DocumentFileTest, FloatingSelectionIsSavedAsDroppedWithoutTouchingTheHistory) {
    ZonelApp& a = app();
    a.docData().cropX1 = a.docData().cropY1 = 8;
    for (int col = 0; col < 8; ++col)
        for (int row = 0; row < 8; ++row) paint(col, row, 10 * col, 10 * row, 5, 255);
    // A floating selection, moved one column right.
    a.addUndoState(UndoField::Selection, "Select");
    // Picks columns 2 to 5 of row 3; after the move they float over columns 3 to 6. The canvas is
    // 8 x 8, so no cell leaves it.
    for (int i = 0; i < 4; ++i) a.selectZonel(&a.mZonels[std::size_t(2 + i + 3 * ZonelApp::ZONEL_WIDTH)], false);
    a.moveSelection(1, 0, false);
    // A full history with two redo steps.
    for (int i = 0; a.mUndoStates.size() < 50 || i < 3; ++i) {
        // Each round is one finished step in the history. The loop goes on until 50 states exist
        // and at least three of them are paints, so that two can be undone. Row 6 keeps clear of
        // the selection in row 3, and the changing green value makes each paint different.
        a.addUndoState(UndoField::Cells, "Paint");
        paint(i % 8, 6, 200, std::uint8_t(i), 0, 255);
        a.finishUndoLayer();
    }
    // Two steps back from the newest leave index 48 with 50 states. A save that added a step of
    // its own would cut off the two that can be redone, which is what the test looks for.
    a.undo();
    a.undo();
    ASSERT_EQ(a.mUndoStates.size(), 50u);
    ASSERT_EQ(a.mUndoIndex, 48);
    const std::vector<Zonel> selection = a.mSelection;
    // Taken as the last thing before the save, so that any difference afterwards comes from the
    // save alone.
    const Fingerprint before = fingerprint();

    const std::string floating = path("floating.znl");
    ASSERT_TRUE(a.save(floating));
    EXPECT_EQ(a.mUndoStates.size(), 50u);
    EXPECT_EQ(a.mUndoIndex, 48);
    ASSERT_EQ(a.mSelection.size(), selection.size());
    for (std::size_t i = 0; i < selection.size(); ++i)
        EXPECT_EQ(a.mSelection[i].storedPart(), selection[i].storedPart());
    Fingerprint after = fingerprint();
    // A named save is meant to change these three, so they are set back to the old values;
    // everything else in the fingerprint then has to be equal.
    after.filename = before.filename;
    after.folder = before.folder;
    after.recent = before.recent;
    // The move marked the document; the save under a name is what clears the mark.
    EXPECT_TRUE(before.needsSave);
    EXPECT_FALSE(after.needsSave);
    // Checked by itself just above and then evened out, so that the comparison of the whole does
    // not fail for this expected change.
    after.needsSave = before.needsSave;
    EXPECT_TRUE(after == before) << "saving changed nothing but the name";
    // The index alone could be right with the later states gone, so one step is really redone and
    // then undone again. That also returns the document to the state the floating file was saved
    // from.
    a.redo();
    EXPECT_EQ(a.mUndoIndex, 49) << "the redo steps are still there";
    a.undo();

    // Dropping the selection for real gives the document that the first save was supposed to
    // describe, and the two files must be the same bytes.
    a.selectNone();
    const std::string dropped = path("dropped.znl");
    ASSERT_TRUE(a.save(dropped));
    EXPECT_EQ(fileBytes(floating), fileBytes(dropped));
}

// ---- The fixtures of older versions ----------------------------------------------------------------

struct FixtureCase {
    // Name of the file in the fixture folder. The cases below fill these fields by position, so
    // their order here must not change.
    std::string file;
    std::string answer;  // ZONELS_AUTO_ANSWER for the read
    // When false, the test only asks that nothing in the application changed, and returns before
    // looking at the title or the check.
    bool reads;
    int alerts;
    std::vector<std::string> logs;  // lines the read logs
    // Whether the document keeps the file's name after reading. The cases that show an alert
    // expect an empty name, so that a save cannot silently replace the original.
    bool titled;
    // Looks at the document after a successful read; it may be null when the alerts and the log
    // say enough.
    std::function<void()> check;
};

class FixtureTest : public DocumentFileTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureTest, ReadsWithItsAlertsLogsAndTitle) {
    const FixtureCase& c = GetParam();
    // A copy in a writable folder, so that only the content decides the title.
    const std::string file = path(c.file);
    // The copy is made byte for byte and overwrites nothing in the fixture folder.
    zt::writeFile(file, zt::readFile(kFixtures + c.file));
    // Set again in each case, as the value stays in the environment of the process after a test
    // ends.
    setenv("ZONELS_AUTO_ANSWER", c.answer.c_str(), 1);
    const Fingerprint before = fingerprint();
    // The position in the log is noted before reading, so lines from earlier work are not counted
    // as this file's.
    const std::size_t mark = logMark();

    // The log is attached to the failure, since it usually tells at which section the reader gave
    // up.
    ASSERT_EQ(app().read(file, false), c.reads) << logSince(mark);
    const std::string log = logSince(mark);
    EXPECT_EQ(alertsSince(mark), c.alerts) << log;
    for (const std::string& line : c.logs) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    if (!c.reads) {
        // A refused file must leave the open document, its name and its marks as they were.
        EXPECT_TRUE(fingerprint() == before);
        return;
    }
    EXPECT_EQ(app().mFilename, c.titled ? file : std::string());
    // A document that was just read has no changes of its own, even when it was upgraded from an
    // old version or repaired.
    EXPECT_FALSE(app().mNeedsSave);
    if (c.check) c.check();
}

const DocData& doc() { return app().docData(); }

INSTANTIATE_TEST_SUITE_P(
    Versions, FixtureTest,
    ::testing::Values(
        FixtureCase{"v0.znl",
                    "no",
                    true,
                    0,
                    {"This is a version 0 file"},
                    true,
                    [] {
                        // Six records lie side by side in row 0, record i in column i. For i = 4
                        // the expected colour is 5, 8, 100, 255 with texture 1.
                        for (int i = 0; i < 6; ++i) EXPECT_TRUE(cellIs(generated(i, i, 0)));
                        EXPECT_EQ(doc().cropX1, 36) << "no settings record: the new document's";
                        EXPECT_FALSE(doc().hasCustomGlow);
                        // With no glow in the file the default pattern is used, which is 256 wide.
                        EXPECT_EQ(doc().mGlowPatternWidth, 256);
                    }},
        FixtureCase{"legacy.znl",
                    "no",
                    true,
                    0,
                    {"This is a version 1 file", "read doc data (4): size:  2 x 2"},
                    true,
                    [] {
                        for (int i = 0; i < 4; ++i) EXPECT_TRUE(cellIs(generated(i, i, 0)));
                        EXPECT_EQ(doc().gridColor[0], 1);
                        EXPECT_EQ(doc().gridColor[2], 3);
                        EXPECT_FLOAT_EQ(doc().glowAmount, 0.5f);
                        EXPECT_FLOAT_EQ(doc().zoom, 26.0f);
                        // The zoom itself stays at 26 as stored; only the index into the fixed
                        // levels is rounded to the nearest.
                        EXPECT_EQ(app().mZoomIndex, 7) << "26 is closest to the level 25";
                    }},
        FixtureCase{"v2.znl",
                    "no",
                    true,
                    0,
                    {"This is a version 2 file"},
                    true,
                    [] {
                        for (int i = 0; i < 3; ++i) EXPECT_TRUE(cellIs(generated(i, i, 0)));
                        EXPECT_EQ(app().mLineColors[31], 0x44332211u);
                        EXPECT_EQ(app().mLineWidths[31], 5);
                    }},
        FixtureCase{"v5.znl",
                    "no",
                    true,
                    0,
                    {"This file was saved with 2 sets of drawer data", "Read Zonturer version 1"},
                    true,
                    [] {
                        // Record 3 has colour 4, 6, 100, 255 and texture 0, and is expected at
                        // column 1 of row 1, so this also tests that records fill the canvas row
                        // by row.
                        EXPECT_TRUE(cellIs(generated(3, 1, 1)));
                        EXPECT_EQ(app().mLineColors[slotOf(1, 1, 2)], 0x08070605u);
                        EXPECT_EQ(app().mLineWidths[slotOf(1, 1, 2)], 3);
                        EXPECT_EQ(app().mCurrentDrawer, 1);
                        ASSERT_EQ(app().mTexturer->textures.size(), 2u);
                        EXPECT_FLOAT_EQ(app().mTexturer->textures[0].rotation, 30.0f);
                    }},
        FixtureCase{"v6-canvas.znl",
                    "no",
                    true,
                    0,
                    {"Read canvas image size of 2 x 1"},
                    true,
                    [] {
                        ASSERT_NE(doc().mCanvasImageBuffer, nullptr);
                        // The first and third channel are the other way round from the windows7
                        // case, which expects 10, 20, 30 for its first pixel. The PNG must exist
                        // as well, although only its presence is checked.
                        const unsigned char swapped[] = {30, 20, 10, 255, 60, 50, 40, 255};
                        EXPECT_EQ(0, std::memcmp(doc().mCanvasImageBuffer, swapped, 8));
                        EXPECT_NE(doc().mCanvasImageBufferCompressed, nullptr);
                        EXPECT_EQ(doc().mCanvasImageWidth, 2);
                    }},
        FixtureCase{"v9.znl",
                    "no",
                    true,
                    0,
                    {"This is a version 9 file", "No pan/zoom info", "Not sure how to handle block Mystery"},
                    true,
                    [] {
                        // Nine records on a canvas three wide: record 5 goes to column 2 of row 1
                        // with colour 6, 10, 100, 255 and texture 2.
                        for (int i = 0; i < 9; ++i) EXPECT_TRUE(cellIs(generated(i, i % 3, i / 3)));
                        EXPECT_EQ(app().mLineColors[slotOf(1, 2, 3)], 0x04030201u);
                        EXPECT_EQ(app().mLineWidths[slotOf(2, 0, 0)], 20) << "edge 31 reads as 0";
                        EXPECT_EQ(app().mLineWidths[slotOf(0, 0, 0)], 0) << "off-grid records are skipped";
                        EXPECT_TRUE(doc().hasCustomGlow);
                        ASSERT_NE(doc().mGlowPatternBuffer, nullptr);
                        EXPECT_EQ(doc().mGlowPatternBuffer[15], 15);
                        // The log line about missing pan and zoom belongs to this value: 25 is
                        // used as the zoom.
                        EXPECT_FLOAT_EQ(doc().zoom, 25.0f);
                        EXPECT_FLOAT_EQ(doc().panX, 1.5f);
                        EXPECT_EQ(app().mCurrentDrawer, 2);
                        ASSERT_EQ(app().mTexturer->textures.size(), 2u);
                        EXPECT_EQ(app().mTexturer->textures[0].tileMode, 0x82);
                    }},
        FixtureCase{"windows7.znl",
                    "no",
                    true,
                    0,
                    {"Shifting Doc Data!"},
                    true,
                    [] {
                        // These fields are checked because the record in this file is shifted:
                        // each one is right only if the reader moved the bytes by the proper
                        // amount before taking them.
                        EXPECT_TRUE(doc().HideGrid);
                        EXPECT_EQ(doc().ZonelTransparency, 100);
                        EXPECT_TRUE(doc().Zonturing);
                        EXPECT_FLOAT_EQ(doc().zoom, 50.0f);
                        // A larger zoom has a smaller index: 50 is level 4 here, while 26 fell to
                        // level 7 in the legacy case.
                        EXPECT_EQ(app().mZoomIndex, 4);
                        EXPECT_FLOAT_EQ(doc().panX, 3.5f);
                        EXPECT_FLOAT_EQ(doc().panY, -2.5f);
                        EXPECT_TRUE(doc().halftone);
                        // The canvas image survives the repair with its own sizes.
                        ASSERT_NE(doc().mCanvasImageBuffer, nullptr);
                        ASSERT_NE(doc().mCanvasImageBufferCompressed, nullptr);
                        EXPECT_EQ(doc().mCanvasImageWidth, 2);
                        EXPECT_EQ(doc().mCanvasImageHeight, 1);
                        const unsigned char pixels[] = {10, 20, 30, 255, 40, 50, 60, 255};
                        EXPECT_EQ(0, std::memcmp(doc().mCanvasImageBuffer, pixels, 8));
                        // The stored PNG and its byte count belong together.
                        int w = 0, h = 0;
                        // The PNG is unpacked again using the byte count from the settings. If the
                        // repair had left a wrong count, this would fail although the pixels above
                        // are fine. The unpacked array belongs to the caller, hence the
                        // unique_ptr.
                        std::unique_ptr<unsigned char[]> again(Util::uncompressImage(
                            doc().mCanvasImageBufferCompressed, w, h, unsigned(doc().CIBufferCompressedSize)));
                        ASSERT_NE(again, nullptr);
                        EXPECT_EQ(0, std::memcmp(again.get(), pixels, 8));
                    }},
        FixtureCase{"znlv6-glow.znl",
                    "no",
                    true,
                    0,
                    {"Might be the ZNLV6 Windows bug", "new size:  2 x 2", "Fixed it!"},
                    true,
                    [] {
                        EXPECT_TRUE(doc().hasCustomGlow);
                        // The width and height are those the reader worked out, as its log line
                        // about the new size says, and the fields after them have to fit as well.
                        EXPECT_EQ(doc().mGlowPatternWidth, 2);
                        EXPECT_EQ(doc().mGlowPatternHeight, 2);
                        EXPECT_EQ(doc().mGlowPatternBuffer[0], 100);
                        EXPECT_TRUE(doc().HideGrid);
                        EXPECT_EQ(doc().ZonelTransparency, 64);
                        EXPECT_TRUE(doc().gridDisabled);
                        EXPECT_TRUE(doc().exportBorders);
                    }},
        FixtureCase{"unknown-mode.znl",
                    "no",
                    true,
                    1,
                    {"display mode, which is not available in this version"},
                    false,
                    [] { EXPECT_EQ(app().mCurrentDrawer, 0); }},
        FixtureCase{"newer-versiondata.znl",
                    "no",
                    true,
                    1,
                    {"ALERT: This file was created with a newer version"},
                    false,
                    nullptr},
        FixtureCase{"v10.znl",
                    "yes",
                    true,
                    2,
                    {"This Zonels version is too new", "ALERT: This file was created with a newer version"},
                    false,
                    [] { EXPECT_TRUE(cellIs(generated(0, 0, 0))); }},
        FixtureCase{"v10.znl", "no", false, 1, {"This Zonels version is too new"}, false, nullptr}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        // The same file appears twice with different answers, so the answer is part of the name
        // and keeps the test names distinct. Characters that are not letters or digits become
        // underscores, as the framework requires: v6-canvas.znl with the answer no becomes
        // v6_canvas_no.
        std::string name = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.answer;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(DocumentFileTest, SamplesAndReadOnlyFilesStayUntitled) {
    const std::string file = path("sample.znl");
    zt::writeFile(file, zt::readFile(kFixtures + "v9.znl"));
    // Remembered before reading, because a sample must leave neither a recent entry nor a new
    // folder behind.
    const std::string recent = Prefs::instance().recentFiles[0];
    const std::string folder = app().mZNLDirectory;
    // The second argument marks the file as a sample. It is writable at this point, so the missing
    // title can only come from that argument.
    ASSERT_TRUE(app().read(file, true));
    EXPECT_TRUE(app().mFilename.empty());
    EXPECT_TRUE(app().mReadOnlyFile.empty());
    EXPECT_FALSE(app().mNeedsSave);
    EXPECT_EQ(Prefs::instance().recentFiles[0], recent);
    EXPECT_EQ(app().mZNLDirectory, folder);

    // Read-only to its reader (root may write anything: the reader is then another user).
    chmod(file.c_str(), 0444);
    // The folder must allow others to pass through it, or the other user could not reach the file
    // at all. Both modes are changed before the user is switched, since only the owner or root may
    // change them.
    chmod(tmp.path().c_str(), 0711);
    // The switch lasts as long as this object, so the rest of the test runs as the other user. If
    // it cannot be made, the part is skipped, because root would see the file as writable.
    const zt::Unprivileged reader;
    if (!reader.failure().empty()) GTEST_SKIP() << "no read-only file case: " << reader.failure();
    ASSERT_TRUE(app().read(file, false));
    EXPECT_TRUE(app().mFilename.empty());
    // The read-only file is kept apart for the window's name and the Save's word.
    EXPECT_EQ(app().mReadOnlyFile, file);
    // The remembered name belongs to the document that was open, so a new document must clear it.
    app().newFile();
    EXPECT_TRUE(app().mReadOnlyFile.empty());
}

// ---- Damaged and hostile files ---------------------------------------------------------------------

// A small document of the current version whose sections lie at known offsets: a 2 x 2 canvas,
// two lines and the eight display modes.
struct Base {
    std::vector<unsigned char> bytes;
    // 16 bytes of header and four cells of 12 bytes: the settings start at 64.
    std::size_t cellsEnd = 16 + 4 * 12;
    // The settings end at 1088, where the line count stands.
    std::size_t docEnd = 16 + 4 * 12 + 1024;
    // Four bytes of count and two records of 17 bytes bring this to 1126. It holds only while
    // makeBase draws exactly two lines that get saved.
    std::size_t linesEnd = 16 + 4 * 12 + 1024 + 4 + 2 * 17;
    // Filled in by makeBase, as it depends on how long the modes' states are.
    std::size_t modesEnd = 0;
};

Base makeBase(const std::string& file) {
    ZonelApp& a = app();
    // Starting from a new document keeps leftovers of a test out of the file; one extra line or
    // texture would shift the sections.
    a.newFile();
    // The fixed offsets in Base are worked out for this 2 x 2 canvas.
    a.docData().cropX1 = a.docData().cropY1 = 2;
    paint(0, 0, 1, 2, 3, 255);
    paint(1, 1, 4, 5, 6, 255);
    a.mLineColors[slotOf(0, 0, 1)] = 0x11111111;
    a.mLineWidths[slotOf(0, 0, 1)] = 3;
    // No width is set for the second line. Its colour is enough to have it saved, which makes up
    // the two records Base counts on.
    a.mLineColors[slotOf(1, 0, 4)] = 0x22222222;
    EXPECT_TRUE(a.save(file));
    Base base;
    base.bytes = fileBytes(file);
    // Steps over the mode count, so the first mode record starts at 1130.
    base.modesEnd = base.linesEnd + 4;
    // Each record adds its name length, the name, the current-mode byte and the state. The states
    // are asked for right after the save, while they are still those in the file. A mode missing
    // from this list would make modesEnd too small and spoil the cases built on it.
    for (const char* name : {"Standard", "Wedgel", "Cubes", "Starburst", "Bevel", "Plus", "Voronoi", "Custom"})
        base.modesEnd += 4 + std::strlen(name) + 1 + modeBlob(name).size();
    return base;
}

struct HostileCase {
    // Shown as the trace of a failure, so it says where the file is cut or which number is wrong.
    std::string name;
    // Gets the sound file and returns new bytes, so one case cannot damage the starting point of
    // the next.
    std::function<std::vector<unsigned char>(const Base&)> make;
};

// Keeps the first size bytes. The size must not exceed the file's own, which holds for the offsets
// in Base.
std::vector<unsigned char> truncated(const Base& b, std::size_t size) {
    return std::vector<unsigned char>(b.bytes.begin(), b.bytes.begin() + long(size));
}

// Works on a copy and leaves the length alone, so the one changed number is the only thing wrong
// with the file.
std::vector<unsigned char> withInt32(const Base& b, std::size_t offset, std::int32_t value) {
    std::vector<unsigned char> out = b.bytes;
    putInt32(out, offset, value);
    return out;
}

// The base file with a header of width x height and no cell records.
std::vector<unsigned char> withoutCells(const Base& b, std::int32_t width, std::int32_t height) {
    std::vector<unsigned char> out = b.bytes;
    // Taking out the 48 bytes of cells moves everything behind them forward. The offsets in Base
    // no longer fit the result, but the header fields at 8 and 12 stay where they are.
    out.erase(out.begin() + 16, out.begin() + long(b.cellsEnd));
    putInt32(out, 8, width);
    putInt32(out, 12, height);
    return out;
}

// A legacy file (no magic) that ends after its header: a version 0 document of no cells.
std::vector<unsigned char> legacyHeader(std::int32_t width, std::int32_t height) {
    // Eight bytes are the whole file: width and height stand at the front, with no magic and no
    // version before them.
    std::vector<unsigned char> out(8);
    putInt32(out, 0, width);
    putInt32(out, 4, height);
    return out;
}

const std::vector<HostileCase>& hostileCases() {
    static const std::vector<HostileCase> cases = {
        {"empty", [](const Base&) { return std::vector<unsigned char>(); }},
        {"magic only", [](const Base& b) { return truncated(b, 7); }},
        {"inside the header", [](const Base& b) { return truncated(b, 13); }},
        {"legacy header cut",
         [](const Base&) {
             // Five bytes: the width is complete and the height has only its first byte.
             return std::vector<unsigned char>{2, 0, 0, 0, 2};
         }},
        {"after the header", [](const Base& b) { return truncated(b, 16); }},
        {"inside the cells", [](const Base& b) { return truncated(b, 30); }},
        {"after the cells", [](const Base& b) { return truncated(b, b.cellsEnd); }},
        {"inside the settings", [](const Base& b) { return truncated(b, b.cellsEnd + 500); }},
        {"after the settings", [](const Base& b) { return truncated(b, b.docEnd); }},
        {"inside the line count", [](const Base& b) { return truncated(b, b.docEnd + 2); }},
        {"inside the lines", [](const Base& b) { return truncated(b, b.docEnd + 4 + 17 + 5); }},
        {"after the lines", [](const Base& b) { return truncated(b, b.linesEnd); }},
        {"inside a mode name", [](const Base& b) { return truncated(b, b.linesEnd + 4 + 4 + 3); }},
        {"before a mode blob", [](const Base& b) { return truncated(b, b.linesEnd + 4 + 4 + 8 + 1); }},
        {"inside a mode blob", [](const Base& b) { return truncated(b, b.linesEnd + 4 + 4 + 8 + 1 + 3); }},
        {"inside the last mode", [](const Base& b) { return truncated(b, b.modesEnd - 2); }},
        {"width 16385", [](const Base& b) { return withInt32(b, 8, 16385); }},
        {"width -1", [](const Base& b) { return withInt32(b, 8, -1); }},
        {"height -1", [](const Base& b) { return withInt32(b, 12, -1); }},
        // A canvas of no cells in either direction: with the cells left in place, and without
        // them, where the rest of the file would read as a sound document with an empty canvas.
        {"width 0", [](const Base& b) { return withInt32(b, 8, 0); }},
        {"height 0", [](const Base& b) { return withInt32(b, 12, 0); }},
        {"0 x 0 without cells", [](const Base& b) { return withoutCells(b, 0, 0); }},
        {"0 x 2 without cells", [](const Base& b) { return withoutCells(b, 0, 2); }},
        {"2 x 0 without cells", [](const Base& b) { return withoutCells(b, 2, 0); }},
        {"legacy 0 x 5", [](const Base&) { return legacyHeader(0, 5); }},
        {"legacy 5 x 0", [](const Base&) { return legacyHeader(5, 0); }},
        {"huge canvas, few bytes",
         [](const Base& b) {
             // 16384 x 16384 cells of 12 bytes would take 3,221,225,472 bytes, more than a signed
             // 32-bit number can hold. The size has to be worked out in a wider type and compared
             // with the file before memory is set aside for it.
             auto out = withInt32(b, 8, 16384);
             putInt32(out, 12, 16384);
             return out;
         }},
        {"negative crop start", [](const Base& b) { return withInt32(b, b.cellsEnd + 0, -1); }},
        {"crop end before start",
         [](const Base& b) {
             // Offsets 8 and 12 of the settings are cropY0 and cropY1, so the canvas would run
             // from row 1 back to row 0.
             auto out = withInt32(b, b.cellsEnd + 8, 1);
             putInt32(out, b.cellsEnd + 12, 0);
             return out;
         }},
        {"empty crop with cells", [](const Base& b) { return withInt32(b, b.cellsEnd + 4, 0); }},
        {"crop beyond the grid",
         [](const Base& b) {
             // The crop is still two columns wide, as the header says, so its size agrees and only
             // its place is wrong: columns 200 and 201 do not exist in a grid of 128.
             auto out = withInt32(b, b.cellsEnd + 0, 200);
             putInt32(out, b.cellsEnd + 4, 202);
             return out;
         }},
        {"negative line count", [](const Base& b) { return withInt32(b, b.docEnd, -1); }},
        {"line count beyond the file", [](const Base& b) { return withInt32(b, b.docEnd, 0x7FFFFFFF); }},
        {"negative mode count", [](const Base& b) { return withInt32(b, b.linesEnd, -5); }},
        {"mode count beyond the records", [](const Base& b) { return withInt32(b, b.linesEnd, 9); }},
        {"mode name length -1", [](const Base& b) { return withInt32(b, b.linesEnd + 4, -1); }},
        {"mode name length 1024",
         [](const Base& b) {
             auto out = b.bytes;
             // The padding puts enough bytes behind the length for a name of 1024 characters. The
             // file can therefore only be refused for the length itself and not for ending too
             // early, which is the next case.
             out.resize(out.size() + 2000, 'x');
             putInt32(out, b.linesEnd + 4, 1024);
             return out;
         }},
        {"mode name beyond the file", [](const Base& b) { return withInt32(b, b.linesEnd + 4, 1000); }},
        {"mode blob length negative", [](const Base& b) { return withInt32(b, b.linesEnd + 4 + 4 + 8 + 1, -2); }},
        {"mode blob beyond the file", [](const Base& b) { return withInt32(b, b.linesEnd + 4 + 4 + 8 + 1, 100000); }},
        {"65,537 records in version 1",
         [](const Base&) {
             std::vector<unsigned char> out = {'Z', 'O', 'N', 'E', 'L', 'S', '!', 1};
             out.resize(16);
             // 257 x 256 makes 65,792 records, just over what 16 bits can count.
             std::int32_t w = 257, h = 256;
             std::memcpy(out.data() + 8, &w, 4);
             std::memcpy(out.data() + 12, &h, 4);
             // All records and 1024 bytes more are really there, so the file is not refused for
             // being short.
             out.resize(16 + std::size_t(w) * h * 12 + 1024, 0);
             return out;
         }},
    };
    return cases;
}

TEST_F(DocumentFileTest, DamagedFilesChangeNothing) {
    // Made first, because makeBase replaces the open document with its own.
    const Base base = makeBase(path("base.znl"));
    // The open document is something else entirely.
    app().newFile();
    paint(5, 5, 9, 9, 9, 255);
    ASSERT_TRUE(app().save(path("open.znl")));
    // Set by hand after the save cleared it, so that a failed read that clears the mark would show
    // in the fingerprint.
    app().mNeedsSave = true;
    const Fingerprint before = fingerprint();

    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = c.make(base);
        const std::string file = path("hostile.znl");
        writeBytes(file, bytes);
        const std::size_t mark = logMark();
        EXPECT_FALSE(app().read(file, false));
        // One alert exactly: the user hears of the file once, however many things are wrong with
        // it.
        EXPECT_EQ(alertsSince(mark), 1) << logSince(mark);
        EXPECT_NE(logSince(mark).find("ALERT: Zonels can't open " + file + ":  This is an invalid zonel file!"),
                  std::string::npos);
        // Reading has to finish checking a file before it changes the open document; a reader that
        // filled the grid as it went would fail here for the files cut near their end.
        EXPECT_TRUE(fingerprint() == before);

        // The same bytes in a buffer of exactly their size: any read past the end is caught.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[std::max<std::size_t>(bytes.size(), 1)]);
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        EXPECT_FALSE(app().readDocument(exact.get(), bytes.size(), file, false));
        EXPECT_TRUE(fingerprint() == before);
    }
}

// Damage the reader repairs or steps over: the document still opens.
TEST_F(DocumentFileTest, RecoverableOddities) {
    const Base base = makeBase(path("base.znl"));
    struct Case {
        std::string name;
        std::vector<unsigned char> bytes;
        std::string log;
        // May be null where the log line is all there is to see.
        std::function<void()> check;
        // The text is what follows the file's name in the alert. Left empty, the case expects no
        // alert at all.
        std::string alert = {};  // the one alert it gives, if any
    };
    std::vector<Case> cases;
    {
        // Blocks cut short: the list ends, the rest of the file counts, the user is told.
        cases.push_back({"block cut short", truncated(base, base.modesEnd + 20), "Got an invalid data block size",
                         [] {
                             // The 20 bytes kept hold the block's name with its zero, 12 bytes,
                             // and its length, 4 bytes, so only 4 of the 64 bytes it promises are
                             // there. Cells and modes come before that and must survive, and one
                             // texture, the placeholder, remains.
                             EXPECT_TRUE(cellIs({1, 1, 4, 5, 6, 255, 0}));
                             EXPECT_EQ(app().mTexturer->textures.size(), 1u);
                         },
                         "could not be read:  its data block"});
    }
    {
        // A canvas wider than the grid: the cells beyond it are skipped, the canvas clamped.
        std::vector<unsigned char> b = {'Z', 'O', 'N', 'E', 'L', 'S', '!', 9};
        b.resize(16);
        std::int32_t w = 130, h = 1;
        std::memcpy(b.data() + 8, &w, 4);
        std::memcpy(b.data() + 12, &h, 4);
        for (int i = 0; i < 130; ++i) {
            const unsigned char c[12] = {static_cast<unsigned char>(i), 0, 0, 255};
            // Each record is 12 bytes, with the column as its red value and full alpha, so a cell
            // that landed in the wrong column can be recognised by its colour.
            b.insert(b.end(), c, c + 12);
        }
        std::vector<unsigned char> d(DocData::kSize);
        DocData fresh;
        // The settings agree with the header about the 130 columns, so nothing but the width of
        // the grid is at odds.
        fresh.cropX1 = 130;
        fresh.cropY1 = 1;
        fresh.toBytes(d.data());
        b.insert(b.end(), d.begin(), d.end());
        b.resize(b.size() + 8, 0);  // no lines, no modes
        cases.push_back({"canvas wider than the grid", b, "Invalid Zonel location:  128, 0",
                         [] {
                             // Columns 128 and 129 are dropped and the canvas ends at 128. The
                             // last cell that fits, column 127, keeps its colour.
                             EXPECT_EQ(app().docData().cropX1, 128);
                             EXPECT_TRUE(cellIs({127, 0, 127, 0, 0, 255, 0}));
                         },
                         "could not be read:  it ends before its last data block"});
    }
    {
        // Version 2 keeps its cells in a grid 256 wide, wider than this one.
        std::vector<unsigned char> b = {'Z', 'O', 'N', 'E', 'L', 'S', '!', 2};
        b.resize(16);
        std::int32_t w = 200, h = 1;
        std::memcpy(b.data() + 8, &w, 4);
        std::memcpy(b.data() + 12, &h, 4);
        b.resize(16 + 200 * 12, 0);
        // Byte 3 of record 150 is its alpha. It is the only byte set among the cells, so it would
        // stand out wherever it was stored.
        b[16 + 150 * 12 + 3] = 255;
        std::vector<unsigned char> d(DocData::kSize);
        DocData fresh;
        fresh.toBytes(d.data());
        b.insert(b.end(), d.begin(), d.end());
        // Four zero bytes are the line count alone. This version 2 file has no mode count after
        // it, unlike the version 9 file above, which needs eight.
        b.resize(b.size() + 4, 0);
        cases.push_back({"version 2 beyond the grid", b, "Invalid Zonel location:  150, 0",
                         [] { EXPECT_EQ(app().mZonels[150].color[3], 0) << "no wrap into the next row"; }});
    }
    {
        // A glow block matching neither its size nor the repaired one: the default glow.
        std::vector<unsigned char> b = base.bytes;
        // Offsets 56 and 60 are the pattern's width and height. 3 x 3 pixels of four bytes need 36
        // bytes, and the block below brings 10.
        putInt32(b, base.cellsEnd + 56, 3);
        putInt32(b, base.cellsEnd + 60, 3);
        const char name[] = "GlowBufferRaw";
        // The size of the array includes the closing zero, which a block name must have. The block
        // goes after the version block at the end of the file.
        b.insert(b.end(), name, name + sizeof name);
        const std::int32_t count = 10;
        b.insert(b.end(), reinterpret_cast<const unsigned char*>(&count),
                 reinterpret_cast<const unsigned char*>(&count) + 4);
        b.resize(b.size() + 10, 7);
        cases.push_back({"glow of no size", b, "using the default glow", [] {
                             EXPECT_FALSE(app().docData().hasCustomGlow);
                             EXPECT_EQ(app().docData().mGlowPatternWidth, 256);
                         }});
    }
    {
        // A version block too short to hold a version.
        std::vector<unsigned char> b = truncated(base, base.modesEnd);
        const char name[] = "VersionData";
        b.insert(b.end(), name, name + sizeof name);
        const std::int32_t count = 3;
        b.insert(b.end(), reinterpret_cast<const unsigned char*>(&count),
                 reinterpret_cast<const unsigned char*>(&count) + 4);
        b.insert(b.end(), {1, 2, 3});
        cases.push_back({"short version block", b, "Ignoring a version block of 3 bytes", nullptr});
    }
    {
        // A zoom that is not a number: the document opens at the target zoom.
        std::vector<unsigned char> b = base.bytes;
        const float nan = std::nanf("");
        // Offset 112 is the zoom and 116 is panX. A comparison with a value that is not a number
        // is always false, so a plain range test written the wrong way round would let it through;
        // the test asks for a finite pan as well.
        std::memcpy(b.data() + base.cellsEnd + 112, &nan, 4);
        std::memcpy(b.data() + base.cellsEnd + 116, &nan, 4);
        cases.push_back({"zoom not a number", b, "No pan/zoom info", [] {
                             EXPECT_FLOAT_EQ(app().docData().zoom, 25.0f);
                             EXPECT_TRUE(std::isfinite(app().docData().panX));
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("odd.znl");
        writeBytes(file, c.bytes);
        const std::size_t mark = logMark();
        ASSERT_TRUE(app().read(file, false)) << logSince(mark);
        // A repair that loses nothing worth telling stays in the log; only the cases that name an
        // alert may show one.
        EXPECT_EQ(alertsSince(mark), c.alert.empty() ? 0 : 1) << logSince(mark);
        if (!c.alert.empty()) {
            EXPECT_NE(logSince(mark).find("ALERT: Part of the file " + file + " " + c.alert), std::string::npos)
                << logSince(mark);
        }
        EXPECT_NE(logSince(mark).find(c.log), std::string::npos) << logSince(mark);
        if (c.check) c.check();
        if (c.alert.empty()) continue;
        // Read as another copy's autosave, the damage names that copy's file, not this run's.
        const std::string other = path("2/Zonels.autosave");
        std::vector<unsigned char> bytes = c.bytes;
        // A new mark, as the first read has already logged the damage under the other name.
        const std::size_t again = logMark();
        // The bytes are passed directly, with an empty file name and the other path as the source.
        // Nothing is written at that path; it only has to turn up in the message.
        ASSERT_TRUE(app().readDocument(bytes.data(), bytes.size(), "", false, other)) << logSince(again);
        EXPECT_NE(logSince(again).find(other + " is incomplete"), std::string::npos) << logSince(again);
    }
}

TEST_F(DocumentFileTest, MissingFileIsNoDocument) {
    // A missing file must not count as an empty document, nor close the one that is open.
    const Fingerprint before = fingerprint();
    EXPECT_FALSE(app().read(path("nothing-here.znl"), false));
    EXPECT_TRUE(fingerprint() == before);
}

// ---- Saves that fail ----------------------------------------------------------------------------------

TEST_F(DocumentFileTest, RefusedSaveKeepsEverything) {
    ZonelApp& a = app();
    const std::string good = path("good.znl");
    // This save has to succeed: it gives the document its name and puts a sound file on the disk,
    // which the failing saves try to replace.
    ASSERT_TRUE(a.save(good));
    paint(3, 3, 1, 1, 1, 255);
    // Both marks are set so that a failed save which clears one of them is noticed.
    a.mNeedsSave = a.mNeedsAutosave = true;
    const std::vector<unsigned char> goodBytes = fileBytes(good);

    struct Case {
        std::string name;
        std::string target;
        // Number of bytes after which writing is made to fail: 0 fails with the first, and -1
        // means no such failure. 5000 falls among the cell records, when part of the new file is
        // already written.
        long long failAfter;
        std::string reason;
        unsigned long long fileSizeLimit = 0;  // a full disk for real: writes past it fail
    };
    // An ordinary file used as a folder in the first case, so the path can never be opened.
    zt::writeFile(path("plain-file"), "not a folder");
    std::vector<Case> cases = {
        {"folder is a file", path("plain-file") + "/doc.znl", -1, ""},
        {"no such folder", path("missing/doc.znl"), -1, ""},
        {"disk full at once", good, 0, "No space left on device"},
        {"disk full midway", good, 5000, "No space left on device"},
        {"disk really full", good, -1, std::strerror(EFBIG), 100},
    };
    // Root may write anything: the writer of this one is then another user.
    std::filesystem::create_directories(path("locked"));
    // The folder has to exist before it is locked; afterwards nothing can be created in it except
    // by root.
    chmod(path("locked").c_str(), 0555);
    chmod(tmp.path().c_str(), 0711);
    cases.push_back({"folder not writable", path("locked") + "/doc.znl", -1, ""});
    std::string missing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZonelApp::sWriteFailureAfterBytes = c.failAfter;
        // Taken before the user is switched and before the save, so both belong to the untouched
        // state.
        const Fingerprint before = fingerprint();
        const std::size_t mark = logMark();
        // Switches the user for the one case that needs it and otherwise does nothing. It ends
        // with each round of the loop.
        const zt::Unprivileged writer(c.name == "folder not writable");
        if (!writer.failure().empty()) {
            missing = "no read-only folder case: " + writer.failure();
            // Skipping the rest leaves no failure armed, because this case has -1 there from the
            // start.
            continue;
        }
        if (c.fileSizeLimit) {
            // The limit lasts only for this block, so the log and the files looked at afterwards
            // are not affected by it.
            zt::FileSizeLimit full(c.fileSizeLimit);
            ASSERT_TRUE(full.set());
            EXPECT_FALSE(a.save(c.target));
        } else {
            EXPECT_FALSE(a.save(c.target));
        }
        // The setting is shared by the whole program, so it is put back before anything else is
        // written.
        ZonelApp::sWriteFailureAfterBytes = -1;
        const std::string log = logSince(mark);
        EXPECT_EQ(alertsSince(mark), 1) << log;
        EXPECT_NE(log.find("ALERT: There was a problem saving the file " + c.target), std::string::npos) << log;
        if (!c.reason.empty()) {
            EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        }
        // The change made since the last good save is still open: same cells, same name, both
        // marks.
        EXPECT_TRUE(fingerprint() == before);
        EXPECT_EQ(a.mFilename, good);
        EXPECT_TRUE(a.mNeedsSave);
        // The new content may not go straight into the old file, since a failure midway would then
        // leave neither the old nor the new document.
        EXPECT_EQ(fileBytes(good), goodBytes) << "the old file stays whole";
        // A failed save must not leave a partial file under the target's name. The good file is
        // excepted, as it was there before.
        EXPECT_FALSE(zt::fileExists(c.target) && c.target != good);
    }
    // Nothing was left behind beside the old file.
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        // A file being written next to its target would have more text after .znl in its name;
        // none may remain after a failure.
        EXPECT_EQ(entry.path().filename().string().find(".znl."), std::string::npos) << entry.path();
    }
    // Reported at the end, so that the cases which can run are tested first.
    if (!missing.empty()) GTEST_SKIP() << missing;
}

// A failed autosave is logged and tried again later. The first failure tells the user, whatever
// its reason, and those after it do not until an autosave has been written again: the work is not
// autosaved until then. No room on the disk is told as such.
TEST_F(DocumentFileTest, AFailedAutosaveWarnsAndTellsOnceUntilOneIsWritten) {
    ZonelApp& a = app();
    const std::string autosave = ZonelApp::getAutosaveName();
    // Compared as a whole, including the folder, because this is the one reason the user can act
    // on directly.
    const std::string noRoom =
        "ALERT: Zonels can't autosave your work:  there is not enough room for it on the disk that holds the folder " +
        Loggin::logDirectory() + ".";
    // Ends at the bracket, since the system's own reason follows and is not fixed here.
    const std::string cantWrite =
        "ALERT: Zonels can't autosave your work:  the autosave file can't be written in the folder " +
        Loggin::logDirectory() + " (";
    struct Case {
        const char* name;
        bool writtenBefore;   // an autosave was written just before
        bool folderInTheWay;  // else no room after 10 bytes
        // Null means that the failure may only go to the log.
        const std::string* told;
    };
    // The order matters, as each case goes on from the state the last one left. The first failure
    // is told, the second is not, and a different reason does not break the silence. Only after an
    // autosave has been written, in the fourth case, is a failure told again, and the fifth is
    // silent once more.
    for (const Case& c : {Case{"no room", true, false, &noRoom}, Case{"no room again", false, false, nullptr},
                          Case{"a folder in the file's place", false, true, nullptr},
                          Case{"a folder in the file's place after an autosave", true, true, &cantWrite},
                          Case{"no room after that", false, false, nullptr}}) {
        SCOPED_TRACE(c.name);
        if (c.writtenBefore) {
            a.mNeedsAutosave = true;
            // An empty name asks for the autosave. It must succeed, as this is what makes the next
            // failure worth telling.
            ASSERT_TRUE(a.save(""));
        }
        if (c.folderInTheWay) {
            // The file is removed first, because a folder cannot be created under a name that is
            // taken.
            std::filesystem::remove(autosave);
            std::filesystem::create_directory(autosave);
        }
        // Just one cause at a time: with the folder in place no write failure is armed, so the
        // reason in the alert is the folder's.
        ZonelApp::sWriteFailureAfterBytes = c.folderInTheWay ? -1 : 10;
        a.mNeedsAutosave = true;
        const std::size_t mark = logMark();
        EXPECT_FALSE(a.save(""));
        ZonelApp::sWriteFailureAfterBytes = -1;
        // The folder is taken away again, so a later case can write its autosave there.
        if (c.folderInTheWay) std::filesystem::remove(autosave);
        const std::string log = logSince(mark);
        EXPECT_EQ(alertsSince(mark), c.told ? 1 : 0) << log;
        if (c.told) EXPECT_EQ(countOf(log, *c.told), 1) << log;
        EXPECT_NE(log.find("WARN"), std::string::npos);
        // The mark stays set after a failure; clearing it would mean that the work is not tried
        // again until the next change.
        EXPECT_TRUE(a.mNeedsAutosave);
    }
}

}  // namespace
