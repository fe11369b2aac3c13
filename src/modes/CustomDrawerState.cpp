// The Custom mode's state blob and its XML element.
//
// A blob is read whole into a temporary shape and taken only when it is complete and every
// number in it is finite: a short or hostile blob changes nothing.

#include "modes/CustomDrawer.h"

#include "foundation/Loggin.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilXML.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstring>

namespace {
// write is given no limit, so everything saved must fit in here. 512 points take 4 + 1 + 4 + 512 *
// 8 bytes and the tiling fields 24 more, 4129 in all.
constexpr int kBlobBuffer = 100024;
}

// The buffer comes from new[] and passes to the caller, who must release it with delete[]. The
// field order is the format: loadData reads the same sequence.
void CustomDrawer::saveState(char*& data, int& length) {
    data = new char[kBlobBuffer];
    std::memset(data, 0, kBlobBuffer);
    // The first four bytes are left for the total length, which is known only at the end.
    int pos = 4;
    // The version tells loadData which fields follow, so a new field needs a higher number and a
    // place after the existing ones.
    write(static_cast<unsigned char>(4), data, pos);
    write(mNumPoints, data, pos);
    for (int i = 0; i < mNumPoints; ++i) {
        write(mPoints[i].x, data, pos);
        write(mPoints[i].y, data, pos);
    }
    write(mShape.rowOffset, data, pos);
    write(mShape.columnAspect, data, pos);
    write(mShape.verticalSpacing, data, pos);
    write(static_cast<unsigned char>(mShape.colHFlip), data, pos);
    write(static_cast<unsigned char>(mShape.colVFlip), data, pos);
    write(static_cast<unsigned char>(mShape.rowHFlip), data, pos);
    write(static_cast<unsigned char>(mShape.rowVFlip), data, pos);
    write(mShape.colAngleDelta, data, pos);
    write(mShape.rowAngleDelta, data, pos);
    // The total counts its own four bytes: a shape without points gives 4 + 1 + 4 + 24 = 33.
    const std::int32_t total = pos;
    std::memcpy(data, &total, 4);  // the length field is in the machine's byte order
    length = pos;
}

bool CustomDrawer::loadData(char* data, int& position, int size) {
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "loading %i bytes to the %s drawer\n", size, getName().c_str());
    BlobReader in;
    unsigned char version = 0;
    if (!openStateBlob(data, size, in, version)) return false;
    // A blob of version 0 is accepted without reading a shape from it, and the present shape
    // stays.
    if (version == 0) {
        closeStateBlob(data, in, position);
        return true;
    }

    // Starting from the present shape means that fields an older blob lacks keep their current
    // values: version 2 brings a row offset but leaves the column aspect as it is.
    CustomShape shape = mShape;
    int n = 0;
    if (!read(n, in)) {
        log(LogLevel::Info, "Ran out of data for custom drawer!\n");
        return false;
    }
    log(LogLevel::Info, "read %i points\n", n);
    // A count above 512, read as unsigned (so also a negative one), reads 512 points; nothing
    // is reserved from the count itself.
    if (static_cast<unsigned int>(n) > static_cast<unsigned int>(kMaxPoints)) n = kMaxPoints;
    shape.points.clear();
    for (int i = 0; i < n; ++i) {
        float x = 0.0f, y = 0.0f;
        if (in.remaining() < 8 || !read(x, in) || !read(y, in)) {
            log(LogLevel::Info, "Ran out of data for custom drawer!\n");
            return false;
        }
        shape.points.emplace_back(x, y, 0.0f);
    }
    bool complete = true;
    if (version >= 2) complete = complete && read(shape.rowOffset, in);
    if (version >= 3) complete = complete && read(shape.columnAspect, in);
    if (version >= 4) {
        // The chain stops at the first read that fails, and the half-filled copy is then dropped.
        complete = complete && read(shape.verticalSpacing, in) && read(shape.colHFlip, in) && read(shape.colVFlip, in) &&
                   read(shape.rowHFlip, in) && read(shape.rowVFlip, in) && read(shape.colAngleDelta, in) &&
                   read(shape.rowAngleDelta, in);
    }
    if (!complete) {
        log(LogLevel::Info, "Ran out of data for custom drawer!\n");
        return false;
    }
    if (!shape.isFinite()) {
        log(LogLevel::Warn, "The custom drawer's data holds numbers that are not finite; it was not loaded\n");
        return false;
    }
    log(LogLevel::Echo, "pos at %i of %i\n", static_cast<int>(in.position()), size);
    // The shape is committed before the panel refreshes, since updateUI reads the drawer's values.
    // Only the successful paths reach closeStateBlob, which is handed the caller's position.
    commitShape(shape);
    ui->updateUI();
    closeStateBlob(data, in, position);
    return true;
}

// The caller owns the returned element until it links it into a document; the children linked here
// belong to the element.
TiXmlElement* CustomDrawer::toXML() {
    TiXmlElement* element = new TiXmlElement("Custom");
    element->SetAttribute("version", "4");
    element->LinkEndChild(Util::makeElementWithNameAndValue("rowOffset", mShape.rowOffset));
    element->LinkEndChild(Util::makeElementWithNameAndValue("columnAspect", mShape.columnAspect));
    TiXmlElement* points = new TiXmlElement("points");
    for (int i = 0; i < mNumPoints; ++i) points->LinkEndChild(Util::makeElementWithNameAndValue("point", mPoints[i]));
    element->LinkEndChild(points);
    return element;
}
