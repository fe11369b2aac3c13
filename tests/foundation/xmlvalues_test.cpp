// Number text, XML value elements, reading values back and loading XML files.

#include "foundation/Loggin.h"
#include "foundation/UtilXML.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The log and preferences go to a temporary folder, set before anything logs.
const bool gIsolated = zt::isolateProcessFolders();

// Stream printing drops the indentation and line breaks, so the whole tree comes back as one line
// and the tests can compare it as exact text.
std::string printed(const TiXmlNode& node) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.CStr();
}

// An element <v>text</v>, or <v/> for null text.
std::unique_ptr<TiXmlElement> element(const char* text) {
    auto e = std::make_unique<TiXmlElement>("v");
    // LinkEndChild takes ownership of the new text node, which is then freed with the element.
    if (text) e->LinkEndChild(new TiXmlText(text));
    return e;
}

TEST(FloatToString, StripsTrailingZerosAndPoint) {
    // Output is fixed decimal without an exponent: 1e-7f has only zeros in the digits that are
    // kept and becomes "0", while 1.0e38f prints every digit of the nearest float. Only zeros
    // after the point are dropped, so 10 and 10000000000 keep theirs.
    const std::pair<float, const char*> cases[] = {
        {2.0f, "2"},         {10.0f, "10"},  {100.5f, "100.5"},        {0.5f, "0.5"},
        {-0.25f, "-0.25"},   {0.0f, "0"},    {1e-7f, "0"},             {1e10f, "10000000000"},
        {INFINITY, "inf"},   {-INFINITY, "-inf"}, {1.0e38f, "99999996802856924650656260769173209088"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Util::floatToString(value), text) << value;
    EXPECT_EQ(Util::floatToString(std::nanf("")), "nan");
}

TEST(StringToFloat, LeadingNumberOrMinusOne) {
    // Leading spaces and anything after the number are ignored. Since -1 also stands for "no
    // number", a caller can't tell "abc" from a real "-1".
    const std::pair<const char*, float> cases[] = {
        {"3.5", 3.5f}, {"  -2.25xyz", -2.25f}, {"1e3", 1000.0f}, {"abc", -1.0f}, {"", -1.0f}, {"   ", -1.0f},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(Util::stringToFloat(text), value) << '"' << text << '"';
}

TEST(MakeElement, PrintsTheValueForms) {
    // The maker returns a raw pointer that the caller owns; each reset below frees the previous
    // element before the next check.
    std::unique_ptr<TiXmlElement> e(Util::makeElementWithNameAndValue("v", 100.5f));
    EXPECT_EQ(printed(*e), "<v>100.5</v>");

    e.reset(Util::makeElementWithNameAndValue("flag", 1.0f));
    EXPECT_EQ(printed(*e), "<flag>1</flag>");

    // A vector becomes one child element per component: x, y, z for Vec3 and r, g, b, a for Vec4
    // below. Zero components are written too, not left out.
    e.reset(Util::makeElementWithNameAndValue("pos", QMath::Vec3(1.0f, -0.5f, 0.0f)));
    EXPECT_EQ(printed(*e), "<pos><x>1</x><y>-0.5</y><z>0</z></pos>");

    e.reset(Util::makeElementWithNameAndValue("color", QMath::Vec4(1.0f, 0.5f, 0.25f, 0.0f)));
    EXPECT_EQ(printed(*e), "<color><r>1</r><g>0.5</g><b>0.25</b><a>0</a></color>");

    e.reset(Util::makeElementWithNameAndValue("name", std::string("a<b & \"c\"")));
    EXPECT_EQ(printed(*e), "<name>a&lt;b &amp; &quot;c&quot;</name>");
}

// What the writer prints, a parser reads back into the same values.
TEST(MakeElement, ReadsBackThroughAParsedDocument) {
    TiXmlElement root("root");
    // The root lives on the stack and owns the elements linked into it, so none of them needs a
    // delete here.
    root.LinkEndChild(Util::makeElementWithNameAndValue("f", -0.25f));
    root.LinkEndChild(Util::makeElementWithNameAndValue("s", std::string("x < y & z")));
    root.LinkEndChild(Util::makeElementWithNameAndValue("c", QMath::Vec4(0.5f, 0.0f, 1.0f, 0.75f)));
    TiXmlDocument doc;
    doc.Parse(printed(root).c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
    // This pointer belongs to doc and is valid only as long as doc lives.
    TiXmlElement* parsed = doc.RootElement();

    float f = 0;
    EXPECT_TRUE(Util::readValue(parsed->FirstChild("f"), f));
    EXPECT_EQ(f, -0.25f);
    std::string s;
    EXPECT_TRUE(Util::readValue(parsed->FirstChild("s"), s));
    EXPECT_EQ(s, "x < y & z");
    float a = 0;
    // The vector is read one component at a time through its child elements; a is the last of the
    // four, so reaching it also shows that the siblings before it parsed.
    EXPECT_TRUE(Util::readValue(parsed->FirstChild("c")->FirstChild("a"), a));
    EXPECT_EQ(a, 0.75f);
}

TEST(ReadValue, IntegerFormsTruncateAndClamp) {
    struct Case {
        const char* text;
        int asInt;
        unsigned char asByte;
    };
    // The fraction is cut towards zero, values beyond the int range stop at its ends, and text
    // without a number gives -1, as does NaN. The byte equals the low eight bits of that int: 300
    // - 256 = 44, -1 gives 255, and INT_MIN gives 0. 2147483520 is the largest float below 2^31;
    // it fits without clamping, and its low byte is 0x80, or 128.
    const Case cases[] = {
        {"2.9", 2, 2},           {"-1.5", -1, 255},      {"-1", -1, 255},       {"300", 300, 44},
        {"abc", -1, 255},        {"1e10", INT_MAX, 255}, {"-1e10", INT_MIN, 0}, {"inf", INT_MAX, 255},
        {"nan", -1, 255},        {"2147483520", 2147483520, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto e = element(c.text);
        // Neither start value is an expected result in the table, so a read that returned true
        // without writing its output would fail.
        int i = 12345;
        unsigned char b = 77;
        EXPECT_TRUE(Util::readValue(e.get(), i));
        EXPECT_TRUE(Util::readValue(e.get(), b));
        EXPECT_EQ(i, c.asInt);
        // As ints, a mismatch is reported as numbers rather than as characters.
        EXPECT_EQ(int(b), int(c.asByte));
    }
}

TEST(ReadValue, MissingTextKeepsTheValueExceptForText) {
    auto empty = element(nullptr);
    float f = 4.5f;
    int i = 7;
    unsigned char b = 9;
    std::string s = "old";
    EXPECT_FALSE(Util::readValue(empty.get(), f));
    EXPECT_FALSE(Util::readValue(empty.get(), i));
    EXPECT_FALSE(Util::readValue(empty.get(), b));
    EXPECT_FALSE(Util::readValue(empty.get(), s));
    EXPECT_EQ(f, 4.5f);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(s, "") << "the text form empties its output";

    // The calls above emptied s, so it needs text again to show that a null node, unlike an empty
    // element, leaves it alone.
    s = "old";
    EXPECT_FALSE(Util::readValue(static_cast<TiXmlNode*>(nullptr), f));
    EXPECT_FALSE(Util::readValue(static_cast<TiXmlNode*>(nullptr), i));
    EXPECT_FALSE(Util::readValue(static_cast<TiXmlNode*>(nullptr), b));
    EXPECT_FALSE(Util::readValue(static_cast<TiXmlNode*>(nullptr), s));
    EXPECT_EQ(f, 4.5f);
    EXPECT_EQ(s, "old") << "a null node changes nothing";
}

// Each test gets a temporary folder of its own, but the session log is shared by the whole
// process. A test therefore notes the log's size before the call and looks only at what was added
// after it. The log must not have become shorter in between, because substr throws when start lies
// past the end.
struct XmlFiles : ::testing::Test {
    zt::TempDir dir;
    std::string logSince(size_t start) { return Loggin::instance().sessionLog.substr(start); }
};

TEST_F(XmlFiles, LoadsAWellFormedFile) {
    const std::string path = dir.file("ok.xml");
    // The bytes C3 A9 are one two-byte UTF-8 character. The x after them is no hex digit, so it
    // ends the escape; a letter from a to f there would be taken into it.
    zt::writeFile(path, "<?xml version=\"1.0\"?>\n<shape><size>2.5</size><name>h\xC3\xA9x</name></shape>\n");
    std::unique_ptr<TiXmlDocument> doc(Util::loadXmlFile(path));
    ASSERT_NE(doc, nullptr);
    TiXmlElement* root = doc->RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "shape");
    float size = 0;
    EXPECT_TRUE(Util::readValue(root->FirstChild("size"), size));
    EXPECT_EQ(size, 2.5f);
    std::string name;
    EXPECT_TRUE(Util::readValue(root->FirstChild("name"), name));
    EXPECT_EQ(name, "h\xC3\xA9x") << "UTF-8 text passes unchanged";
}

TEST_F(XmlFiles, EmptyPathGivesNullWithoutALogLine) {
    const size_t start = Loggin::instance().sessionLog.size();
    EXPECT_EQ(Util::loadXmlFile(""), nullptr);
    EXPECT_EQ(logSince(start), "");
}

TEST_F(XmlFiles, FailuresGiveNullAndTheTwoErrorLines) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        const char* where;    // expected position text, or nullptr when not checked
    };
    // In the malformed file the third line is "  <c>2</d>": two spaces, three characters of tag
    // and one digit put the wrong end tag at column 7, counted from 1.
    const Case cases[] = {
        {"missing.xml", nullptr, nullptr},
        {"malformed.xml", "<a>\n  <b>1</b>\n  <c>2</d>\n</a>\n", "at row 3, column 7\n"},
        {"empty.xml", "", nullptr},
        {"truncated.xml", "<root><child>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // The test is on the pointer, so "" still creates a file with no bytes, which is a
        // different case from a missing one.
        if (c.content) zt::writeFile(path, c.content);
        const size_t start = Loggin::instance().sessionLog.size();
        EXPECT_EQ(Util::loadXmlFile(path), nullptr);
        const std::string log = logSince(start);
        EXPECT_NE(log.find("ERROR]  Unable to load XML file " + path + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("ERROR]  The error reported was:\n"), std::string::npos) << log;
        if (c.where) {
            EXPECT_NE(log.find(c.where), std::string::npos) << log;
        }
    }
}

// The parser descends once per nesting level; a hostile file must be refused before it runs out
// of stack.
std::string nested(int depth, const std::string& inner = "") {
    // For example, depth 2 with inner "7" gives "<e><e>7</e></e>".
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

TEST(XmlNesting, CountsOnlyRealElementLevels) {
    struct Case {
        std::string text;
        int limit;
        size_t tooDeepAt;  // npos: within the limit
    };
    const size_t no = std::string::npos;
    // The expected offset is that of the '<' of the first start tag beyond the limit, counted from
    // 0. In the comment case, <a> takes 3 characters and the comment 17, so <b> is found at 20. In
    // the quoted case the first tag is 10 characters long, so <b> starts at 10.
    const Case cases[] = {
        {"<a><b><c/></b></a>", 2, no},                             // an empty element adds no level
        {"<a><b><c></c></b></a>", 2, 6},                           // the third start tag is too deep
        {"<a></a><a></a><a></a>", 1, no},                          // siblings do not add up
        {"<a><!-- </a></a> --><b></b></a>", 1, 20},                // end tags inside a comment do not count
        {"<a><![CDATA[</a>]]><b/></a>", 1, no},                    // nor inside CDATA
        {"<a x=\"/>\"><b></b></a>", 1, 10},                        // a quoted '>' does not end the tag
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a><b></b></a>", 1, 36},
        {"<a><b", 1, no},                                          // unfinished: nothing more to descend into
        {"", 1, no},
        {"text < and > only", 1, no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Util::findXmlNestingBeyond(c.text, c.limit), c.tooDeepAt);
    }
}

TEST_F(XmlFiles, TooDeepFileIsRefusedWithThePlace) {
    const std::string path = dir.file("deep.xml");
    zt::writeFile(path, "<?xml version=\"1.0\"?>\n" + nested(100000));
    const size_t start = Loggin::instance().sessionLog.size();
    EXPECT_EQ(Util::loadXmlFile(path), nullptr);
    const std::string log = logSince(start);
    EXPECT_NE(log.find("ERROR]  Unable to load XML file " + path + "\n"), std::string::npos) << log;
    // Each "<e>" is three characters wide and the first kMaxXmlNesting of them are allowed, so the
    // refused tag follows directly after. With a limit of 2 it would stand at column 1 + 3 * 2 =
    // 7. The row is 2 because the declaration has a line of its own.
    const std::string column = std::to_string(1 + 3 * Util::kMaxXmlNesting);
    EXPECT_NE(log.find("ERROR]  The error reported was:\nElements are nested too deeply.\nat row 2, column " +
                       column + "\n"),
              std::string::npos)
        << log;

    // This overwrites the same file with exactly the permitted depth, which pins the limit from
    // the other side: one level fewer allowed would make this load fail.
    zt::writeFile(path, nested(Util::kMaxXmlNesting, "7"));
    std::unique_ptr<TiXmlDocument> doc(Util::loadXmlFile(path));
    ASSERT_NE(doc, nullptr) << "as deep as allowed";
    TiXmlNode* node = doc->RootElement();
    // The root is already level one, so the loop takes one step fewer than the limit to reach the
    // innermost element, which holds the 7.
    for (int i = 1; i < Util::kMaxXmlNesting; ++i) node = node->FirstChild("e");
    int value = 0;
    EXPECT_TRUE(Util::readValue(node, value));
    EXPECT_EQ(value, 7);
}

// Text from outside ends anywhere: inside a multi-byte character, an entity or a tag.
TEST(ParseXml, TextEndingAnywhereFailsCleanly) {
    // The flag says whether parsing must fail. DC starts a two-byte and F0 a four-byte UTF-8
    // character, and here the text stops before the bytes that should follow.
    const std::pair<const char*, bool> cases[] = {
        {"<root><v>1\xDC", true}, {"<root><v>1\xF0", true}, {"<v>&#x", true}, {"<v>&#", true},
        {"<v>&am", true},          {"<v a='", true},
        // The parser takes these as an unfinished comment, CDATA section and declaration.
        {"<!--", false},           {"<![CDATA[", false},      {"<?xml", false},
    };
    for (const auto& [text, fails] : cases) {
        SCOPED_TRACE(text);
        // A fresh error for each text, so a description left by an earlier failure can't show up
        // in a case that succeeds.
        Util::XmlError error;
        std::unique_ptr<TiXmlDocument> doc(Util::parseXml(text, &error));
        // The two results must agree: a null document comes with a description, and a document
        // comes with none.
        EXPECT_EQ(doc == nullptr, fails);
        EXPECT_EQ(error.description.empty(), !fails);
    }
}

TEST(ParseXml, LineEndsAndPlacesAsInAFile) {
    Util::XmlError error;
    // <a> is on row 1, <b> on row 2 and <c></d> on row 3, where the wrong end tag follows three
    // characters and so starts at column 4. Counting CR LF as two ends would give row 4, and
    // ignoring the lone CR would give row 2.
    EXPECT_EQ(Util::parseXml("<a>\r\n<b>\r<c></d>", &error), nullptr);
    EXPECT_EQ(error.row, 3) << "CR LF and a lone CR each end one line";
    EXPECT_EQ(error.column, 4);

    // One level over the limit, with the error object still filled from the failure above:
    // description, row and column must all be replaced. The column follows the same sum as for a
    // file, here on row 1 because nothing precedes the elements.
    EXPECT_EQ(Util::parseXml(nested(Util::kMaxXmlNesting + 1), &error), nullptr);
    EXPECT_EQ(error.description, "Elements are nested too deeply.");
    EXPECT_EQ(error.row, 1);
    EXPECT_EQ(error.column, 1 + 3 * Util::kMaxXmlNesting);
}

}  // namespace
