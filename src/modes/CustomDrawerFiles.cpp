// The Custom mode's shape files (".zsp", XML), the import of an SVG outline, and the presets.
//
// Every load reads into a temporary shape and takes it whole, or changes nothing: a file that
// cannot be read, holds no shape, or holds numbers that are not finite leaves the mode as it was.

#include "modes/CustomDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilStrings.h"
#include "foundation/UtilXML.h"

#include <QSaveFile>
#include <QString>

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The extension alone decides how a file is read, and its case does not matter, so ".SVG" and
// ".svg" both go to the SVG import. The content is not looked at here.
bool isSVGPath(const std::string& path) { return Util::CICompare(Util::getFileExtension(path), "svg"); }


// Numbers one after another, blanks between them skipped and a comma right after a number
// consumed; reading stops at the first text that is no number.
std::vector<float> readNumberList(const std::string& text) {
    std::vector<float> out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= n) break;
        const char* start = text.c_str() + i;
        char* end = nullptr;
        // strtof stops where the number ends, so "10-5" gives 10 and then -5 with no separator
        // between them. It also accepts words such as "inf" and "nan", which is why importSVGShape
        // still has to test the points for finite values.
        const float v = std::strtof(start, &end);
        // Nothing consumed means there is no number here, and without this stop the loop would
        // never advance. In "1,,2" the first comma goes with the 1, the second ends the reading,
        // and the list holds just 1.
        if (end == start) break;
        out.push_back(v);
        i += static_cast<std::size_t>(end - start);
        if (i < n && text[i] == ',') ++i;
    }
    return out;
}

// An empty token reads as the null character at [0] and so counts as no command.
bool isCommandLetter(char c) { return c != '\0' && std::string("MmLlHhVvCcZzSsQqTtAa").find(c) != std::string::npos; }

