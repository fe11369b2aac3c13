// The texture library shipped in resources/Textures/, read through the Resources link as the
// Texture page reads it: every picture decodes through Qt and through the core's loader alike
// without a warning, the folder lists in name order ignoring case, nothing else lies there but
// the defaults files beside pictures, and each defaults file holds only elements the core knows,
// with values it takes, which adding the texture then applies.
#include "core/DocumentFixture.h"

#include "foundation/UtilImages.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilStrings.h"
#include "foundation/UtilXML.h"

#include <QImage>
#include <QString>

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

using namespace documents;

const std::string kLibrary = std::string(ZONELS_SOURCE_DIR) + "/Resources/Textures/";

bool isLibraryImage(const std::string& name) {
    const std::string ext = Util::getFileExtension(name);
    return !name.empty() && name[0] != '.' && (ext == "jpg" || ext == "png");
}

std::string baseName(const std::string& name) { return name.substr(0, name.rfind('.')); }

bool warned(const std::string& log) {
    return log.find("WARN") != std::string::npos || log.find("ERROR") != std::string::npos;
}

// The elements a defaults file may hold, by the field they set; the modes count from 1.
struct Field {
    const char* names[2];
    bool integer;
    double lowest, highest;
};
const std::map<std::string, Field> kFields = {
    {"mapping", {{"MappingMode", "MapMode"}, true, 1, 4}},
    {"sampling", {{"SamplingMode", "SampleMode"}, true, 1, 2}},
    // Only "Tile" and "Mirrored Tile": what the other two wrap modes draw is not settled.
    {"wrapping", {{"WrappingMode", "WrapMode"}, true, 1, 2}},
    {"blending", {{"BlendMode", "BlendingMode"}, true, 1, 4}},
    {"panX", {{"PanX", "PanX"}, false, -100, 100}},
    {"panY", {{"PanY", "PanY"}, false, -100, 100}},
    {"scale", {{"scale", "scale"}, false, 0.01, 100}},
    {"rotation", {{"rotation", "angle"}, false, 0, 360}},
};

std::string fieldOf(const std::string& element) {
    for (const auto& [field, f] : kFields)
        for (const char* name : f.names)
            if (Util::CICompare(element, name)) return field;
    return {};
}

// A defaults file as field -> (element name, value), in file order of the element names.
struct Defaults {
    std::map<std::string, double> values;
    std::vector<std::string> elements;
};

class ShippedTextures : public DocumentTest {
protected:
    std::vector<std::string> names = Util::listDir(kLibrary);
    std::vector<std::string> images() const {
        std::vector<std::string> out;
        for (const std::string& n : names)
            if (isLibraryImage(n)) out.push_back(n);
        return out;
    }
    std::vector<std::string> defaultsFiles() const {
        std::vector<std::string> out;
        for (const std::string& n : names)
            if (Util::getFileExtension(n) == "xml") out.push_back(n);
        return out;
    }

    // Reads a defaults file, failing the test on anything the core would not take.
    Defaults read(const std::string& name) {
        Defaults d;
        const std::size_t mark = logMark();
        std::unique_ptr<TiXmlDocument> doc(Util::loadXmlFile(kLibrary + name));
        EXPECT_TRUE(doc) << name;
        EXPECT_FALSE(warned(logSince(mark))) << logSince(mark);
        if (!doc) return d;
        TiXmlElement* root = doc->RootElement();
        EXPECT_TRUE(root && root->ValueStr() == "texture") << name;
        if (!root) return d;
        for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            const std::string field = fieldOf(e->ValueStr());
            EXPECT_FALSE(field.empty()) << name << ": unknown element " << e->ValueStr();
            if (field.empty()) continue;
            EXPECT_EQ(d.values.count(field), 0u) << name << ": " << field << " twice";
            const Field& f = kFields.at(field);
            float value = 0.0f;
            EXPECT_TRUE(Util::readValue(e, value)) << name << ": " << e->ValueStr();
            if (f.integer) {
                EXPECT_EQ(value, float(int(value))) << name << ": " << e->ValueStr();
            }
            EXPECT_GE(value, f.lowest) << name << ": " << e->ValueStr();
            EXPECT_LE(value, f.highest) << name << ": " << e->ValueStr();
            d.values[field] = value;
            d.elements.push_back(e->ValueStr());
        }
        return d;
    }
};

