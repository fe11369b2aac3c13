#pragma once
// How numbers, vectors and texts look in the program's XML files (the XML export, the display
// modes' elements, custom shapes, texture defaults, the tips file and the update-check answer),
// and the loader of XML files.

#include "foundation/QMath.h"

#include <cstddef>
#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace Util {

// "%f", then trailing zeros and a trailing point removed: 2 -> "2", 100.5 -> "100.5",
// 1e-7 -> "0". Infinity and not-a-number keep the C library's text.
std::string floatToString(float value);
// The leading number of the text as "%f" reads it (leading blanks skipped, the rest ignored);
// -1 when the text does not begin with a number.
float stringToFloat(std::string text);

// New elements; the caller links them into a document, which then owns them.
// <name>floatToString(value)</name>
TiXmlElement* makeElementWithNameAndValue(std::string name, float value);
// <name><x>..</x><y>..</y><z>..</z></name>
TiXmlElement* makeElementWithNameAndValue(std::string name, QMath::Vec3 value);
// <name><r>..</r><g>..</g><b>..</b><a>..</a></name>
TiXmlElement* makeElementWithNameAndValue(std::string name, QMath::Vec4 value);
// <name>text</name> (the writer escapes the text)
TiXmlElement* makeElementWithNameAndValue(std::string name, std::string value);

// Each reads the text of the node's first child (an element's text). A null node, or one without
// children, gives false and leaves out as it was, except the text form, which empties out when the
// node has no children.
bool readValue(TiXmlNode* node, float& out);
// The number truncated toward zero and clamped to the int range; not-a-number gives -1.
bool readValue(TiXmlNode* node, int& out);
// The low 8 bits of the int form's value (-1 gives 255, 300 gives 44).
bool readValue(TiXmlNode* node, unsigned char& out);
bool readValue(TiXmlNode* node, std::string& out);

// Elements nested deeper than this are refused: the parser descends once per level and would run
// out of stack on a hostile file long before any real document gets close.
constexpr int kMaxXmlNesting = 256;

// The offset of the first start tag in XML text that nests elements deeper than maxDepth, or
// std::string::npos when none does. Comments, CDATA sections, declarations and processing
// instructions are skipped as the parser skips them.
std::size_t findXmlNestingBeyond(std::string_view text, int maxDepth);

// Why XML text could not be parsed, and where (row and column from 1; 0 when not known).
struct XmlError {
    std::string description;
    int row = 0;
    int column = 0;
};

// Parses XML text (UTF-8): a new document that the caller deletes, or null, with the reason in
// error when one is given. Every parse of XML from outside (files, downloads) goes through here:
// nesting beyond kMaxXmlNesting is refused before parsing, line ends are normalised as for a file,
// and the parser never reads past the end of the text.
TiXmlDocument* parseXml(std::string text, XmlError* error = nullptr);

// A new parsed document (UTF-8) that the caller deletes, or null for an empty path or a file that
// cannot be read or parsed (nesting beyond kMaxXmlNesting included); the two ERROR lines then
// tell why and where (row and column from 1).
TiXmlDocument* loadXmlFile(std::string path);

}  // namespace Util