// Points of SVG path data: moves, lines, horizontal and vertical lines, cubic and smooth cubic
// curves (seven samples a curve), absolute and relative. Other commands are skipped.
std::vector<QMath::Vec3> readPathPoints(std::string d) {
    // Path data may run commands and numbers together, so each command letter gets a blank on both
    // sides, each minus a blank before it, and each comma turns into a blank. "M10-5L3,4" becomes
    // " M 10 -5 L 3 4", which can then be split at the blanks.
    std::string reformatted;
    reformatted.reserve(d.size() * 2);
    for (char c : d) {
        if (isCommandLetter(c)) {
            reformatted += ' ';
            reformatted += c;
            reformatted += ' ';
        } else if (c == '-') {
            reformatted += " -";
        } else if (c == ',') {
            reformatted += ' ';
        } else {
            reformatted += c;
        }
    }
    Loggin::instance()(LogLevel::Info | LogLevel::Echo, "Reformatted pathstring:  %s\n", reformatted.c_str());
    const std::vector<std::string> tokens = tokenize(reformatted, " ");

    std::vector<QMath::Vec3> points;
    // The pen state carried between commands: current is where the last segment ended, and
    // lastControl is the second control point of the last curve. The latter is used only while
    // previousCubic is set, which a move or a line clears.
    QMath::Vec3 current;
    QMath::Vec3 lastControl;
    bool previousCubic = false;
    char op = 'M';
    auto numberAt = [&](std::size_t k) { return Util::stringToFloat(tokens[k]); };
    // Samples the curve at t = 1/7, 2/7 up to 1 with the cubic Bernstein weights. The start point
    // is left out because the command before it has already added it; at t = 1 the first three
    // weights are zero, so the last sample is P3 itself.
    auto bezier = [&](const QMath::Vec3& P0, const QMath::Vec3& P1, const QMath::Vec3& P2, const QMath::Vec3& P3) {
        for (int k = 1; k <= 7; ++k) {
            const double t = k / 7.0;
            const double u = 1.0 - t;
            const double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, e = t * t * t;
            points.emplace_back(static_cast<float>(a * P0.x + b * P1.x + c * P2.x + e * P3.x),
                                static_cast<float>(a * P0.y + b * P1.y + c * P2.y + e * P3.y), 0.0f);
        }
    };

    std::size_t i = 0;
    while (i < tokens.size()) {
        const std::string& token = tokens[i];
        std::printf("token: %s.  current op:  %c\n", token.c_str(), op);
        // A letter only changes op, which then stays in force for all the numbers up to the next
        // letter. That is how repeated operands work: "M0,0 10,0 10,10" adds three points under
        // one M.
        if (isCommandLetter(token[0])) {
            op = token[0];
            ++i;
            continue;
        }
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(op)));
        const bool relative = std::islower(static_cast<unsigned char>(op)) != 0;
        // The count of numbers one step of the command takes. It stays 0 for the commands that are
        // not drawn (Z, Q, T and A), and their numbers are then passed over one token at a time
        // without moving current.
        int needed = 0;
        if (upper == 'M' || upper == 'L') needed = 2;
        else if (upper == 'H' || upper == 'V') needed = 1;
        else if (upper == 'C') needed = 6;
        else if (upper == 'S') needed = 4;
        // A step is taken only if all its operands exist and none of them is a command letter. The
        // token at i is already known to be no letter, so the check starts at the next one. In "L
        // 5 Z" the 5 has no partner: it is skipped, and Z is read as a command again.
        bool present = needed > 0 && i + static_cast<std::size_t>(needed) <= tokens.size();
        for (int k = 1; present && k < needed; ++k)
            if (isCommandLetter(tokens[i + static_cast<std::size_t>(k)][0])) present = false;
        if (!present) {
            std::printf("Not sure what to do with operator %c\n", op);
            ++i;
            std::printf("got point %.2f, %.2f (%i total)\n", current.x, current.y, static_cast<int>(points.size()));
            continue;
        }
        // Relative commands count from the point where the previous segment ended, so current must
        // not be changed before the operands have been added to base.
        const QMath::Vec3 base = relative ? current : QMath::Vec3();
        if (upper == 'M' || upper == 'L') {
            current = base + QMath::Vec3(numberAt(i), numberAt(i + 1), 0.0f);
            points.push_back(current);
            previousCubic = false;
        } else if (upper == 'H') {
            // Only x changes and y is kept. From (3, 4), "h5" leads to (8, 4) and "H5" to (5, 4);
            // V and v do the same for y.
            current.x = (relative ? current.x : 0.0f) + numberAt(i);
            points.push_back(current);
            previousCubic = false;
        } else if (upper == 'V') {
            current.y = (relative ? current.y : 0.0f) + numberAt(i);
            points.push_back(current);
            previousCubic = false;
        } else if (upper == 'C') {
            // In the relative form all three pairs count from the start of the curve, not from one
            // another: from (10, 10), "c1,2 3,4 5,6" has its control points at (11, 12) and (13,
            // 14) and ends at (15, 16).
            const QMath::Vec3 P0 = current;
            const QMath::Vec3 P1 = base + QMath::Vec3(numberAt(i), numberAt(i + 1), 0.0f);
            const QMath::Vec3 P2 = base + QMath::Vec3(numberAt(i + 2), numberAt(i + 3), 0.0f);
            const QMath::Vec3 P3 = base + QMath::Vec3(numberAt(i + 4), numberAt(i + 5), 0.0f);
            bezier(P0, P1, P2, P3);
            current = P3;
            lastControl = P2;
            previousCubic = true;
            std::printf("Parsed cubic bezier");
        } else {  // S
            const QMath::Vec3 P0 = current;
            // The first control point is the last one mirrored through the current point, which
            // keeps the join smooth: with current (10, 0) and lastControl (8, 3) it is (12, -3).
            // When no curve came before, it falls together with the current point.
            const QMath::Vec3 P1 = previousCubic ? current * 2.0f - lastControl : current;
            const QMath::Vec3 P2 = base + QMath::Vec3(numberAt(i), numberAt(i + 1), 0.0f);
            const QMath::Vec3 P3 = base + QMath::Vec3(numberAt(i + 2), numberAt(i + 3), 0.0f);
            bezier(P0, P1, P2, P3);
            current = P3;
            lastControl = P2;
            previousCubic = true;
        }
        i += static_cast<std::size_t>(needed);
        std::printf("got point %.2f, %.2f (%i total)\n", current.x, current.y, static_cast<int>(points.size()));
    }
    return points;
}

