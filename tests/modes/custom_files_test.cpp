// The Custom mode's shape files, SVG import, presets, and what loading a shape does to the
// document's changed flags.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "core/ZonelApp.h"
#include "modes/CustomDrawer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>


namespace {

using dt::TestGrid;
using QMath::Vec3;

// The three constants of this block are set up in the order written, as namespace-scope variables
// of one source file are. They exist for their side effects, which the test bodies rely on;
// nothing here reads their values.
const bool kIsolated = zt::isolateProcessFolders();
const bool kSettingsReady = dt::settingsWithoutFile();
// The lambda turns a plain setenv call into an initialiser, so it takes effect without a main of
// its own. The last argument, 1, replaces a value inherited from the environment.
const bool kUnattended = [] {
    setenv("ZONELS_AUTO_ANSWER", "ok", 1);
    return true;
}();

// GoogleTest builds a new fixture for each test, so shape, flags and folder contents do not carry
// over from one to the next. Members are constructed in the order declared and destroyed in
// reverse: the grid, whose app holds the changed flags, is there before the mode and outlives it.
class CustomFiles : public testing::Test {
protected:
    TestGrid grid{128, 128};
    CustomDrawer mode;
    zt::TempDir dir;

    // Returns the full path, ready to hand to a loader. The table tests pass the same name for
    // every case, so each case must write its text right before loading it.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        zt::writeFile(path, text);
        return path;
    }
    // A snapshot to compare with ==. The failure tests take one before a bad load and expect the
    // same bytes after it; the round-trip tests compare the bytes of two separate modes.
    std::vector<unsigned char> state() { return dt::stateBytes(mode); }
};

// Counts without overlap, since the search resumes after the whole match: "aa" occurs twice in
// "aaaa". The searched text must not be empty, because the position would then never advance.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Places the body directly under the svg root, the only place where the importer accepts a polygon
// or path. Cases about groups bring their own g element in the body.
std::string svgWith(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">\n" + body + "\n</svg>\n";
}

// ---- Shape files ------------------------------------------------------------------------------------

TEST_F(CustomFiles, SaveThenLoadGivesTheSameShape) {
    // The fields set here differ from those of a new mode, so a field dropped by saving or loading
    // shows up in the comparison at the end. Six decimals are enough for these values: -0.6f is
    // written as -0.600000, which reads back as the same float.
    CustomShape s;
    s.points = {{-0.5f, 0.25f, 0}, {0.5f, 0.5f, 0}, {0.25f, -0.5f, 0}, {-0.25f, -0.5f, 0}, {-0.6f, 0, 0}};
    s.rowOffset = 0.25f;
    s.columnAspect = 1.25f;
    s.verticalSpacing = 0.75f;
    s.colHFlip = 1;
    s.rowVFlip = 1;
    s.colAngleDelta = 30.0f;
    s.rowAngleDelta = -15.0f;
    ASSERT_TRUE(mode.setShape(s, true));
    const std::string path = dir.file("shape.zsp");
    ASSERT_TRUE(mode.saveShape(path));
    const std::string text = zt::readFile(path);
    EXPECT_NE(text.find("<offset>0.250000</offset>"), std::string::npos) << text;
    EXPECT_NE(text.find("<VSpacing>0.750000</VSpacing>"), std::string::npos);
    EXPECT_NE(text.find("<colHFlip>1.000000</colHFlip>"), std::string::npos);
    EXPECT_NE(text.find("<colVFlip>0.000000</colVFlip>"), std::string::npos);
    // Besides the XML elements the file carries the shape as lines of assignments and addPoint
    // calls. The leading newline in the searched text pins the assignment to the start of a line.
    EXPECT_NE(text.find("\nmShape.rowOffset = 0.250000;\n"), std::string::npos);
    EXPECT_NE(text.find("addPoint(Vec3(-0.600000, 0.000000, 0));"), std::string::npos);
    EXPECT_LT(text.find("<shape>"), text.find("<!--"));

    const auto saved = state();
    // A second, new mode does the loading, so matching bytes can only come from the file and not
    // from values left in the mode that saved it.
    CustomDrawer other;
    ASSERT_TRUE(other.loadCustomShape(path));
    EXPECT_EQ(dt::stateBytes(other), saved);
}

