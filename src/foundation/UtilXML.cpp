/*
 * Converts values to and from TinyXML elements and loads XML text. Writing goes through
 * floatToString and textElement; vectors become one child element per component. Reading takes the
 * first child's text, and the numeric forms all pass through stringToFloat. loadXmlFile reads the
 * bytes and hands them to parseXml, which normalises line ends, measures the nesting, pads the
 * text and only then lets the recursive parser run. Elements and documents are returned as raw
 * pointers that the caller has to link or delete.
 */
#include "foundation/UtilXML.h"

#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/UtilPaths.h"

#include <QByteArray>
#include <QFile>

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Truncates toward zero, clamped to the int range; not-a-number gives -1.
int truncateToInt(float value) {
    if (std::isnan(value)) return -1;
    // The bound is 2^31, which a float holds exactly; INT_MAX itself would be rounded up to it.
    // Converting a value outside the int range would be undefined.
    if (value >= 2147483648.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return int(value);
}

// The text of the node's first child, or null when there is none.
const char* firstChildText(TiXmlNode* node) {
    TiXmlNode* child = node->FirstChild();
    return child ? child->Value() : nullptr;
}

// Zero bytes behind the text handed to the parser (a UTF-8 lead byte makes it step up to three
// bytes ahead at once).
constexpr std::size_t kParserPadding = 16;

// Where the parser sees the start of an element name.
bool isNameStart(unsigned char c) { return c >= 127 || std::isalpha(c) || c == '_'; }

// The whole file, or false when it cannot be read.
// Only a regular file is read: a pipe or a device would block the program.
bool readWholeFile(const std::string& path, std::string& out) {
    QFile file;
    if (!Util::openRegularFile(file, path)) return false;
    QByteArray bytes;
    // Both checks are needed for a complete read: the result of readAll and the error state left
    // on the file.
    if (Util::readAll(file, bytes) != Util::ReadResult::Read || file.error() != QFileDevice::NoError) return false;
    out.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

// The element owns its text node once linked, so deleting the element, or the tree it is linked
// into, frees both.
TiXmlElement* textElement(const std::string& name, const std::string& text) {
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(text));
    return element;
}

}  // namespace

namespace Util {

std::string floatToString(float value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%f", double(value));
    std::string text;
    if (n < int(sizeof buffer)) {
        text.assign(buffer, std::size_t(n));
    } else {  // very large values have many integer digits
        text.resize(std::size_t(n) + 1);
        std::snprintf(text.data(), text.size(), "%f", double(value));
        text.resize(std::size_t(n));
    }
    // Infinity and not-a-number have no point and leave here unchanged.
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // Stripping zeros stops at the point, so 100.000000 becomes "100." and then "100", with its
    // own zeros kept.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

float stringToFloat(std::string text) {
    ScopedBlock block("stringToFloat");
    float value = -1.0f;
    if (std::sscanf(text.c_str(), "%f", &value) != 1) return -1.0f;
    return value;
}

TiXmlElement* makeElementWithNameAndValue(std::string name, float value) {
    return textElement(name, floatToString(value));
}

TiXmlElement* makeElementWithNameAndValue(std::string name, QMath::Vec3 value) {
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(makeElementWithNameAndValue("x", value.x));
    element->LinkEndChild(makeElementWithNameAndValue("y", value.y));
    element->LinkEndChild(makeElementWithNameAndValue("z", value.z));
    return element;
}

TiXmlElement* makeElementWithNameAndValue(std::string name, QMath::Vec4 value) {
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(makeElementWithNameAndValue("r", value.r));
    element->LinkEndChild(makeElementWithNameAndValue("g", value.g));
    element->LinkEndChild(makeElementWithNameAndValue("b", value.b));
    element->LinkEndChild(makeElementWithNameAndValue("a", value.a));
    return element;
}

TiXmlElement* makeElementWithNameAndValue(std::string name, std::string value) { return textElement(name, value); }

// True means that there was text, not that it was a number: "abc" sets out to -1 and still returns
// true.
bool readValue(TiXmlNode* node, float& out) {
    ScopedBlock block("readValuefloat");
    if (!node) return false;
    const char* text = firstChildText(node);
    if (!text) return false;
    out = stringToFloat(text);
    return true;
}

bool readValue(TiXmlNode* node, int& out) {
    ScopedBlock block("readValueint");
    if (!node) return false;
    const char* text = firstChildText(node);
    if (!text) return false;
    // The value passes through a float, so integers beyond 2^24 can lose their last digits:
    // "16777217" reads as 16777216.
    out = truncateToInt(stringToFloat(text));
    return true;
}

bool readValue(TiXmlNode* node, unsigned char& out) {
    ScopedBlock block("readValuechar");
    if (!node) return false;
    const char* text = firstChildText(node);
    if (!text) return false;
    // Going through unsigned makes negative values wrap in a defined way: -2 becomes 0xFFFFFFFE,
    // and its low byte is 254.
    out = static_cast<unsigned char>(unsigned(truncateToInt(stringToFloat(text))) & 0xFFu);
    return true;
}

bool readValue(TiXmlNode* node, std::string& out) {
    ScopedBlock block("readValuestring");
    if (!node) return false;
    const char* text = firstChildText(node);
    if (!text) {
        out.clear();
        return false;
    }
    out = text;
    return true;
}

// One forward pass with a depth counter and no recursion, so deep input costs this check no stack.
// With maxDepth 2, "<a><b><c>" returns 6, the offset of <c>.
std::size_t findXmlNestingBeyond(std::string_view text, int maxDepth) {
    const std::size_t n = text.size();
    int depth = 0;
    std::size_t i = 0;
    auto skipPast = [&](std::size_t from, std::string_view end) {
        const std::size_t at = text.find(end, from);
        // A construct that is never closed runs to the end of the text, which ends the scan.
        return at == std::string_view::npos ? n : at + end.size();
    };
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        // Comments and CDATA must be recognised before the general case at the bottom, which stops
        // at the first '>': in "<!-- a > <b> -->" it would go on to count <b>.
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("</")) {
            // Held at zero, because a stray end tag would otherwise push the count negative and
            // let later elements nest deeper than allowed.
            if (depth > 0) --depth;
            i = skipPast(i + 2, ">");
        } else if (rest.size() > 1 && isNameStart(static_cast<unsigned char>(rest[1]))) {
            // A start tag: up to its '>', quoted attribute values skipped.
            std::size_t j = i + 1;
            char quote = 0;
            for (; j < n; ++j) {
                const char c = text[j];
                // Inside quotes only the same quote character matters, so the '>' in <a t="x>y">
                // does not end the tag.
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= n) return std::string::npos;  // unfinished: the parser stops here
            // The '/' test comes first, so an element closed in its own tag, such as <a/>, adds no
            // level.
            if (text[j - 1] != '/' && ++depth > maxDepth) return i;
            i = j + 1;
        } else {
            i = skipPast(i + 1, ">");  // declarations, processing instructions, stray '<'
        }
    }
    return std::string::npos;
}