// Shape files keep every number in fixed six-decimal form ("0.500000", flags "1.000000").
TiXmlElement* fixedElement(const char* name, float value) {
    // Six decimals are also the precision that survives a save: 0.8660254 is stored as "0.866025".
    return Util::makeElementWithNameAndValue(name, Util::stringWithFormat("%f", static_cast<double>(value)));
}

// Only the svg element's own children are read as the outline; a polygon or path further down
// (inside a group, say) is not, and the user is told so rather than blamed on curves
// (the loader refuses deeply nested files, which bounds the descent).
bool holdsShape(const TiXmlElement* parent) {
    // Searches depth first and stops at the first match. importSVGShape asks only after it has
    // found no polygon or path among the direct children, so a match there lies deeper in the
    // tree.
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (Util::CICompare(e->ValueStr(), "polygon") || Util::CICompare(e->ValueStr(), "path")) return true;
        if (holdsShape(e)) return true;
    }
    return false;
}

const char* kShapesInGroup =
    "The SVG file's shapes sit inside a group.  Only a polygon or path placed directly in the svg element can be "
    "read: ungroup the shape and save the file again.";

const char* kNotFinite = "The shape holds numbers that are too large or not numbers.";

}  // namespace

// ---- Loading ------------------------------------------------------------------------------------

bool CustomDrawer::loadCustomShape(std::string path) {
    Loggin::instance()(LogLevel::Info | LogLevel::Echo, "Loading custom drawer shape named %s\n", path.c_str());
    // The two kinds of file report failure differently: an SVG error is shown here, since only the
    // import knows the reason, while a refused shape file just returns false and leaves the
    // message to the caller.
    if (isSVGPath(path)) {
        const std::string error = importSVGShape(path);
        if (error.empty()) return true;
        Util::showAlert("Sorry, we had an error opening your SVG file:  " + error);
        return false;
    }
    return loadShapeFile(path);
}

bool CustomDrawer::loadShapeFile(const std::string& path) {
    Loggin& log = Loggin::instance();
    // The document owns every element reached below, so it has to outlive the loop; the unique_ptr
    // frees it on each return path.
    std::unique_ptr<TiXmlDocument> doc(Util::loadXmlFile(path));
    if (!doc) return false;
    TiXmlElement* root = doc->FirstChildElement("shape");
    if (!root) {
        log(LogLevel::Warn, "Didn't find the shape elemnt in custom shape file %s\n", path.c_str());
        return false;
    }
    // Starting from a copy of the current shape means that a setting the file does not mention
    // keeps its present value. The points are cleared, so the outline comes from the file alone
    // and is never mixed with the old one.
    CustomShape shape = mShape;
    shape.points.clear();
    // Elements may come in any order and unknown ones are ignored. Names are compared without
    // regard to case, and this matters: saveShape writes "VSpacing" while the test below asks for
    // "vSpacing".
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string name = e->ValueStr();
        if (Util::CICompare(name, "offset")) {
            Util::readValue(e, shape.rowOffset);
        } else if (Util::CICompare(name, "spacing")) {
            Util::readValue(e, shape.columnAspect);
        } else if (Util::CICompare(name, "vSpacing")) {
            Util::readValue(e, shape.verticalSpacing);
        } else if (Util::CICompare(name, "colHFlip")) {
            Util::readValue(e, shape.colHFlip);
        } else if (Util::CICompare(name, "colVFlip")) {
            Util::readValue(e, shape.colVFlip);
        } else if (Util::CICompare(name, "rowHFlip")) {
            Util::readValue(e, shape.rowHFlip);
        } else if (Util::CICompare(name, "rowVFlip")) {
            Util::readValue(e, shape.rowVFlip);
        } else if (Util::CICompare(name, "colAngleDelta")) {
            Util::readValue(e, shape.colAngleDelta);
        } else if (Util::CICompare(name, "rowAngleDelta")) {
            Util::readValue(e, shape.rowAngleDelta);
        } else if (Util::CICompare(name, "point")) {
            // Points beyond kMaxPoints are dropped and the load goes on, so an overlong outline is
            // cut short rather than refused.
            if (shape.points.size() >= static_cast<std::size_t>(kMaxPoints)) continue;
            // Only x and y are read back. saveShape also writes a z for each point, which has no
            // effect here.
            QMath::Vec3 p;
            Util::readValue(e->FirstChildElement("x"), p.x);
            Util::readValue(e->FirstChildElement("y"), p.y);
            shape.points.push_back(p);
        }
    }
    // This test has to stay ahead of commitShape, because up to here only the local copy has been
    // changed.
    if (!shape.isFinite()) {
        log(LogLevel::Warn, "The custom shape file %s holds numbers that are not finite\n", path.c_str());
        return false;
    }
    commitShape(shape);
    ui->updateUI();
    DrawerCore::app().setNeedsSave();
    return true;
}

