// A saved file's picture in the desktop's shared thumbnail cache, as file managers read it: the
// file named by the MD5 of the file's URI in normal (128) and large (256), the picture upright
// and scaled, the URI and modification time in tEXt chunks, made folders private, and nothing
// half written left behind.

#include "foundation/Thumbnails.h"
#include "foundation/UtilImages.h"
#include "support/Application.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

const bool gIsolated = zt::isolateProcessFolders();

QCoreApplication* application() { return &zt::offscreenApplication("thumbnails_test"); }

std::string cacheHome() { return std::getenv("XDG_CACHE_HOME"); }

// Where the cache keeps the file's thumbnail, worked out as the cache's readers do.
std::string expectedThumbnail(const std::string& uri, const char* folder) {
    const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex();
    return cacheHome() + "/thumbnails/" + folder + "/" + md5.toStdString() + ".png";
}

long long mtimeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

// A 512 x 256 picture of four flat quarters, given bottom row first as GL reads it back: red top
// left, green top right, blue bottom left, half-transparent white bottom right.
std::vector<unsigned char> quarters() {
    constexpr int kWidth = 512, kHeight = 256;
    std::vector<unsigned char> rgba(size_t(kWidth) * kHeight * 4);
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) {
            const int y = kHeight - 1 - row;  // from the top
            unsigned char* p = rgba.data() + (size_t(row) * kWidth + x) * 4;
            const bool top = y < kHeight / 2, left = x < kWidth / 2;
            const unsigned char c[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
            const int q = top ? (left ? 0 : 1) : (left ? 2 : 3);
            for (int k = 0; k < 4; ++k) p[k] = c[q][k];
        }
    return rgba;
}

TEST(Thumbnails, BothSizesCarryTheUprightPictureTheUriAndTheModificationTime) {
    application();
    zt::TempDir dir;
    // A name that needs percent-encoding.
    const std::string folder = dir.file("my docs é");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/a #1.znl";
    zt::writeFile(path, "document");
    const std::string uri = "file://" + dir.path() + "/my%20docs%20%C3%A9/a%20%231.znl";
    EXPECT_EQ(Thumbnails::uriFor(path), uri);

    std::vector<unsigned char> picture = quarters();
    Util::setIconForFile(picture.data(), 512, 256, path);

    struct Size {
        const char* folder;
        int width, height;
    };
    for (const Size& size : {Size{"normal", 128, 64}, Size{"large", 256, 128}}) {
        SCOPED_TRACE(size.folder);
        const std::string thumbnail = expectedThumbnail(uri, size.folder);
        EXPECT_EQ(Thumbnails::thumbnailPath(path, size.folder), thumbnail);
        ASSERT_TRUE(zt::fileExists(thumbnail));
        EXPECT_EQ(modeOf(thumbnail), 0600u);
        EXPECT_EQ(modeOf(cacheHome() + "/thumbnails/" + size.folder), 0700u);
        // Nothing but the thumbnail in its folder: no temporary file left.
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(cacheHome() + "/thumbnails/" + size.folder)) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1);

        // Uncompressed text chunks, as every reader of the cache takes them.
        const std::string bytes = zt::readFile(thumbnail);
        EXPECT_NE(bytes.find(std::string("tEXtThumb::URI", 14) + '\0' + uri), std::string::npos);
        EXPECT_NE(bytes.find(std::string("tEXtThumb::MTime", 16) + '\0' + std::to_string(mtimeOf(path))),
                  std::string::npos);

        const QImage image = QImage(QString::fromStdString(thumbnail)).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(image.width(), size.width);
        ASSERT_EQ(image.height(), size.height);
        auto at = [&](int x, int y) {
            const uchar* p = image.constScanLine(y) + x * 4;
            return std::vector<int>{p[0], p[1], p[2], p[3]};
        };
        const int w = size.width, h = size.height;
        EXPECT_EQ(at(w / 4, h / 4), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(at(3 * w / 4, h / 4), (std::vector<int>{0, 255, 0, 255}));
        EXPECT_EQ(at(w / 4, 3 * h / 4), (std::vector<int>{0, 0, 255, 255}));
        const std::vector<int> white = at(3 * w / 4, 3 * h / 4);
        EXPECT_NEAR(white[0], 255, 1);
        EXPECT_NEAR(white[3], 128, 1);
    }
}