TEST_F(CustomFiles, DefaultFileText) {
    const std::string path = dir.file("hex.zsp");
    ASSERT_TRUE(mode.saveShape(path));
    const std::string text = zt::readFile(path);
    // No shape was set beforehand, so these are the values of a new mode. The last piece spans two
    // lines and so also fixes that columnAspect directly follows rowOffset.
    for (const char* piece : {"<offset>0.500000</offset>", "<spacing>1.000000</spacing>", "<VSpacing>1.000000</VSpacing>",
                              "<rowHFlip>0.000000</rowHFlip>", "<colAngleDelta>0.000000</colAngleDelta>",
                              "\nmShape.rowOffset = 0.500000;\nmShape.columnAspect = 1.000000;\n"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

// Every number in fixed six-decimal form, flags too: the whole text of a known shape.
TEST_F(CustomFiles, WrittenTextOfAKnownShape) {
    // Starts from a preset and changes one flag and one angle, so the text holds a non-integer
    // aspect, a set flag and a negative number together.
    mode.loadPreset("Diamond");
    CustomShape s = mode.getShape();
    s.colHFlip = 1;
    s.rowAngleDelta = -15.0f;
    ASSERT_TRUE(mode.setShape(s, true));
    const std::string path = dir.file("diamond.zsp");
    ASSERT_TRUE(mode.saveShape(path));
    const std::string text = zt::readFile(path);
    // The comparison is exact, down to spaces and line ends. A deliberate change to the written
    // format therefore needs the fixture in the source tree changed with it.
    EXPECT_EQ(text, zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/tests/modes/fixtures/diamond.zsp"));

    const auto saved = state();
    CustomDrawer other;
    ASSERT_TRUE(other.loadCustomShape(path));
    EXPECT_EQ(dt::stateBytes(other), saved);
    // Flags are written as 1.000000 and 0.000000 but have to come back as the integers 1 and 0.
    EXPECT_EQ(other.mShape.colHFlip, 1);
    EXPECT_EQ(other.mShape.colVFlip, 0);
}

TEST_F(CustomFiles, NamesInAnyCaseAndPointsOnly) {
    // A new mode has spacing 1 and no row flip. Setting 1.5 and 1 first lets the checks below tell
    // a field that was kept from one that was reset to its default.
    CustomShape s = mode.getShape();
    s.columnAspect = 1.5f;
    s.rowHFlip = 1;
    ASSERT_TRUE(mode.setShape(s, true));
    // Only the inner names vary in case. The root stays in lower case, because a root spelled
    // "Shape" is refused, as the bad-file cases show.
    const std::string upper = write("upper.zsp",
                                    "<shape><OFFSET>0.25</OFFSET><vspacing>2</vspacing>"
                                    "<POINT><x>1</x><y>0</y></POINT><point><x>0</x><y>1</y></point>"
                                    "<point><y>-1</y></point></shape>");
    ASSERT_TRUE(mode.loadCustomShape(upper));
    EXPECT_FLOAT_EQ(mode.getRowOffset(), 0.25f);
    EXPECT_FLOAT_EQ(mode.getRowHeight(), 2.0f);
    // Fields the file does not name keep their values.
    EXPECT_FLOAT_EQ(mode.getColumnWidth(), 1.5f);
    EXPECT_EQ(mode.mShape.rowHFlip, 1);
    ASSERT_EQ(mode.mNumPoints, 3);
    // The third point names only y, and its absent x reads as 0. The same x and y rule does not
    // reject the point.
    EXPECT_FLOAT_EQ(mode.mPoints[2].x, 0.0f);
    EXPECT_FLOAT_EQ(mode.mPoints[2].y, -1.0f);
    EXPECT_GT(mode.mMeshVertexCount, 0);

    // No points: nothing of the old outline stays.
    ASSERT_TRUE(mode.loadCustomShape(write("none.zsp", "<shape><offset>0.5</offset></shape>")));
    // Points are the exception to keeping what the file does not name: a file without them empties
    // the outline, and the mesh built from it goes to zero vertices as well.
    EXPECT_EQ(mode.mNumPoints, 0);
    EXPECT_EQ(mode.mMeshVertexCount, 0);
}

TEST_F(CustomFiles, BadShapeFilesChangeNothing) {
    struct Case {
        const char* what;
        std::string text;
        const char* log;
    };
    // A null log means that only the alert is checked. The infinite spacing has no points beside
    // it, but a file without points loads, so the number alone causes the refusal. The NaN case
    // has three points for the same reason: their count is not what fails.
    const Case cases[] = {
        {"root in other case", "<Shape><offset>1</offset><point><x>1</x><y>1</y></point></Shape>",
         "Didn't find the shape elemnt in custom shape file"},
        {"not XML", "<shape><offset>1</offset>", "Unable to load XML file"},
        {"infinite", "<shape><spacing>inf</spacing></shape>", nullptr},
        {"NaN point", "<shape><point><x>nan</x><y>1</y></point><point/><point/></shape>", nullptr},
        {"empty", "", nullptr},
    };
    // Taken once and compared after every case, so a change made by any one of them is noticed.
    // The flag is cleared here too, since it must still be clear after the whole loop.
    const auto before = state();
    grid.app.mNeedsSave = false;
    for (const Case& c : cases) {
        const std::string path = write("bad.zsp", c.text);
        const size_t mark = zt::logMark();
        mode.loadShape(path);
        const std::string log = zt::logSince(mark);
        EXPECT_NE(log.find("ALERT: There was a problem loading the preset file " + path), std::string::npos) << c.what;
        // Exactly one alert: the specific reason searched for below goes to the log without
        // raising a second one.
        EXPECT_EQ(countOf(log, "ALERT: "), 1) << c.what << "\n" << log;
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.what;
        }
        EXPECT_EQ(state(), before) << c.what;
    }
    EXPECT_FALSE(grid.app.mNeedsSave);
    // A missing file.
    EXPECT_FALSE(mode.loadCustomShape(dir.file("missing.zsp")));
    EXPECT_EQ(state(), before);
}

TEST_F(CustomFiles, FailedSaveIsReportedAndKeepsTheOldFile) {
    // The old content is put there first, so a save that fails halfway can be told from one that
    // never touched the target.
    const std::string path = write("shape.zsp", "old");
    {
        // A full disk.
        zt::FileSizeLimit limit(64);
        // Has to hold before going on: without the limit in force the save could succeed and the
        // case would test nothing. The braces around this block end the limit object's life before
        // the later checks.
        ASSERT_TRUE(limit.set());
        const size_t mark = zt::logMark();
        EXPECT_FALSE(mode.saveShape(path));
        EXPECT_NE(zt::logSince(mark).find("ALERT: We're sorry, there was an error saving the file " + path + "."),
                  std::string::npos);
    }
    // Opening the target directly for writing would have emptied it before the failure. The old
    // text must survive whole.
    EXPECT_EQ(zt::readFile(path), "old");
    // A folder that does not exist.
    const std::string nowhere = dir.file("missing/shape.zsp");
    const size_t mark = zt::logMark();
    EXPECT_FALSE(mode.saveShape(nowhere));
    EXPECT_NE(zt::logSince(mark).find("ALERT: We're sorry, there was an error saving the file " + nowhere + "."),
              std::string::npos);
}

// ---- SVG --------------------------------------------------------------------------------------------

TEST_F(CustomFiles, SvgOutlines) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<Vec3> expected;  // empty: only the count is checked
        int count;
    };
    // Outlines are centred and scaled so that here the width spans -1 to 1, the height takes the
    // same scale, and y is flipped because SVG counts it downwards. For the 4 by 2 polygon the
    // scale is 2/4 and the centre (2, 1), so (0, 0) becomes (-1, 0.5). A closing point equal to
    // the first is dropped, leaving 3 of 4. The smooth curve after a line gives 9: the start, the
    // line's end and seven samples.
    const Case cases[] = {
        {"lines", "<path d=\"M0,0 L10,0 L10,10 Z\"/>", {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}, 3},
        {"polygon", "<polygon points=\"0,0 4,0 4,2 0,2\"/>", {{-1, 0.5f, 0}, {1, 0.5f, 0}, {1, -0.5f, 0}, {-1, -0.5f, 0}}, 4},
        {"closed polygon", "<polygon points=\"0,0 1,0 1,1 0,0\"/>", {}, 3},
        {"path wins", "<polygon points=\"0,0 4,0 4,2 0,2\"/><path d=\"M0,0 L10,0 L10,10\"/>", {}, 3},
        {"relative and H/V", "<path d=\"m 0 0 h 2 v 2 h -2 z\"/>", {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}, 4},
        {"smooth after line", "<path d=\"M0 0 l 10 0 s 0 10 -10 10\"/>", {}, 9},
        {"repeated pairs", "<path d=\"M 0 0 2 0 2 2\"/>", {}, 3},
    };
    for (const Case& c : cases) {
        const std::string path = write("shape.svg", svgWith(c.body));
        ASSERT_EQ(mode.importSVGShape(path), "") << c.what;
        // A fatal check, because the loop below indexes the points by the expected list and must
        // not run past those imported.
        ASSERT_EQ(mode.mNumPoints, c.count) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(mode.mPoints[i].x, c.expected[i].x, 1e-5) << c.what << " " << i;
            EXPECT_NEAR(mode.mPoints[i].y, c.expected[i].y, 1e-5) << c.what << " " << i;
        }
        EXPECT_GT(mode.mMeshVertexCount, 0) << c.what;
    }
    // The cubic curve: its start and seven samples ending at its end.
    ASSERT_EQ(mode.importSVGShape(write("c.svg", svgWith("<path d=\"M 0 0 c 0 10 10 10 10 0\"/>"))), "");
    ASSERT_EQ(mode.mNumPoints, 8);
    EXPECT_NEAR(mode.mPoints[0].x, -1.0f, 1e-5);
    // The height comes from the samples, not from the true curve. At t = k/7 its y is 30t(1-t),
    // largest at 3/7 and 4/7 with 360/49 = 7.3469. Half of that times the scale 2/10 gives
    // 0.734694; the real peak of 7.5 would give 0.75.
    EXPECT_NEAR(mode.mPoints[0].y, 0.734694f, 1e-5);
    EXPECT_NEAR(mode.mPoints[7].x, 1.0f, 1e-5);
    EXPECT_NEAR(mode.mPoints[7].y, 0.734694f, 1e-5);
}