// Every refused file gives one alert: why it cannot be read at all (a folder, a pipe), the SVG
// import's own reason, or the general one for a shape file.
bool CustomDrawer::loadShape(std::string path) {
    // An empty path is turned down without an alert, as the first half of the test already
    // decides. usableFileOrAlert does its own reporting, so nothing is added for it.
    if (path.empty() || !Util::usableFileOrAlert(path)) return false;
    if (loadCustomShape(path)) return true;
    // loadCustomShape has already shown the reason for a failed SVG; a second alert here would
    // break the rule of one per file.
    if (!isSVGPath(path)) Util::showAlert("There was a problem loading the preset file " + path);
    return false;
}

// The result can be dropped because loadShape tells the user about a refused file itself.
void CustomDrawer::droppedFile(std::string path) { loadShape(path); }

// ---- Saving -------------------------------------------------------------------------------------

bool CustomDrawer::saveShape(std::string path) {
    std::printf("saving a shape to file %s\n", path.c_str());
    TiXmlDocument doc;
    // LinkEndChild hands a node over to its parent, so the elements made with new are freed
    // together with doc and must not be deleted here.
    TiXmlElement* root = new TiXmlElement("shape");
    root->LinkEndChild(fixedElement("offset", mShape.rowOffset));
    root->LinkEndChild(fixedElement("spacing", mShape.columnAspect));
    root->LinkEndChild(fixedElement("VSpacing", mShape.verticalSpacing));
    root->LinkEndChild(fixedElement("colHFlip", static_cast<float>(mShape.colHFlip)));
    root->LinkEndChild(fixedElement("colVFlip", static_cast<float>(mShape.colVFlip)));
    root->LinkEndChild(fixedElement("rowHFlip", static_cast<float>(mShape.rowHFlip)));
    root->LinkEndChild(fixedElement("rowVFlip", static_cast<float>(mShape.rowVFlip)));
    root->LinkEndChild(fixedElement("colAngleDelta", mShape.colAngleDelta));
    root->LinkEndChild(fixedElement("rowAngleDelta", mShape.rowAngleDelta));
    // The outline is written from mPoints and mNumPoints, while the layout settings above come
    // from mShape, so the two have to describe the same shape when this is called.
    for (int i = 0; i < mNumPoints; ++i) {
        TiXmlElement* point = new TiXmlElement("point");
        point->LinkEndChild(fixedElement("x", mPoints[i].x));
        point->LinkEndChild(fixedElement("y", mPoints[i].y));
        point->LinkEndChild(fixedElement("z", mPoints[i].z));
        root->LinkEndChild(point);
    }
    doc.LinkEndChild(root);

    // Builds the same numbers again as lines of C++ source, stored as an XML comment after the
    // root element and echoed to stdout. loadShapeFile looks only at the children of "shape", so
    // this text does not affect loading. XML forbids two hyphens in a row inside a comment; the
    // lines here put at most one minus before a number.
    std::string comment = "\n";
    comment += Util::stringWithFormat("mShape.rowOffset = %f;\n", mShape.rowOffset);
    comment += Util::stringWithFormat("mShape.columnAspect = %f;\n", mShape.columnAspect);
    comment += Util::stringWithFormat("mShape.verticalSpacing = %f;\n", mShape.verticalSpacing);
    comment += Util::stringWithFormat("mShape.colHFlip = %i;\n", mShape.colHFlip);
    comment += Util::stringWithFormat("mShape.colVFlip = %i;\n", mShape.colVFlip);
    comment += Util::stringWithFormat("mShape.rowHFlip = %i;\n", mShape.rowHFlip);
    comment += Util::stringWithFormat("mShape.rowVFlip = %i;\n", mShape.rowVFlip);
    comment += Util::stringWithFormat("mShape.colAngleDelta = %f;\n", mShape.colAngleDelta);
    comment += Util::stringWithFormat("mShape.rowAngleDelta = %f;\n", mShape.rowAngleDelta);
    for (int i = 0; i < mNumPoints; ++i)
        comment += Util::stringWithFormat("addPoint(Vec3(%f, %f, 0));\n", mPoints[i].x, mPoints[i].y);
    TiXmlComment* note = new TiXmlComment();
    note->SetValue(comment.c_str());
    doc.LinkEndChild(note);
    std::fputs(comment.c_str(), stdout);

    // The whole text is built in memory before the file is touched. CStr points into the printer's
    // own buffer, so printer must live until the write is done.
    TiXmlPrinter printer;
    doc.Accept(&printer);
    if (!Util::writeWholeFile(path, printer.CStr())) {
        Loggin::instance()(LogLevel::Warn, "Couldn't write the custom shape file %s\n", path.c_str());
        Util::showAlert(Util::stringWithFormat("We're sorry, there was an error saving the file %s.", path.c_str()));
        return false;
    }
    return true;
}