// The URIs the file managers look thumbnails up by, written out by hand: every byte outside
// the letters, digits and -._~!$&'()*+,=:@/ escaped, and the name's bytes as they are on disk.
TEST(Thumbnails, TheUriEscapesTheNameAsTheFileManagersDo) {
    struct Case {
        std::string path;
        std::string uri;
    };
    const Case cases[] = {
        {"/tmp/plain-name_1.2~.znl", "file:///tmp/plain-name_1.2~.znl"},
        {"/tmp/sprite [v2].znl", "file:///tmp/sprite%20%5Bv2%5D.znl"},
        {"/tmp/a;b.znl", "file:///tmp/a%3Bb.znl"},
        {"/tmp/a b#c%d.znl", "file:///tmp/a%20b%23c%25d.znl"},
        {"/tmp/{x}.znl", "file:///tmp/%7Bx%7D.znl"},
        {"/tmp/!$&'()*+,=:@.znl", "file:///tmp/!$&'()*+,=:@.znl"},
        {"/tmp/\"<>?\\^`|.znl", "file:///tmp/%22%3C%3E%3F%5C%5E%60%7C.znl"},
        {"/tmp/tab\there\x7f.znl", "file:///tmp/tab%09here%7F.znl"},
        {"/tmp/caf\xC3\xA9 \xC3\xBC.znl", "file:///tmp/caf%C3%A9%20%C3%BC.znl"},  // UTF-8
        {"/tmp/caf\xE9.znl", "file:///tmp/caf%E9.znl"},                           // a Latin-1 byte
        {"/tmp/./old/../new//x.znl", "file:///tmp/new/x.znl"},
    };
    for (const Case& c : cases) EXPECT_EQ(Thumbnails::uriFor(c.path), c.uri) << c.path;

    // A relative path is taken from the working folder.
    zt::TempDir dir;
    const std::string folder = dir.file("a b");
    std::filesystem::create_directories(folder);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const std::string relative = Thumbnails::uriFor("x;y.znl");
    std::filesystem::current_path(before);
    EXPECT_EQ(relative, "file://" + dir.path() + "/a%20b/x%3By.znl");
}

TEST(Thumbnails, AFileWhoseNameIsNotUtf8GetsTheThumbnailOfItsBytes) {
    application();
    zt::TempDir dir;
    const std::string path = dir.path() + "/caf\xE9 [1].znl";
    zt::writeFile(path, "document");
    const std::string uri = "file://" + dir.path() + "/caf%E9%20%5B1%5D.znl";
    std::vector<unsigned char> picture = quarters();
    Util::setIconForFile(picture.data(), 512, 256, path);
    for (const char* folder : {"normal", "large"}) {
        const std::string thumbnail = expectedThumbnail(uri, folder);
        ASSERT_TRUE(zt::fileExists(thumbnail)) << folder;
        EXPECT_NE(zt::readFile(thumbnail).find(std::string("tEXtThumb::URI", 14) + '\0' + uri),
                  std::string::npos)
            << folder;
    }
}

TEST(Thumbnails, ATallPictureKeepsItsShapeAndASecondSaveReplacesTheFirst) {
    application();
    zt::TempDir dir;
    const std::string path = dir.file("tall.znl");
    zt::writeFile(path, "x");
    std::vector<unsigned char> grey(100 * 400 * 4, 90);
    Util::setIconForFile(grey.data(), 100, 400, path);
    const QImage first(QString::fromStdString(Thumbnails::thumbnailPath(path, "large")));
    EXPECT_EQ(first.size(), QSize(64, 256));
    EXPECT_EQ(QImage(QString::fromStdString(Thumbnails::thumbnailPath(path, "normal"))).size(), QSize(32, 128));

    std::vector<unsigned char> red(400 * 100 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    Util::setIconForFile(red.data(), 400, 100, path);
    const QImage second = QImage(QString::fromStdString(Thumbnails::thumbnailPath(path, "large")))
                              .convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(second.size(), QSize(256, 64));
    EXPECT_EQ(second.pixelColor(128, 32), QColor(255, 0, 0, 255));
}

// Opaque grey one-pixel grid lines every `across` columns and `down` rows, `cell` between them.
std::vector<unsigned char> gridLines(int width, int height, int across, int down, unsigned char line,
                                     unsigned char cell) {
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = rgba.data() + (size_t(y) * width + x) * 4;
            p[0] = p[1] = p[2] = (x % across == 0 || y % down == 0) ? line : cell;
            p[3] = 255;
        }
    return rgba;
}