TEST_F(CustomFiles, BadSvgFiles) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // The group message is kept for groups that hold a polygon or path, at any depth tried here; a
    // group with only a rect counts as no shape. An empty path and an empty polygon fail with
    // different texts. The value 1e39 fits a double but exceeds the largest float, about 3.4e38. A
    // null error accepts any non-empty message.
    const Case cases[] = {
        {"group", svgWith("<g><path d=\"M0,0 L10,0 L10,10 Z\"/></g>"),
         "The SVG file's shapes sit inside a group.  Only a polygon or path placed directly in the svg element can be "
         "read: ungroup the shape and save the file again."},
        {"nested groups", svgWith("<g><g><polygon points=\"0,0 1,0 1,1\"/></g></g>"),
         "The SVG file's shapes sit inside a group.  Only a polygon or path placed directly in the svg element can be "
         "read: ungroup the shape and save the file again."},
        {"no shape", svgWith("<circle cx=\"5\" cy=\"5\" r=\"4\"/><g><rect width=\"1\" height=\"1\"/></g>"),
         "Didn't find any Polygon elements in the SVG file.  We can't handle curved lines (paths) at the moment"},
        {"no svg root", "<html><path d=\"M0,0 L1,0 L1,1\"/></html>", "No \"SVG\" tag found in document!"},
        {"malformed", "<svg><path d=\"M0,0", "Couldn't open the file"},
        {"missing d", svgWith("<path/>"), "Didn't find enough points in shape!"},
        {"missing points", svgWith("<polygon/>"), "Not enough values found in the file!"},
        {"two points", svgWith("<path d=\"M0,0 L1,1\"/>"), "Didn't find enough points in shape!"},
        {"short polygon", svgWith("<polygon points=\"0,0 1,1 2\"/>"), "Not enough values found in the file!"},
        {"infinite", svgWith("<polygon points=\"0,0 inf,0 1,1\"/>"), nullptr},
        {"beyond float", svgWith("<polygon points=\"0,0 1e39,0 1,1\"/>"), nullptr},
    };
    const auto before = state();
    for (const Case& c : cases) {
        const std::string path = write("bad.svg", c.text);
        // An empty string means success and anything else is the reason for the failure. The text
        // is kept because both ways of loading below must show this same reason.
        const std::string error = mode.importSVGShape(path);
        EXPECT_FALSE(error.empty()) << c.what;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
        }
        EXPECT_EQ(state(), before) << c.what;
        // Dropped on the panel or opened with the panel's Load button: one alert, with the reason.
        for (const auto& load : {std::function<void()>([&] { mode.droppedFile(path); }),
                                 std::function<void()>([&] { mode.loadShape(path); })}) {
            // Marked anew for each way of loading, so that the count below covers one load only.
            const size_t mark = zt::logMark();
            load();
            const std::string log = zt::logSince(mark);
            // The general alert about a problem with the preset file, which loadShape gives for
            // bad shape files, must not come on top of the SVG one.
            EXPECT_EQ(countOf(log, "ALERT: "), 1) << c.what << "\n" << log;
            EXPECT_NE(log.find("ALERT: Sorry, we had an error opening your SVG file:  " + error), std::string::npos) << c.what;
            EXPECT_EQ(state(), before) << c.what;
        }
    }
}

