/*
 * Checks how Settings turns lines of "key = value" text into typed answers and reports the keys it
 * could not find. Text goes through parse into the values map under upper-case keys; getValue
 * looks a key up in any letter case and converts its text, and a key that is not there is noted in
 * the missing map with its type name, from which exitReport builds its table. Tests of conversion
 * and reports feed text straight in through fromText, while tests of reload write real files
 * through the SettingsFile fixture. The last group reads the shipped resources/defaults.txt and
 * checks its keys, types and chosen values. A reader must have tried to load a file before
 * getValue is called, or the process is stopped.
 */
#include "foundation/Settings.h"

#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The source folder comes from the build as a macro, so the tests find the shipped file whatever
// folder they are run from.
const std::string kShippedDefaults = std::string(ZONELS_SOURCE_DIR) + "/resources/defaults.txt";

// A reader over the given text, as if it had been read from a file.
std::unique_ptr<Settings> fromText(const std::string& text) {
    // parse alone does not mark the reader as loaded, and getValue aborts on a reader that never
    // tried to load, so loadAttempted is set by hand. With fileFound also set, exitReport does not
    // end in the warning about a file that wasn't found, and fileName is the name that its table
    // quotes.
    auto settings = std::make_unique<Settings>();
    settings->fileName = "fixture.txt";
    settings->loadAttempted = true;
    settings->fileFound = true;
    settings->parse(text);
    return settings;
}

// A reader over a real file in a temporary folder.
class SettingsFile : public ::testing::Test {
protected:
    // Writes the text over the same path each time and reloads the same reader, so a second call
    // in one test shows what a reload does to state left by the first.
    Settings& load(const std::string& text) {
        zt::writeFile(path, text);
        settings.fileName = path;
        EXPECT_TRUE(settings.reload());
        return settings;
    }
    zt::TempDir dir;
    // Built from dir, which therefore has to be declared above it.
    std::string path = dir.file("defaults.txt");
    Settings settings;
};

// Each input line stands for one rule. Of the two live gridColor lines the first wins, blanks and
// carriage returns around key and value are trimmed, and "a=b=c" keeps only b. A line is dropped
// when its key starts with a digit, a slash, a brace or a non-ASCII byte, or when it has no key or
// a blank value. An underscore or an opening square bracket may start a key, and a last line
// without a line end still counts.
TEST_F(SettingsFile, ParsesTheLineRules) {
    load("# gridColor = 000000ff\r\n"
         "   GridColor \t =   3a3a3aff  \r\n"
         "GRIDCOLOR=ffffffff\r\n"
         "// slashes = 1\n"
         "1digit = 5\n"
         "_under = ok\n"
         "emptyKey=\n"
         "blankValue = \t = x\n"
         "a=b=c\n"
         "noEquals\n"
         "==leading\n"
         "[bracket = 1\n"
         "{brace = 1\n"
         "\xC3\xA9t\xC3\xA9 = 1\n"
         "\n"
         "   \t\r\n"
         "CaseKept = MiXeD Case\r\n"
         "last = no line end");

    // Comparing the whole map also proves that the dropped lines left no entry behind, which
    // looking up single keys would not show.
    const std::map<std::string, std::string> expected = {
        {"GRIDCOLOR", "3a3a3aff"}, {"_UNDER", "ok"}, {"A", "b"}, {"[BRACKET", "1"},
        {"CASEKEPT", "MiXeD Case"}, {"LAST", "no line end"},
    };
    EXPECT_EQ(settings.values, expected);
    EXPECT_TRUE(settings.fileFound);

    for (const char* key : {"gridColor", "GRIDCOLOR", "gridcolor", "gRiDcOlOr"}) {
        std::string value;
        EXPECT_TRUE(settings.getValue(key, value)) << key;
        EXPECT_EQ(value, "3a3a3aff") << key;
    }
    // To the caller, a line dropped while parsing is the same as a key that was never written: the
    // answer is false, the variable keeps its content and the key is noted as missing.
    std::string untouched = "before";
    EXPECT_FALSE(settings.getValue("emptyKey", untouched));
    EXPECT_FALSE(settings.getValue("1digit", untouched));
    EXPECT_EQ(untouched, "before");
    // Missing keys are remembered in the caller's letter case.
    EXPECT_EQ(settings.missing.count("emptyKey"), 1u);
    EXPECT_EQ(settings.missing.count("1digit"), 1u);
}