// ---- SVG ----------------------------------------------------------------------------------------

std::string CustomDrawer::importSVGShape(std::string path) {
    Loggin& log = Loggin::instance();
    std::unique_ptr<TiXmlDocument> doc(Util::loadXmlFile(path));
    // An empty string means success to loadCustomShape, so each failure has to return some text,
    // which then ends up in the alert.
    if (!doc) return "Couldn't open the file";
    TiXmlElement* svg = doc->FirstChildElement();
    if (!svg || !Util::CICompare(svg->ValueStr(), "SVG")) return "No \"SVG\" tag found in document!";

    std::vector<TiXmlElement*> polygons;
    std::vector<TiXmlElement*> paths;
    for (TiXmlElement* e = svg->FirstChildElement(); e; e = e->NextSiblingElement()) {
        log(LogLevel::Info | LogLevel::Echo, "SVG Element:  %s\n", e->Value());
        if (Util::CICompare(e->ValueStr(), "polygon")) polygons.push_back(e);
        if (Util::CICompare(e->ValueStr(), "path")) paths.push_back(e);
    }
    log(LogLevel::Info | LogLevel::Echo, "Found %i polygons and %i paths\n", static_cast<int>(polygons.size()),
        static_cast<int>(paths.size()));

    std::vector<QMath::Vec3> points;
    // A path is preferred to a polygon, and only the first of its kind is used; the others are
    // counted in the log and ignored. A path without a "d" attribute yields no points and fails
    // the count check further down.
    if (!paths.empty()) {
        const char* d = paths.front()->Attribute("d");
        points = readPathPoints(d ? d : "");
    } else if (!polygons.empty()) {
        const char* attribute = polygons.front()->Attribute("points");
        const std::string text = attribute ? attribute : "";
        log(LogLevel::Info | LogLevel::Echo, "Points string:  %s\n", text.c_str());
        const std::vector<float> numbers = readNumberList(text);
        // Six numbers make three points, the fewest that enclose an area.
        if (numbers.size() < 6) {
            log(LogLevel::Info | LogLevel::Echo, "Not enough values in this SVG file (%i)!\n", static_cast<int>(numbers.size()));
            return "Not enough values found in the file!";
        }
        // The bound k + 1 drops an odd number at the end: seven numbers give three points.
        for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) points.emplace_back(numbers[k], numbers[k + 1], 0.0f);
    } else if (holdsShape(svg)) {
        return kShapesInGroup;
    } else {
        return "Didn't find any Polygon elements in the SVG file.  We can't handle curved lines (paths) at the moment";
    }

    // Outlines are often closed by repeating the first point, and the copy would add a side of no
    // length. "M0,0 L10,0 L10,10 L0,0" gives four points, of which three are kept. The minimum is
    // checked after this, so a start, one corner and a return to the start is refused.
    if (points.size() > 2) {
        const QMath::Vec3 d = points.back() - points.front();
        if (std::fabs(d.x) <= 0.001f && std::fabs(d.y) <= 0.001f) points.pop_back();
    }
    if (points.size() < 3) return "Didn't find enough points in shape!";
    // This runs before the bounds are taken, since a single infinite or NaN coordinate would spoil
    // the centre and scale for all the points.
    for (const QMath::Vec3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return kNotFinite;
    // The cut comes before the bounds, so centring and scaling go by the points that are really
    // kept.
    if (points.size() > static_cast<std::size_t>(kMaxPoints)) points.resize(kMaxPoints);

    // SVG's y runs downward.
    for (QMath::Vec3& p : points) {
        p.y = -p.y;
        std::printf("using point %.2f, %.2f\n", p.x, p.y);
    }
    // The bounds must be taken after y has been flipped, or the centre below would have the wrong
    // sign.
    const auto [lo, hi] = CustomShape::boundsOf(points.data(), static_cast<int>(points.size()));
    // Subtracting as double keeps two large float coordinates of opposite sign from overflowing.
    const double width = static_cast<double>(hi.x) - lo.x;
    const double height = static_cast<double>(hi.y) - lo.y;
    const double extent = std::max(width, height);
    // Large outlines are shrunk until the longer side is 2, and small ones keep their size. A 100
    // by 50 drawing gets the scale 0.02 and runs from -1 to 1 across and -0.5 to 0.5 up. An extent
    // of zero takes the 1.0 branch, so there is no division by zero.
    const double scale = extent > 2.0 ? 2.0 / extent : 1.0;
    const double cx = (static_cast<double>(lo.x) + hi.x) * 0.5;
    const double cy = (static_cast<double>(lo.y) + hi.y) * 0.5;
    // An SVG brings only an outline; spacing, row offset, flips and angles stay as they are in the
    // current shape.
    CustomShape shape = mShape;
    shape.points.clear();
    for (const QMath::Vec3& p : points)
        shape.points.emplace_back(static_cast<float>((p.x - cx) * scale), static_cast<float>((p.y - cy) * scale), 0.0f);
    if (!shape.isFinite()) return kNotFinite;
    commitShape(shape);
    ui->updateUI();
    DrawerCore::app().setNeedsSave();
    return "";
}