TEST_F(CustomFiles, SvgInputThatImportsWronglyButFinitely) {
    // These bodies strain the path reader: an exponent, two numbers run together as .5.5, arcs and
    // quadratic curves, a curve cut short, a stray letter, and a curve with no starting move. In
    // the last one, the difference between 3e38 and -3e38 no longer fits a float.
    const char* bodies[] = {"<path d=\"M 1e-5 0 L 10 0 L 10 10\"/>", "<path d=\"M.5.5 L 10 0 L 10 10 Z\"/>",
                            "<path d=\"M0 0 A 5 5 0 0 1 10 10 L 0 10 Q 1 2 3 4 T 5 5 C 1 2\"/>",
                            "<path d=\"M0 0 L 10 x 10 10 L 5 5\"/>", "<path d=\"c 1 2 3\"/>",
                            "<path d=\"M0,0 C 3e38 3e38 3e38 -3e38 3e38 3e38 L 1 1\"/>"};
    for (const char* body : bodies) {
        const std::string error = mode.importSVGShape(write("odd.svg", svgWith(body)));
        // Whether an import succeeds is left open; what counts is that no stored coordinate is
        // infinite or NaN. After a refused import the loop looks at the points that were there
        // before.
        for (int i = 0; i < mode.mNumPoints; ++i)
            ASSERT_TRUE(std::isfinite(mode.mPoints[i].x) && std::isfinite(mode.mPoints[i].y)) << body;
        EXPECT_TRUE(error.empty() || mode.mNumPoints >= 0) << body;
    }
}