TiXmlDocument* parseXml(std::string text, XmlError* error) {
    // Line ends become "\n", as the parser's own file loader makes them.
    std::string normalised;
    // Reserves room for the padding as well, so appending it later needs no new allocation.
    normalised.reserve(text.size() + kParserPadding);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalised += '\n';
            // Takes "\r\n" as one line end: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            normalised += text[i];
        }
    }

    // Must come before Parse, which is where the recursion happens. It scans the normalised text,
    // so counting '\n' is enough to find the row.
    const std::size_t tooDeep = findXmlNestingBeyond(normalised, kMaxXmlNesting);
    if (tooDeep != std::string::npos) {
        if (error) {
            const std::size_t lineStart = normalised.rfind('\n', tooDeep);
            error->description = "Elements are nested too deeply.";
            error->row = 1 + int(std::count(normalised.begin(), normalised.begin() + std::ptrdiff_t(tooDeep), '\n'));
            // Counts bytes from the line's start: a tag at offset 4 in "<a>\n<b>" has its line
            // break at 3, giving row 2, column 1.
            error->column = 1 + int(tooDeep - (lineStart == std::string::npos ? 0 : lineStart + 1));
        }
        return nullptr;
    }

    // The parser can step a few bytes past the end of text that ends inside a multi-byte
    // character or an entity; behind the text it finds only zero bytes.
    normalised.append(kParserPadding, '\0');
    auto* document = new TiXmlDocument;
    document->Parse(normalised.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document->Error()) {
        if (error) {
            // The error details are copied out before the document that holds them is deleted.
            error->description = document->ErrorDesc();
            error->row = document->ErrorRow();
            error->column = document->ErrorCol();
        }
        delete document;
        return nullptr;
    }
    return document;
}

TiXmlDocument* loadXmlFile(std::string path) {
    ScopedBlock block("loadXmlFile");
    if (path.empty()) return nullptr;

    XmlError error;
    TiXmlDocument* document = nullptr;
    std::string text;
    if (readWholeFile(path, text)) {
        document = parseXml(std::move(text), &error);
    } else {
        // Row and column stay 0 here, as no text was parsed.
        error.description = "Failed to open file";
    }
    if (!document) {
        Loggin::instance()(LogLevel::Error, "Unable to load XML file %s\n", path.c_str());
        Loggin::instance()(LogLevel::Error, "The error reported was:\n%s\nat row %i, column %i\n",
                           error.description.c_str(), error.row, error.column);
        return nullptr;
    }
    // TinyXML keeps a document's file name as its value; parsing from memory does not set it.
    document->SetValue(path);
    return document;
}

}  // namespace Util