TEST_F(SettingsFile, ReloadReplacesValuesAndForgetsMissingKeys) {
    load("kept = 1\nremoved = 2\n");
    int value = 0;
    EXPECT_FALSE(settings.getValue("askedBefore", value));
    ASSERT_EQ(settings.missing.size(), 1u);

    load("kept = 3\nadded = 4\n");
    EXPECT_TRUE(settings.missing.empty());
    EXPECT_TRUE(settings.getValue("kept", value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(settings.getValue("added", value));
    EXPECT_FALSE(settings.getValue("removed", value));
    // The one entry is "removed", asked for just above; the request made before the reload is
    // forgotten.
    EXPECT_EQ(settings.missing.size(), 1u);
    EXPECT_EQ(settings.missing.count("askedBefore"), 0u);
}

// Reloading an unchanged file is not parsed again; whatever changed in between, the file or the
// values in memory, the reload still gives exactly what the file says now.
TEST_F(SettingsFile, EveryReloadGivesWhatTheFileSaysNow) {
    using Map = std::map<std::string, std::string>;
    // One thing that can happen between two readings, with the values that the second reading must
    // give.
    struct Case {
        const char* name;
        std::function<void(const std::string& path, Settings&)> between;  // after the first reading
        Map expected;                                // the values of the second
    };
    const std::string first = "GlowR2 = 50\nkept = 1\n";
    // The cases fall into three groups: the file changes, the values in memory change while the
    // file stays the same, or the file disappears for a while. A reload that skips parsing has to
    // notice all three, so comparing the file's text with the last text read is not enough when
    // the map was edited in between.
    const Case cases[] = {
        {"nothing", [](const std::string&, Settings&) {}, {{"GLOWR2", "50"}, {"KEPT", "1"}}},
        // Same length, written at once: a check of size and time alone would miss it.
        {"file rewritten with a value of the same length",
         [](const std::string& path, Settings&) { zt::writeFile(path, "GlowR2 = 60\nkept = 1\n"); }, {{"GLOWR2", "60"}, {"KEPT", "1"}}},
        {"file rewritten shorter", [](const std::string& path, Settings&) { zt::writeFile(path, "kept = 2\n"); }, {{"KEPT", "2"}}},
        {"values emptied in memory", [](const std::string&, Settings& s) { s.values.clear(); },
         {{"GLOWR2", "50"}, {"KEPT", "1"}}},
        {"value changed in memory", [](const std::string&, Settings& s) { s.values["KEPT"] = "9"; },
         {{"GLOWR2", "50"}, {"KEPT", "1"}}},
        {"more text parsed in memory", [](const std::string&, Settings& s) { s.parse("extra = 3\n"); },
         {{"GLOWR2", "50"}, {"KEPT", "1"}}},
        {"file gone and back", [](const std::string& path, Settings& s) {
             std::remove(path.c_str());
             ::testing::internal::CaptureStdout();
             // The failed reload empties the values. When the very same text comes back, it must
             // be parsed again and not be taken for unchanged, or the map would stay empty.
             EXPECT_FALSE(s.reload());
             ::testing::internal::GetCapturedStdout();
             EXPECT_TRUE(s.values.empty());
             zt::writeFile(path, "GlowR2 = 50\nkept = 1\n");
         },
         {{"GLOWR2", "50"}, {"KEPT", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader is shared by all cases, so this reading also has to undo whatever the case
        // before it left in the file and in memory.
        load(first);
        int value = 0;
        // Puts an entry into the missing map, so that the check after the reload shows it is
        // cleared even when the text is the same and parsing is skipped.
        EXPECT_FALSE(settings.getValue("askedBefore", value));
        c.between(path, settings);
        ASSERT_TRUE(settings.reload());
        EXPECT_EQ(settings.values, c.expected);
        EXPECT_TRUE(settings.missing.empty());
        EXPECT_TRUE(settings.fileFound);
    }
}

TEST_F(SettingsFile, MissingFileAnswersFalseAndWarnsAtExit) {
    // A good reading comes first, so there are values for the failed one to clear.
    load("key = 1\n");
    settings.fileName = dir.file("nowhere.txt");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(settings.reload());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unable to find settings file " + settings.fileName + "\n");
    EXPECT_TRUE(settings.loadAttempted);
    EXPECT_FALSE(settings.fileFound);
    EXPECT_TRUE(settings.values.empty());

    int value = 7;
    // The failed reading still counts as an attempt, so this request answers false and does not
    // stop the process.
    EXPECT_FALSE(settings.getValue("key", value));
    EXPECT_EQ(value, 7);
    const std::string report = settings.exitReport();
    EXPECT_NE(report.find("|key                                |     Integer Value          |\n"), std::string::npos);
    const std::string warning =
        "Warning!  The settings file\n \"" + settings.fileName + "\" \nwasn't found.  Please make sure it exists.\n";
    // Without this check a report shorter than the warning would make the subtraction below wrap
    // around, and substr would throw.
    ASSERT_GE(report.size(), warning.size());
    EXPECT_EQ(report.substr(report.size() - warning.size()), warning);
}

// On Linux a folder can often be opened like a file and fails only when it is read, so a
// successful open does not prove that there is a settings file.
TEST_F(SettingsFile, FolderCountsAsUnreadable) {
    settings.fileName = dir.path();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(settings.reload());
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(settings.fileFound);
}

// gridColor is asked for first as text and then as a number, and its single row shows the number's
// type. PRESENT is found in spite of its letter case and gets no row.
TEST(SettingsReport, ListsMissingKeysWithTheLaterTypeName) {
    auto settings = fromText("present = 1\n");
    std::string text;
    int number = 0;
    bool flag = false;
    EXPECT_FALSE(settings->getValue("gridColor", text));
    EXPECT_FALSE(settings->getValue("gridColor", number));
    EXPECT_FALSE(settings->getValue("Zeta", flag));
    EXPECT_FALSE(settings->getValue("alpha", text));
    EXPECT_TRUE(settings->getValue("PRESENT", number));

    // Rows come in key order (byte order: capitals first) and a row's type is the later request's.
    EXPECT_EQ(settings->exitReport(),
              "\n--------Settings Summary--------\n"
              "The following settings were requested by the program, but\n"
              "were not found in the file fixture.txt:\n\n"
              " ___________________________________.____________________________ \n"
              "|               Name                |        Data Type           |\n"
              "|___________________________________|____________________________|\n"
              "|Zeta                               |     Boolean (true or false)|\n"
              "|alpha                              |     Text String            |\n"
              "|gridColor                          |     Integer Value          |\n"
              "|___________________________________|____________________________|\n"
              "\n");
}

TEST(SettingsReport, EmptyWhenNothingIsMissing) {
    auto settings = fromText("a = 1\n");
    int value = 0;
    EXPECT_TRUE(settings->getValue("a", value));
    EXPECT_EQ(settings->exitReport(), "");
}

// Each overload records its own type name, and each variable starts with a value other than zero
// or empty, so a failed request that reset it would show.
TEST(SettingsGetValue, MissingKeysRecordTheirTypeName) {
    auto settings = fromText("");
    int i = 1;
    char c = 'x';
    float f = 2.5f;
    bool b = true;
    std::string s = "s";
    EXPECT_FALSE(settings->getValue("i", i));
    EXPECT_FALSE(settings->getValue("c", c));
    EXPECT_FALSE(settings->getValue("f", f));
    EXPECT_FALSE(settings->getValue("b", b));
    EXPECT_FALSE(settings->getValue("s", s));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, "s");
    const std::map<std::string, std::string> expected = {
        {"i", "Integer Value"}, {"c", "Single Character"}, {"f", "Decimal Value"},
        {"b", "Boolean (true or false)"}, {"s", "Text String"},
    };
    EXPECT_EQ(settings->missing, expected);
}

// A setting's text and the number it must give; kUnchanged stands for text that holds no number.
struct IntCase {
    const char* text;
    int expected;
};

// The prefix chooses the base, as with scanf's %i: 0x800 is 8 * 256 = 2048 and 010 is octal 8.
// Reading stops at the first character that does not fit, so 42abc gives 42. Numbers beyond the
// range of int stop at INT_MAX or INT_MIN, even when they have too many digits for 64 bits.
TEST(SettingsGetValue, IntegersReadLikePercentI) {
    constexpr int kUnchanged = -424242;
    const IntCase cases[] = {
        {"0x800", 2048},       {"010", 8},           {"0X1f", 31},           {"-12", -12},
        {"+7", 7},             {"0", 0},             {"42abc", 42},          {"-0x10", -16},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
        {"99999999999999999999999", INT_MAX},        {"abc", kUnchanged},    {"-", kUnchanged},
        {"x12", kUnchanged},
    };
    for (const IntCase& c : cases) {
        auto settings = fromText(std::string("key = ") + c.text + "\n");
        int value = kUnchanged;
        // True means that the key exists, not that its text could be read: "abc" also answers true
        // and leaves the variable as it was. Callers therefore need a sensible value in the
        // variable beforehand.
        EXPECT_TRUE(settings->getValue("key", value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

struct BoolCase {
    const char* text;
    int expected;  // 0 false, 1 true, -1 unchanged
};

// Words match in any letter case but only as a whole, so "truely" is not taken for true. Any
// number other than zero counts as true, including -1, and text that is neither a known word nor a
// number changes nothing.
TEST(SettingsGetValue, BooleansReadWordsAndNumbers) {
    const BoolCase cases[] = {
        {"no", 0},   {"False", 0}, {"0", 0},     {"FALSE", 0},  {"nO", 0},    {"0x0", 0},
        {"yes", 1},  {"TRUE", 1},  {"2", 1},     {"true", 1},   {"YeS", 1},   {"-1", 1},
        {"abc", -1}, {"truely", -1}, {"on", -1},
    };
    for (const BoolCase& c : cases) {
        // Starting from both values tells "unchanged" from a real answer: "abc" must give false
        // from false and true from true, while "no" must give false from both.
        for (bool initial : {false, true}) {
            auto settings = fromText(std::string("flag = ") + c.text + "\n");
            bool value = initial;
            EXPECT_TRUE(settings->getValue("flag", value)) << c.text;
            EXPECT_EQ(value, c.expected < 0 ? initial : c.expected == 1) << c.text << " from " << initial;
        }
    }
}

struct FloatCase {
    const char* text;
    float expected;
};

// A number may be followed by other text, so 3.5px gives 3.5. Values too large for a float end at
// the largest finite one with their sign, values too small become 0, and "nan" is treated as text
// without a number.
TEST(SettingsGetValue, DecimalsReadLikePercentF) {
    constexpr float kUnchanged = -4242.5f;
    const FloatCase cases[] = {
        {"0.05", 0.05f}, {"-1.5e2", -150.0f}, {"3.5px", 3.5f}, {"+.25", 0.25f}, {"7", 7.0f},
        {"1e99", FLT_MAX}, {"-1e99", -FLT_MAX}, {"1e-99", 0.0f},
        {"abc", kUnchanged}, {"nan", kUnchanged}, {".", kUnchanged},
    };
    for (const FloatCase& c : cases) {
        auto settings = fromText(std::string("number = ") + c.text + "\n");
        float value = kUnchanged;
        EXPECT_TRUE(settings->getValue("number", value)) << c.text;
        EXPECT_FLOAT_EQ(value, c.expected) << c.text;
    }
}

// Only the key is folded to upper case when stored, never the value. Asked for as a character, the
// same setting gives just the first one, so Shift+G reads as S.
TEST(SettingsGetValue, CharactersAndTextsKeepTheirCase) {
    auto settings = fromText("OutlineToolKey = Shift+G\n");
    char key = 0;
    std::string text;
    EXPECT_TRUE(settings->getValue("outlinetoolkey", key));
    EXPECT_TRUE(settings->getValue("OUTLINETOOLKEY", text));
    EXPECT_EQ(key, 'S');
    EXPECT_EQ(text, "Shift+G");
}

// parse fills the values but does not count as loading a file, so the request ends in an abort
// although the key is there.
TEST(SettingsDeathTest, RequestBeforeAnyReadingStopsTheProcess) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so the child does not depend on threads or locks of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The notice goes to standard output; send it where the death test looks.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Settings settings;
            settings.parse("key = 1\n");
            int value = 0;
            settings.getValue("key", value);
        },
        ::testing::KilledBySignal(SIGABRT),
        "\n\n\\*\\*\\*\\*\\*\\*\\*\\*Internal Error\\*\\*\\*\\*\\*\\*\\*\\*\n"
        "Requested a setting before we even tried to load a file.\n"
        "Please contact the support for this software.\n"
        "\\*{30}\n");
}

// The text holds the neighbours of both letter ranges, ` and { around a to z and @ and [ around A
// to Z, to catch a range that is off by one. The bytes above 127 must stay as they are, or UTF-8
// text would be damaged.
TEST(SettingsText, ToUpperChangesOnlyAsciiLetters) {
    std::string text = "abc xyz ABC 09_{}`@[ \xC3\xA9\xFF";
    toUpper(text);
    EXPECT_EQ(text, "ABC XYZ ABC 09_{}`@[ \xC3\xA9\xFF");
}

// The second argument is a set of single separators, not one separator string, so " ," splits at a
// blank as well as at a comma. Runs of separators give no empty pieces, which is why text made
// only of separators gives an empty list, and an empty set leaves the text whole.
TEST(SettingsText, TokenizeGivesNonEmptyRuns) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tokenize("==a==b=", "="), (V{"a", "b"}));
    EXPECT_EQ(tokenize("a b,,c", " ,"), (V{"a", "b", "c"}));
    EXPECT_EQ(tokenize("abc", ""), (V{"abc"}));
    EXPECT_EQ(tokenize("abc", "x"), (V{"abc"}));
    EXPECT_EQ(tokenize("", "="), V{});
    EXPECT_EQ(tokenize("====", "="), V{});
    // The lengths are given because a plain literal would end at the zero byte; here that byte is
    // itself the separator.
    EXPECT_EQ(tokenize(std::string("a\0b", 3), std::string("\0", 1)), (V{"a", "b"}));
}

// ---- The shipped resources/defaults.txt ----

enum class Kind { Int, Float, Bool, Char, Text, Colour };

// A key that the shipped file must hold and the type it is read as.
struct ShippedKey {
    std::string key;
    Kind kind;
};

// OutlineToolKey, ToggleGridKey and FillToolKey are listed twice, as text and as a character,
// because each must be readable in both ways. A key added here is checked for presence and type by
// EveryKeyIsPresentWithItsType.
std::vector<ShippedKey> shippedKeys() {
    std::vector<ShippedKey> keys = {
        {"MaxCanvasWidth", Kind::Int}, {"MaxCanvasHeight", Kind::Int}, {"allowFBO", Kind::Bool},
        {"alwaysDoFullRedraw", Kind::Bool}, {"gridColor", Kind::Colour}, {"allowShaders", Kind::Bool},
        {"GlowR1", Kind::Float}, {"GlowR2", Kind::Float}, {"GlowR3", Kind::Float}, {"GlowR4", Kind::Float},
        {"GlowV1", Kind::Float}, {"GlowV2", Kind::Float}, {"GlowV3", Kind::Float}, {"GlowV4", Kind::Float},
        {"canvasWidth", Kind::Int}, {"canvasHeight", Kind::Int}, {"gridoff", Kind::Bool},
        {"outlineWidth", Kind::Float}, {"canvasColor", Kind::Colour}, {"transparentcanvas", Kind::Bool},
        {"allowFloatTextures", Kind::Bool}, {"alwaysDoPartialRedraw", Kind::Bool},
        {"BrushToolKey", Kind::Text}, {"ColorDropKey", Kind::Text}, {"ColorPickerKey", Kind::Text},
        {"FillToolKey", Kind::Text}, {"LineToolKey", Kind::Text}, {"MarqueeToolKey", Kind::Text},
        {"OutlineToolKey", Kind::Text}, {"ToggleGridKey", Kind::Text}, {"ZoomToolKey", Kind::Text},
        {"isolight0color", Kind::Colour}, {"isolight1color", Kind::Colour}, {"isolight2color", Kind::Colour},
        {"previewForegroundColor", Kind::Bool}, {"wedgelWidth", Kind::Float}, {"wedgelOffset", Kind::Float},
        {"deskewByDefault", Kind::Bool}, {"bevelColor", Kind::Colour}, {"bevelAmount", Kind::Float},
        {"bevelLightAngle", Kind::Float}, {"bevelLightHeight", Kind::Float}, {"gemsColor", Kind::Colour},
        {"gemsBandValue", Kind::Float}, {"gemsWidthValue", Kind::Float}, {"plusAmount", Kind::Float},
        {"plusShift", Kind::Float}, {"customOffset", Kind::Float}, {"customSpacing", Kind::Float},
        {"glowRadius", Kind::Float}, {"glowAmount", Kind::Float},
        // Factory defaults of the preferences.
        {"HQGlow", Kind::Bool}, {"UseNativeColorPicker", Kind::Bool}, {"DynamicZoom", Kind::Bool},
        {"CheckForUpdates", Kind::Bool}, {"ShowTipsAtStartup", Kind::Bool}, {"HQLinePreview", Kind::Bool},
        {"PreviewAA", Kind::Bool}, {"OutlineToolKey", Kind::Char}, {"ToggleGridKey", Kind::Char},
        {"FillToolKey", Kind::Char}, {"CurrentStartupTip", Kind::Int}, {"ForegroundColor", Kind::Colour},
        {"BackgroundColor", Kind::Colour}, {"TabletMode", Kind::Int}, {"ScrollToZoom", Kind::Bool},
        {"ShaderCrashDetected2", Kind::Bool}, {"LaunchCount", Kind::Int}, {"LastVersion", Kind::Int},
        {"LastBuild", Kind::Int}, {"RenderOptionsX", Kind::Int}, {"RenderOptionsY", Kind::Int},
        {"VersionSkipped", Kind::Int}, {"AllowTurboMode", Kind::Bool}, {"LightUpGrid", Kind::Bool},
        {"NoFBO", Kind::Bool}, {"TextureCols", Kind::Int}, {"TextureRows", Kind::Int}, {"ExpOn", Kind::Bool},
        {"ExpUnlocked", Kind::Bool}, {"PublicBetaVersionChecking", Kind::Bool},
    };
    // Adds customTile1 to customTile9.
    for (int i = 1; i <= 9; ++i) keys.push_back({"customTile" + std::to_string(i), Kind::Colour});
    return keys;
}

// Accepts exactly eight hexadecimal digits in lower case, such as 3a3a3aff; capitals or a leading
// # are refused.
bool isColourText(const std::string& text) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

TEST(ShippedDefaults, EveryKeyIsPresentWithItsType) {
    Settings settings;
    settings.fileName = kShippedDefaults;
    ASSERT_TRUE(settings.reload());

    for (const ShippedKey& entry : shippedKeys()) {
        SCOPED_TRACE(entry.key);
        // A value of the right type reads the same whatever the caller held before.
        switch (entry.kind) {
        case Kind::Int: {
            // getValue answers true even for text it cannot read and then leaves the variable
            // alone. Two different starting values reveal that: with unreadable text a and b would
            // keep them and differ, while a real number makes them equal.
            int a = 123456789, b = -123456789;
            ASSERT_TRUE(settings.getValue(entry.key, a));
            settings.getValue(entry.key, b);
            EXPECT_EQ(a, b);
            break;
        }
        case Kind::Float: {
            float a = 12345.5f, b = -12345.5f;
            ASSERT_TRUE(settings.getValue(entry.key, a));
            settings.getValue(entry.key, b);
            EXPECT_EQ(a, b);
            break;
        }
        case Kind::Bool: {
            // With only two possible values, starting from both is the one way to see that the
            // text was understood.
            bool a = false, b = true;
            ASSERT_TRUE(settings.getValue(entry.key, a));
            settings.getValue(entry.key, b);
            EXPECT_EQ(a, b);
            break;
        }
        case Kind::Char: {
            // Zero marks "nothing read", so any character from the file differs from it.
            char c = 0;
            ASSERT_TRUE(settings.getValue(entry.key, c));
            EXPECT_NE(c, 0);
            break;
        }
        case Kind::Text:
        case Kind::Colour: {
            std::string text;
            ASSERT_TRUE(settings.getValue(entry.key, text));
            EXPECT_FALSE(text.empty());
            if (entry.kind == Kind::Colour) {
                EXPECT_TRUE(isColourText(text)) << text;
            }
            break;
        }
        }
    }
    // Has to come before the request for LastZNLDir, which adds a missing key of its own.
    EXPECT_TRUE(settings.missing.empty());
    // Each user's own folder is the only default the file leaves out.
    std::string folder;
    EXPECT_FALSE(settings.getValue("LastZNLDir", folder));
    settings.missing.clear();
}

TEST(ShippedDefaults, ToolKeysAreTheFormKeysAndTheRestAreFree) {
    Settings settings;
    settings.fileName = kShippedDefaults;
    ASSERT_TRUE(settings.reload());
    const std::map<std::string, std::string> formKeys = {
        {"BrushToolKey", "B"}, {"LineToolKey", "L"}, {"FillToolKey", "G"}, {"MarqueeToolKey", "M"},
        {"OutlineToolKey", "Shift+G"}, {"ZoomToolKey", "Z"}, {"ToggleGridKey", "O"},
    };
    // Compares the full text, since Shift+G for the outline tool and G for the fill tool share a
    // letter and differ only in the modifier.
    for (const auto& [key, expected] : formKeys) {
        std::string value;
        EXPECT_TRUE(settings.getValue(key, value));
        EXPECT_EQ(value, expected) << key;
    }
    // Keys taken by the form's other tools and by the canvas's own keyboard.
    const std::string taken = "BLGMZOESWXAH";
    for (const char* key : {"ColorDropKey", "ColorPickerKey"}) {
        std::string value;
        ASSERT_TRUE(settings.getValue(key, value));
        // The search below looks at the first character only, so the value must be a single one;
        // an empty value would also give it nothing meaningful to look for.
        ASSERT_EQ(value.size(), 1u) << key;
        EXPECT_EQ(taken.find(value[0]), std::string::npos) << key << " = " << value;
    }
    std::string drop, picker;
    settings.getValue("ColorDropKey", drop);
    settings.getValue("ColorPickerKey", picker);
    // Both keys may be free of the form's letters and still collide with each other, which the
    // loop above does not notice.
    EXPECT_NE(drop, picker);
}

// Pins the exact values of some shipped settings, so an edit of the file that changes one of them
// fails here, although the type checks above would let it pass.
TEST(ShippedDefaults, ReaderDefaultsAreKept) {
    Settings settings;
    settings.fileName = kShippedDefaults;
    ASSERT_TRUE(settings.reload());
    int i = 0;
    float f = 0;
    // Starts as true because the file's value is false; starting from false, text that could not
    // be read would look like the right answer.
    bool b = true;
    std::string s;
    EXPECT_TRUE(settings.getValue("MaxCanvasWidth", i));
    EXPECT_EQ(i, 512);
    EXPECT_TRUE(settings.getValue("MaxCanvasHeight", i));
    EXPECT_EQ(i, 512);
    EXPECT_TRUE(settings.getValue("canvasWidth", i));
    EXPECT_EQ(i, 36);
    EXPECT_TRUE(settings.getValue("GlowR4", f));
    EXPECT_FLOAT_EQ(f, 120.0f);
    EXPECT_TRUE(settings.getValue("GlowV1", f));
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_TRUE(settings.getValue("wedgelWidth", f));
    EXPECT_FLOAT_EQ(f, 1.1547f);
    EXPECT_TRUE(settings.getValue("alwaysDoFullRedraw", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(settings.getValue("gridColor", s));
    EXPECT_EQ(s, "3a3a3aff");
    EXPECT_TRUE(settings.getValue("canvasColor", s));
    EXPECT_EQ(s, "3f3f3fff");
    EXPECT_TRUE(settings.getValue("isolight1color", s));
    EXPECT_EQ(s, "330000ff");
}

}  // namespace