TEST_F(ShippedTextures, EveryPictureDecodesThroughQtAndTheCoreAlike) {
    const std::vector<std::string> pictures = images();
    ASSERT_GE(pictures.size(), 8u) << "the library at " << kLibrary;

    // The order the Texture page shows them in: by name, case ignored. The set holds names
    // of both cases, so a case-sensitive order would differ.
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(QString::fromStdString(names[i - 1]).compare(QString::fromStdString(names[i]), Qt::CaseInsensitive), 0)
            << names[i - 1] << " before " << names[i];
    EXPECT_FALSE(std::is_sorted(pictures.begin(), pictures.end())) << "no name of the other case left";

    bool notSquare = false;
    std::size_t bytes = 0;
    for (const std::string& name : pictures) {
        SCOPED_TRACE(name);
        const std::string path = kLibrary + name;
        const std::size_t mark = logMark();
        QImage qt(QString::fromStdString(path));
        ASSERT_FALSE(qt.isNull()) << "Qt reads it (no fallback decoder needed)";
        ImageData core = Util::loadImage(path, true);
        EXPECT_TRUE(core.loaded);
        ASSERT_NE(core.bufferRaw, nullptr);
        EXPECT_FALSE(warned(logSince(mark))) << logSince(mark);
        EXPECT_EQ(core.width, qt.width());
        EXPECT_EQ(core.height, qt.height());
        EXPECT_GE(std::min(core.width, core.height), 64);
        EXPECT_LE(std::max(core.width, core.height), 512);
        notSquare |= core.width != core.height;

        const std::string file = zt::readFile(path);
        EXPECT_EQ(std::string(core.fileBuffer, core.fileLength), file) << "the stored bytes are the file";
        bytes += file.size();

        const QImage rgba = qt.convertToFormat(QImage::Format_RGBA8888);
        int differing = 0;
        for (int y = 0; y < core.height && y < rgba.height(); ++y)
            differing += std::memcmp(rgba.constScanLine(y), core.bufferRaw + std::size_t(y) * core.width * 4,
                                     std::size_t(core.width) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows that differ between Qt's picture and the core's";
        core.destroy();
    }
    EXPECT_TRUE(notSquare);
    EXPECT_LT(bytes, 256u * 1024u) << "the repository carries them";
}

TEST_F(ShippedTextures, DefaultsFilesSitBesidePicturesAndHoldOnlyKnownElements) {
    std::set<std::string> pictureBases;
    for (const std::string& name : images()) pictureBases.insert(baseName(name));
    for (const std::string& name : names)
        EXPECT_TRUE(isLibraryImage(name) || Util::getFileExtension(name) == "xml") << "stray file " << name;

    const std::vector<std::string> files = defaultsFiles();
    EXPECT_GE(files.size(), 3u);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pictureBases.count(baseName(name)), 1u) << "beside a picture of the same name";
        const Defaults d = read(name);
        // Each sets every field it can.
        for (const auto& [field, f] : kFields) EXPECT_EQ(d.values.count(field), 1u) << field;
    }
}

TEST_F(ShippedTextures, AddingAPictureAppliesItsDefaultsFile) {
    Texturer& lib = *app().mTexturer;
    for (const std::string& xml : defaultsFiles()) {
        SCOPED_TRACE(xml);
        const Defaults d = read(xml);
        std::string picture;
        for (const std::string& name : images())
            if (baseName(name) == baseName(xml)) picture = name;
        ASSERT_FALSE(picture.empty());

        lib.addImage(kLibrary + picture);
        const int index = int(lib.textures.size()) - 1;
        const std::size_t mark = logMark();
        lib.loadDefaultsForTexture(index);
        const std::string log = logSince(mark);
        EXPECT_FALSE(warned(log)) << log;
        std::size_t at = 0;
        for (const std::string& element : d.elements) {
            at = log.find("Texture default tag:  " + element + "\n", at);
            EXPECT_NE(at, std::string::npos) << element << " logged in file order";
        }

        const Texturer::Zonture& z = lib.textures[std::size_t(index)];
        EXPECT_TRUE(z.data.loaded);
        // A field the file leaves out is reported by the test above.
        auto want = [&](const char* field) { return d.values.count(field) ? d.values.at(field) : -1.0e9; };
        EXPECT_EQ(z.tileMode, want("mapping") - 1);
        EXPECT_EQ(z.sampleMode, want("sampling") - 1);
        EXPECT_EQ(z.wrapMode, want("wrapping") - 1);
        EXPECT_EQ(z.blendMode, want("blending") - 1);
        EXPECT_FLOAT_EQ(z.panX, float(want("panX")));
        EXPECT_FLOAT_EQ(z.panY, float(want("panY")));
        EXPECT_FLOAT_EQ(z.scale, float(want("scale")));
        EXPECT_FLOAT_EQ(z.rotation, float(want("rotation")));
    }
}

}  // namespace