// A large picture of one-pixel lines (a grid shown on a big canvas) comes out as an even tone,
// the lines averaged, not as stripes of whichever lines the scaling happened to hit.
TEST(Thumbnails, FineLinesScaledDownAverageToAnEvenTone) {
    application();
    zt::TempDir dir;
    const std::string path = dir.file("grid.znl");
    zt::writeFile(path, "x");
    const int width = 400, height = 240;
    const std::vector<unsigned char> lines = gridLines(width, height, 2, 2, 0, 255);  // a quarter white
    ASSERT_TRUE(Thumbnails::writeForFile(lines.data(), width, height, path));
    for (const char* folder : {"normal", "large"}) {
        SCOPED_TRACE(folder);
        const QImage image = QImage(QString::fromStdString(Thumbnails::thumbnailPath(path, folder)))
                                 .convertToFormat(QImage::Format_RGBA8888);
        ASSERT_FALSE(image.isNull());
        double sum = 0, squares = 0, lowest = 255, highest = 0;
        const double count = double(image.width()) * image.height();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const double v = image.constScanLine(y)[x * 4];
                sum += v;
                squares += v * v;
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        const double mean = sum / count;
        const double deviation = std::sqrt(std::max(0.0, squares / count - mean * mean));
        // Scaling by about 0.64 and 0.32 leaves some ripple, but no stripe near black or white.
        EXPECT_NEAR(mean, 255.0 / 4, 3.0);
        EXPECT_LT(deviation, 10.0);
        EXPECT_GT(lowest, 30.0);
        EXPECT_LT(highest, 100.0);
    }
}

// A picture smaller than a thumbnail size is kept as it is, not enlarged: a document preview of
// 245 x 210 pixels stretched to 256 wide beat its grid lines into stripes.
TEST(Thumbnails, APictureSmallerThanTheSizeIsKeptPixelForPixel) {
    application();
    zt::TempDir dir;
    const std::string path = dir.file("small.znl");
    zt::writeFile(path, "x");
    const int width = 245, height = 210;
    const std::vector<unsigned char> lines = gridLines(width, height, 7, 6, 30, 220);
    ASSERT_TRUE(Thumbnails::writeForFile(lines.data(), width, height, path));
    const QImage large = QImage(QString::fromStdString(Thumbnails::thumbnailPath(path, "large")))
                             .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(large.size(), QSize(width, height));
    int differing = 0;
    for (int y = 0; y < height; ++y)
        differing += std::memcmp(large.constScanLine(y), lines.data() + size_t(y) * width * 4, size_t(width) * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows changed by the scaling";
    EXPECT_EQ(QImage(QString::fromStdString(Thumbnails::thumbnailPath(path, "normal"))).size(), QSize(128, 110));
}

TEST(Thumbnails, AnUnwritableCacheOrAMissingFileWritesNothingAndGoesOn) {
    application();
    zt::TempDir dir;
    const std::string path = dir.file("doc.znl");
    std::vector<unsigned char> pixels(4 * 4 * 4, 200);
    // No file: no thumbnail (its time could not be given).
    EXPECT_FALSE(Thumbnails::writeForFile(pixels.data(), 4, 4, path));
    EXPECT_FALSE(zt::fileExists(Thumbnails::thumbnailPath(path, "large")));

    // The cache's folder is a file.
    zt::writeFile(path, "x");
    const std::string saved = cacheHome();
    const std::string blocked = dir.file("blocked");
    zt::writeFile(blocked, "not a folder");
    setenv("XDG_CACHE_HOME", blocked.c_str(), 1);
    EXPECT_FALSE(Thumbnails::writeForFile(pixels.data(), 4, 4, path));
    Util::setIconForFile(pixels.data(), 4, 4, path);  // only logged
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    EXPECT_TRUE(Thumbnails::writeForFile(pixels.data(), 4, 4, path));
}

}  // namespace
