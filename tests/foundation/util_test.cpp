/*
 * Runs the Util helpers for versions, paths, files, device reading and strings, and the
 * heap-clearing call, against expected results written out by hand. Many tests walk a table of
 * cases and name the failing case in the message; those that touch the disk make their own
 * temporary folder, so no test depends on another. The reading test runs the same checks on a real
 * file and on a sequential device that trickles its bytes out. The last test looks at memory
 * itself, asking the kernel which pages are still resident.
 */
#include "foundation/HeapTrim.h"
#include "foundation/Util.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// A pipe-like device: it knows no size and hands out at most `step` bytes per read.
class Trickle : public QIODevice {
public:
    // Opens itself, so a new object can be read at once and starts at the first byte.
    Trickle(QByteArray bytes, qint64 step) : mBytes(std::move(bytes)), mStep(step) { open(ReadOnly); }
    // A sequential device has no usable size and cannot seek, so a reader has to go on until a
    // read brings nothing.
    bool isSequential() const override { return true; }

protected:
    // The smallest of the room offered, the step and what is left. With 10 bytes, a step of 3 and
    // room enough, successive calls give 3, 3, 3, 1 and then 0, which marks the end.
    qint64 readData(char* data, qint64 most) override {
        const qint64 n = std::min({most, mStep, qint64(mBytes.size()) - mAt});
        std::memcpy(data, mBytes.constData() + mAt, size_t(n));
        mAt += n;
        return n;
    }
    // Pure virtual in QIODevice, so it has to exist; -1 is the error result.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray mBytes;
    qint64 mStep;
    // The position has to be kept here, as QIODevice's own pos() stays 0 for a sequential device.
    qint64 mAt = 0;
};

TEST(UtilVersion, Numbers) {
    EXPECT_EQ(Util::getVersionCombined(), 10200);
    // Both dates fit months counted from January 2012, times 100, plus the day: November 2013 is
    // month 23, so 23 * 100 + 25 = 2325, and January 1 2012 gives 101. The two spaces in the next
    // date are how __DATE__ pads a one-digit day.
    EXPECT_EQ(Util::buildNumberForDate("Nov 25 2013"), 2325);
    EXPECT_EQ(Util::buildNumberForDate("Jan  1 2012"), 101);
    EXPECT_EQ(Util::getMonth("NOV"), 11);
    // Only the three-letter form is a month, in any case of letters; 0 means no match.
    EXPECT_EQ(Util::getMonth("november"), 0);
    EXPECT_EQ(Util::getVersionString(), "Zonels Version 1.2.0 Build " + std::to_string(Util::getBuildNumber()));
}