TEST_F(CustomFiles, SuffixDecidesSvgInAnyCase) {
    // The loader goes by the file's suffix. Read as a shape file this text would be refused for
    // lacking a shape root, so success shows that the mixed-case suffix led to the SVG importer.
    const std::string path = write("shape.SvG", svgWith("<polygon points=\"0,0 2,0 2,2\"/>"));
    ASSERT_TRUE(mode.loadCustomShape(path));
    EXPECT_EQ(mode.mNumPoints, 3);
}

// ---- Presets ----------------------------------------------------------------------------------------

TEST_F(CustomFiles, Presets) {
    // The list is read directly below, so it is built explicitly first.
    mode.makePresets();
    // The order is part of the check, since loadPreset also takes an index: 7 has to mean
    // "Diamond". A preset inserted in the middle shifts the numbers after it.
    const char* names[] = {"Hex", "Circles", "Circles2", "Zeez", "Plus", "Diagonal", "Houndstooth", "Diamond",
                           "Brixels", "Wiggles", "Pixels", "Crystals"};
    ASSERT_EQ(mode.mPresets.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(mode.mPresets[static_cast<std::size_t>(i)].name, names[i]);

    // Gives the mode a flip and a row height that the preset does not have. Unlike a shape file,
    // which leaves unnamed fields alone, a preset must replace them, so both have to be back at 0
    // and 1 afterwards.
    CustomShape flipped = mode.getShape();
    flipped.colHFlip = 1;
    flipped.verticalSpacing = 2.0f;
    ASSERT_TRUE(mode.setShape(flipped, true));
    mode.loadPreset(7);
    EXPECT_FLOAT_EQ(mode.getColumnWidth(), 1.73f);
    EXPECT_EQ(mode.mShape.colHFlip, 0);
    EXPECT_FLOAT_EQ(mode.getRowHeight(), 1.0f);
    EXPECT_EQ(mode.mNumPoints, 4);
    mode.loadPreset(12);  // out of range: nothing
    EXPECT_EQ(mode.mShape.name, "Diamond");

    // Every preset tiles into a consistent mode.
    for (int i = 0; i < 12; ++i) {
        mode.loadPreset(i);
        EXPECT_EQ(mode.mShape.name, names[i]);
        EXPECT_GT(mode.mMeshVertexCount, 0) << names[i];
        // Neighbour directions are numbered 0 to 5, so 6 or more would be no direction at all.
        // Only this upper bound is checked here.
        for (int e = 0; e < mode.mNumPoints; ++e) EXPECT_LT(mode.getNeighborForLine(2, 2, e), 6);
    }
}

TEST_F(CustomFiles, PixelsFillNeverCrossesItsEdgelessDirections) {
    // Cell (4, 4), used below, has cells on every side in this canvas, so a neighbour missing from
    // the result cannot be blamed on the border.
    grid.setCanvas(0, 0, 9, 9);
    mode.loadPreset("Pixels");
    for (int rp = 0; rp < 2; ++rp)
        for (int cp = 0; cp < 2; ++cp) {
            // A set keeps one copy of each direction, so a size of 4 proves that no two of the
            // four edges lead to the same neighbour. It is made anew for each combination of the
            // first two indices.
            std::set<int> used;
            for (int e = 0; e < 4; ++e) {
                const int d = mode.mEdgeNeighbors[rp][cp][e];
                EXPECT_GE(d, 0);
                used.insert(d);
            }
            // Four edges: two of the six directions have no edge.
            EXPECT_EQ(used.size(), 4u);
        }
    // A fill from a cell reaches only cells through the tile's edges: its four edge neighbours.
    Zonel& centre = grid.cell(4, 4);
    std::vector<Zonel*> around = mode.getNeighborsForZonel(&centre);
    EXPECT_EQ(around.size(), 4u);
    for (Zonel* n : around) {
        const Vec3 d = mode.getPosForZonel(n->idx, n->idy) - mode.getPosForZonel(4, 4);
        // On this square tiling an edge neighbour is 1 away and a diagonal one about 1.414, so the
        // distance shows that no diagonal cell slipped in.
        EXPECT_NEAR(std::hypot(d.x, d.y), 1.0f, 1e-3) << n->idx << "," << n->idy;
    }
}

// ---- Flags ------------------------------------------------------------------------------------------

TEST_F(CustomFiles, LoadsMarkTheDocumentChanged) {
    // Saved before any case runs, so the file holds the starting shape. By the time it is dropped,
    // the first case has put "Wiggles" in its place and the load really changes the shape.
    const std::string zsp = dir.file("s.zsp");
    ASSERT_TRUE(mode.saveShape(zsp));
    struct Case {
        const char* what;
        std::function<void()> load;
    };
    // The lambdas only describe the loads; each runs later in the loop, after the flags are
    // cleared.
    const Case cases[] = {{"preset", [&] { mode.loadPreset("Wiggles"); }},
                          {"zsp drop", [&] { mode.droppedFile(zsp); }},
                          {"svg", [&] { mode.loadCustomShape(write("t.svg", svgWith("<polygon points=\"0,0 2,0 2,2\"/>"))); }}};
    for (const Case& c : cases) {
        // Both flags are cleared before every load. Otherwise the first case, or the save above,
        // could leave them set and hide a load that does not mark the document.
        grid.app.mNeedsSave = false;
        grid.app.mNeedsAutosave = false;
        c.load();
        EXPECT_TRUE(grid.app.mNeedsSave) << c.what;
        EXPECT_TRUE(grid.app.mNeedsAutosave) << c.what;
    }
}

}  // namespace
