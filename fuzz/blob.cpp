// Fuzz target "blob": the bounded blob reader driven by the input, then the XML value readers on
// the same bytes read as XML text.

#include "foundation/UtilBytes.h"
#include "foundation/UtilXML.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"

namespace {

// Terminates because each pass consumes at least the kind byte, and a failed reader must report
// its end.
void readBlob(const uint8_t* data, size_t size) {
    BlobReader in(data, size);
    // Each step reads a kind byte and then one field of that kind.
    while (!in.atEnd()) {
        // The mask keeps the low three bits, so any byte selects a case: 0x0D gives 5, a string.
        switch (Util::readByte(in) & 7) {
            case 0: Util::readByte(in); break;
            case 1: Util::floatToString(Util::readFloat32(in)); break;
            case 2: Util::readUInt32(in); break;
            case 3: Util::oldReadInt32(in); break;
            case 4: Util::readInt64(in); break;
            case 5: Util::readString(in); break;
            case 6: Util::readVec4(in); break;
            case 7: {
                unsigned char bytes[256];
                // The cast limits the length to 255, so the request always fits the 256-byte
                // buffer whatever the input says.
                in.readBytes(bytes, static_cast<unsigned char>(Util::readByte(in)));
                break;
            }
        }
        const size_t pos = in.position();
        // A failure that left the reader short of its end would keep the loop running on a dead
        // reader.
        if (pos > in.size() || (in.failed() && !in.atEnd())) __builtin_trap();
    }
}

void readValues(TiXmlNode* node) {
    float f = 0.0f;
    int i = 0;
    unsigned char b = 0;
    std::string s;
    if (Util::readValue(node, f)) Util::floatToString(f);
    Util::readValue(node, i);
    Util::readValue(node, b);
    Util::readValue(node, s);
}

void readXml(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t tooDeep = Util::findXmlNestingBeyond(text, Util::kMaxXmlNesting);
    // A reported position must index a tag's opening bracket inside the input; npos means the
    // nesting is within the limit.
    if (tooDeep != std::string::npos && (tooDeep >= size || data[tooDeep] != '<')) __builtin_trap();

    Util::XmlError error;
    std::unique_ptr<TiXmlDocument> document(Util::parseXml(text, &error));
    if (!document) return;
    // Every node, depth first, without recursion.
    TiXmlNode* node = document->FirstChild();
    while (node) {
        readValues(node);
        if (node->FirstChild()) {
            node = node->FirstChild();
            continue;
        }
        // From a last sibling, climb to the nearest ancestor with a next sibling. If a holds b and
        // d, and b holds c, then c climbs to b and moves on to d.
        while (node && !node->NextSibling()) {
            node = node->Parent();
            // The document is the root, so reaching it ends the walk.
            if (node == document.get()) node = nullptr;
        }
        if (node) node = node->NextSibling();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    readBlob(data, size);
    readXml(data, size);
    return 0;
}