TEST(UtilPaths, ExtensionsAndNames) {
    struct Case {
        const char* path;
        const char* ext;
        const char* changed;  // changeExtension(path, "xml")
    };
    // The last dot of the whole path counts, even one in a folder's name: "/x.d/file" has the
    // extension "d/file" and changes to "/x.xml". Of "tar.gz" only "gz" is replaced.
    const Case cases[] = {
        {"a.png", "png", "a.xml"},
        {"a", "", "a.xml"},
        {"/x.d/file", "d/file", "/x.xml"},
        {"/dir/pic.tar.gz", "gz", "/dir/pic.tar.xml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::getFileExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(Util::changeExtension(c.path, "xml"), c.changed) << c.path;
    }
    // The new extension may come with its dot without doubling it, and an empty one takes the old
    // dot away too.
    EXPECT_EQ(Util::changeExtension("a.png", ".xml"), "a.xml");
    EXPECT_EQ(Util::changeExtension("a.png", ""), "a");
}

TEST(UtilPaths, DirectoriesAndFileNames) {
    struct Case {
        const char* path;
        const char* directory;
        const char* file;
    };
    // The two results need not join up to the path again. A path ending in a slash comes back
    // whole as the file name, and an empty directory is the answer for a file in the root, a bare
    // name and a relative path alike.
    const Case cases[] = {
        {"/home/u/doc.znl", "/home/u", "doc.znl"},
        {"/doc.znl", "", "doc.znl"},
        {"C:\\Users\\u\\doc.znl", "C:\\Users\\u", "doc.znl"},
        {"/home/u/", "/home/u", "/home/u/"},
        {"plain", "", "plain"},
        {"relative/doc.znl", "", "doc.znl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::getDirectoryForFile(c.path), c.directory) << c.path;
        EXPECT_EQ(Util::getFileSansDirectory(c.path), c.file) << c.path;
    }
}

TEST(UtilPaths, UsableFilesAndListing) {
    zt::TempDir dir;
    zt::writeFile(dir.file("Photo.JPEG"), "x");
    zt::writeFile(dir.file("notes.txt"), "x");
    zt::writeFile(dir.file(".hidden"), "x");
    zt::writeFile(dir.file("noext"), "x");
    EXPECT_TRUE(Util::weCanUseFile(dir.file("Photo.JPEG")));
    EXPECT_FALSE(Util::weCanUseFile(dir.file("notes.txt")));
    EXPECT_FALSE(Util::weCanUseFile(dir.file("missing.png")));
    EXPECT_FALSE(Util::weCanUseFile(dir.file("noext")));
    // Hidden files are left out and the order ignores case: by byte values "Photo.JPEG" would come
    // first.
    EXPECT_EQ(Util::listDir(dir.path()), (std::vector<std::string>{"noext", "notes.txt", "Photo.JPEG"}));
    EXPECT_TRUE(Util::listDir(dir.file("nope")).empty());
    EXPECT_GT(Util::getFileModTime(dir.file("noext")), 0);
    EXPECT_EQ(Util::getFileModTime(dir.file("nope")), 0);
    // Worked out from the names alone: neither the folder "a" nor the file exists.
    EXPECT_EQ(Util::relativePathForFile(dir.file("a/b.png"), dir.path()), "a/b.png");
}

// The names a save dialog returns: Save As answers end in ".znl"; other answers take the chosen
// type's extension only when they have none.
TEST(UtilPaths, SaveAnswersAreCompletedWithTheTypesExtension) {
    EXPECT_EQ(Util::filterExtension("PNG Image (*.png)"), "png");
    EXPECT_EQ(Util::filterExtension("SVG Image(*.svg)"), "svg");
    // A wildcard is no extension: "*" gives an empty string, and the joined list below gives
    // "zsp", not "*".
    EXPECT_EQ(Util::filterExtension("All files (*)"), "");
    EXPECT_EQ(Util::filterExtension("All (*.*);;Shapes (*.zsp)"), "zsp");
    zt::TempDir dir;
    const std::string folder = dir.file("folder");
    std::filesystem::create_directories(folder);
    // With `always` set, another extension is kept and the wanted one added, so "/d/x.y" becomes
    // "/d/x.y.znl"; without it any extension is left alone. Only a dot in the last part of the
    // path counts, a trailing dot is not doubled, and an empty answer or an existing folder gets
    // nothing added.
    const struct {
        std::string answer;
        const char* extension;
        bool always;
        std::string saved;
    } cases[] = {
        {"/d/art", "znl", true, "/d/art.znl"},         {"/d/art.znl", "znl", true, "/d/art.znl"},
        {"/d/ART.ZNL", "znl", true, "/d/ART.ZNL"},     {"/d/x.y", "znl", true, "/d/x.y.znl"},
        {"/d/x.y.znl", "znl", true, "/d/x.y.znl"},     {"/d.znl/art", "znl", true, "/d.znl/art.znl"},
        {"/d/art.", "znl", true, "/d/art.znl"},        {"", "znl", true, ""},
        {"/d/pic", "png", false, "/d/pic.png"},        {"/d/pic.XML", "png", false, "/d/pic.XML"},
        {"/d/pic.jpg", "png", false, "/d/pic.jpg"},    {"/d.v2/pic", "png", false, "/d.v2/pic.png"},
        {"/d/pic", "", false, "/d/pic"},               {"", "png", false, ""},
        {"/d/pic.", "png", false, "/d/pic.png"},       {"/d.v2/pic.", "png", false, "/d.v2/pic.png"},
        {"pic", "png", false, "pic.png"},              {folder, "png", true, folder},
        // White space after a typed name is dropped before the name is completed.
        {"/d/x.xml ", "png", false, "/d/x.xml"},       {"/d/a.znl ", "znl", true, "/d/a.znl"},
        {"/d/art \t ", "znl", true, "/d/art.znl"},     {"/d/pic  ", "png", false, "/d/pic.png"},
        {"/d/ a b. ", "png", false, "/d/ a b.png"},    {folder + " ", "png", true, folder},
        {"/d/pic ", "", false, "/d/pic"},              {"  ", "png", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Util::savedFileName(c.answer, c.extension, c.always), c.saved) << c.answer << " " << c.always;
}

// Pipes, folders, links to nothing and unreadable files are no files: every check and every reader
// refuses them at once, and none waits on a pipe for a writer.
TEST(UtilPaths, OnlyReadableRegularFilesAreReadAndNothingBlocks) {
    zt::TempDir dir;
    const zt::Watchdog watchdog(20000, "checking and reading special files");
    // An ordinary file has to pass first, or checks that refused everything would pass the loop
    // below.
    zt::writeFile(dir.file("shape.zsp"), "<shape/>");
    EXPECT_TRUE(Util::fileExists(dir.file("shape.zsp")));
    EXPECT_EQ(Util::fileProblem(dir.file("shape.zsp")), "");
    EXPECT_EQ(Util::fileProblem(dir.file("missing.png")), Util::kFileMissing);
    std::string missing;
    for (const char* extension : {"png", "zsp"}) {
        const zt::SpecialFiles specials = zt::makeSpecialFiles(dir, extension);
        missing = specials.missing;
        for (const zt::SpecialFile& special : specials) {
            const std::string& path = special.path;
            SCOPED_TRACE(path);
            // Lives to the end of this pass, so all the checks below run under it. Permission bits
            // do not stop root from reading, so an unreadable file shows as such only to another
            // user.
            const zt::Unprivileged reader(special.asOtherUser);
            EXPECT_FALSE(Util::fileExists(path));
            EXPECT_FALSE(Util::weCanUseFile(path));
            EXPECT_TRUE(Util::hasUsableExtension(path));
            EXPECT_EQ(Util::fileProblem(path), special.reason);
            QFile file;
            std::string why;
            // The reason has to be the one fileProblem gives, and the QFile must be left closed.
            EXPECT_FALSE(Util::openRegularFile(file, path, &why));
            EXPECT_EQ(why, special.reason);
            EXPECT_FALSE(file.isOpen());
            ImageData image = Util::loadImage(path, true);
            EXPECT_FALSE(image.loaded);
            image.destroy();
            std::unique_ptr<TiXmlDocument> xml(Util::loadXmlFile(path));
            EXPECT_EQ(xml, nullptr);
        }
    }
    // Skipped only after the loops, so the special files that could be made are still checked, and
    // a failure among them still fails the test.
    if (!missing.empty()) GTEST_SKIP() << missing;
}

TEST(UtilPaths, ReadAllAppendsWhatIsLeftBelowTheLimit) {
    QByteArray content(3 * 1024 * 1024 + 5, '\0');
    // The low bytes repeat every 256, so i / 4096 is added: content shifted by a 4096-byte block
    // then differs in every byte.
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 4096);
    zt::TempDir dir;
    zt::writeFile(dir.file("data"), content.toStdString());

    // From the device's position, after what `out` held; a limit reached leaves `out` as it was.
    for (bool sequential : {false, true}) {
        SCOPED_TRACE(sequential ? "sequential" : "file");
        const qint64 at = 100;
        const qint64 rest = content.size() - at;
        // The limit counts what `out` already holds and must not be reached. The rest is 3145633
        // bytes, 3145635 with "ab": a limit of 3145636 lets it through, 3145635 does not.
        for (const auto& [limit, fits] : {std::pair{rest + 3, true}, std::pair{rest + 2, false}}) {
            QFile file(QString::fromStdString(dir.file("data")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Made anew for each limit, since the pass before has moved its device on.
            Trickle trickle(content, 1000);
            QIODevice& device = sequential ? static_cast<QIODevice&>(trickle) : file;
            QByteArray skipped = device.read(at);
            ASSERT_EQ(skipped.size(), at);
            QByteArray out("ab");
            EXPECT_EQ(Util::readAll(device, out, limit), fits ? Util::ReadResult::Read : Util::ReadResult::TooLarge);
            EXPECT_EQ(out, fits ? "ab" + content.mid(at) : QByteArray("ab")) << limit;
        }
    }

    // An empty device, and one already at its end, add nothing.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    QByteArray out("x");
    EXPECT_EQ(Util::readAll(empty, out), Util::ReadResult::Read);
    EXPECT_EQ(out, "x");

    // readUpTo stops at the count asked for, or at the device's end.
    Trickle trickle(content.left(10), 3);
    QByteArray head;
    EXPECT_TRUE(Util::readUpTo(trickle, 8, head));
    EXPECT_EQ(head, content.left(8));
    // The count is for this call, not for the length of `head`: 8 are asked for, the 2 left are
    // appended after the first 8, and ending early still counts as success.
    EXPECT_TRUE(Util::readUpTo(trickle, 8, head));
    EXPECT_EQ(head, content.left(10));
}

TEST(UtilStrings, CaseInsensitiveAndReplace) {
    EXPECT_TRUE(Util::CICompare("abc", "ABC"));
    EXPECT_FALSE(Util::CICompare("abc", "abcd"));
    EXPECT_EQ(Util::CIFind("Hello World", "WORLD"), 6u);
    EXPECT_EQ(Util::CIFind("Hello", "x"), std::string::npos);

    struct Case {
        const char* text;
        const char* from;
        const char* to;
        bool all;
        const char* result;
        bool replaced;
    };
    // The search goes on after the inserted text, never inside it. Otherwise "a" to "aa" would not
    // end, and "aaaa" with "aa" to "a" would shrink to "a" instead of "aa".
    const Case cases[] = {
        {"a-a-a", "a", "aa", true, "aa-aa-aa", true},
        {"a-a-a", "a", "b", false, "b-a-a", true},
        {"xyz", "q", "r", true, "xyz", false},
        {"aaaa", "aa", "a", true, "aa", true},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(Util::replaceInString(text, c.from, c.to, c.all), c.replaced) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
    std::string lower = "MiXeD 123";
    Util::toLower(lower);
    EXPECT_EQ(lower, "mixed 123");
    // 300 letters, the dash and the digit make 302, so a long result is not cut short.
    EXPECT_EQ(Util::stringWithFormat("%s-%d", std::string(300, 'a').c_str(), 7).size(), 302u);
    EXPECT_EQ(Util::convertShortcut("Ctrl+S"), "Ctrl+S");
}

}  // namespace

// A cleared store: every byte of the range reads zero, the bytes around it are kept, and the whole
// pages inside take no memory until written again.
TEST(HeapTrimTest, ZeroAndGiveBackClearsTheRangeAndDropsItsWholePages) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t size = 64 * page;
    struct Case {
        std::size_t offset, length;
    } cases[] = {
        {5, 10},                          // inside one page
        {page - 3, 7},                    // across a page boundary
        {3, 20 * page + 11},              // many pages, neither end on a page
        {4 * page, 16 * page},            // whole pages only
        {2 * page + 1, 2 * page - 2},     // one whole page inside, none at the ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
        auto* block = static_cast<unsigned char*>(std::malloc(size));
        ASSERT_NE(block, nullptr);
        // A filler that is not zero, so both a byte missed inside the range and one cleared
        // outside it are counted.
        std::memset(block, 0xAB, size);
        HeapTrim::zeroAndGiveBack(block + c.offset, c.length);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.length;
            if (block[i] != (inside ? 0 : 0xAB)) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        // Written back above, so each page is resident again; drop them and look before reading.
        std::memset(block, 0xAB, size);
        HeapTrim::zeroAndGiveBack(block + c.offset, c.length);
        const auto start = reinterpret_cast<std::uintptr_t>(block + c.offset);
        // The start is rounded up and the end down, from real addresses, as malloc need not return
        // a page start. A range starting 3 bytes into a page and 20 pages and 11 bytes long holds
        // 19 whole pages.
        const std::uintptr_t first = (start + page - 1) / page * page;
        const std::uintptr_t end = (start + c.length) / page * page;
        // A range with no whole page has `first` at or past `end`, and the unsigned difference
        // would be zero or wrap around.
        if (first < end) {
            std::vector<unsigned char> resident((end - first) / page);
            ASSERT_EQ(mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
            // mincore fills one byte per page, and only its lowest bit tells whether the page is
            // resident.
            EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }), 0)
                << "whole pages of the range are still resident";
        }
        // The pages given back still belong to the block, which is freed as usual.
        std::free(block);
    }
}