// ---- Presets ------------------------------------------------------------------------------------

void CustomDrawer::makePresets() {
    // The order of the add calls is the numbering that loadPreset(int) uses, with "Hex" as 0, and
    // the names are the keys of the lookup by name. Inserting or renaming an entry therefore
    // changes what callers get.
    mPresets.clear();
    // Each preset starts from a default CustomShape, so whatever is not set here, such as the
    // vertical spacing, flips and angles, has its default value and not that of the current shape.
    auto add = [&](const char* name, std::vector<QMath::Vec3> points, float rowOffset = 0.5f, float columnAspect = 1.0f) {
        CustomShape s;
        s.name = name;
        s.points = std::move(points);
        s.rowOffset = rowOffset;
        s.columnAspect = columnAspect;
        mPresets.push_back(s);
    };
    // Twenty points 18 degrees apart, starting half a step in at 9 degrees, which places them
    // evenly on both sides of each axis.
    auto circle = [](float radius) {
        std::vector<QMath::Vec3> out;
        for (int k = 0; k < 20; ++k) {
            const double a = (k + 0.5) * 6.28318 / 20.0;
            out.emplace_back(static_cast<float>(std::cos(a)) * radius, static_cast<float>(std::sin(a)) * radius, 0.0f);
        }
        return out;
    };
    add("Hex", std::vector<QMath::Vec3>(Zonel::hexPoints, Zonel::hexPoints + 6));
    // The radius works out as 0.57735.
    add("Circles", circle(0.5f / 0.8660254f));
    // A row offset of 0 takes away the shift of odd rows, so the cells stand in straight columns.
    add("Circles2", circle(0.707f), 0.0f, 0.8660254f);
    add("Zeez", {{1.64561f, 0.327273f, 0}, {-0.664623f, 0.76f, 0}, {0.490909f, 0.327273f, 0}, {-1.241973f, -0.24f, 0},
                 {1.068259f, -0.672727f, 0}, {-0.087273f, -0.24f, 0}});
    add("Plus", {{0.288668f, 0.329992f, 0}, {0.288668f, 0.670008f, 0}, {-0.288668f, 0.670008f, 0},
                 {-0.288668f, 0.329992f, 0}, {-0.577336f, 0.329992f, 0}, {-0.577336f, -0.329992f, 0},
                 {-0.288668f, -0.329992f, 0}, {-0.288668f, -0.670008f, 0}, {0.288668f, -0.670008f, 0},
                 {0.288668f, -0.329992f, 0}, {0.577336f, -0.329992f, 0}, {0.577336f, 0.329992f, 0}});
    add("Diagonal", {{0, -0.354286f, 0}, {0.822857f, -0.617143f, 0}, {0.245507f, 0.382857f, 0}, {-0.57735f, 0.645714f, 0}});
    add("Houndstooth", {{0.175377f, 0.247273f, 0}, {-0.151896f, 0.247273f, 0}, {-0.152727f, -0.218182f, 0},
                        {-0.436364f, 0.250909f, 0}, {-0.718337f, 0.250909f, 0}, {-0.140987f, -0.749091f, 0},
                        {0.140987f, -0.749091f, 0}, {0.424623f, -1.218182f, 0}, {0.425455f, -0.752727f, 0},
                        {0.752727f, -0.752727f, 0}, {0.436364f, -0.185454f, 0}, {0.436364f, 0.250909f, 0},
                        {-0.140987f, 1.250909f, 0}, {-0.140987f, 0.814546f, 0}});
    add("Diamond", {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, 0.5f, 1.73f);
    const float w = 0.8833459f;
    // The column step matches the width of the brick: 2 * 0.8833459 * 0.8660254 = 1.53. "Pixels"
    // follows the same ratio with a width of 1 and a step of 0.8660254, so a new outline width
    // needs a new step.
    add("Brixels", {{-w, 0.5f, 0}, {w, 0.5f, 0}, {w, -0.5f, 0}, {-w, -0.5f, 0}}, 0.5f, 1.53f);
    add("Wiggles", {{-0.388986f, 0.697143f, 0}, {-0.154701f, 0.217143f, 0}, {-0.966336f, -0.302857f, 0},
                    {0.188364f, -0.302857f, 0}, {1, 0.217143f, 0}, {0.765714f, 0.697143f, 0}});
    add("Pixels", {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}}, 0.0f, 0.8660254f);
    add("Crystals", {{0.57735f, 0.333333f, 0}, {0, 1.2f, 0}, {-0.57735f, 0.333333f, 0}, {-0.57735f, -0.333333f, 0},
                     {0, -1.2f, 0}, {0.57735f, -0.333333f, 0}});
}

void CustomDrawer::loadPreset(int index) {
    // The list is built on first use, and this must come before the range check, which would
    // otherwise refuse every index.
    if (mPresets.empty()) makePresets();
    if (index < 0 || index >= static_cast<int>(mPresets.size())) return;
    loadPreset(mPresets[static_cast<std::size_t>(index)].name);
}

void CustomDrawer::loadPreset(std::string name) {
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "Loading preset named %s\n", name.c_str());
    if (mPresets.empty()) makePresets();
    for (const CustomShape& preset : mPresets) {
        // The match is exact, including case, and the first one wins. An unknown name changes
        // nothing and gives no alert.
        if (preset.name != name) continue;
        log(LogLevel::Info, "Found the preset!\n");
        // The document is marked as changed only if setShape reports success.
        if (setShape(preset, false)) DrawerCore::app().setNeedsSave();
        return;
    }
}
