// Every reference frame (tests/core/reference_frames.h) rendered again and compared with the
// recorded picture: the drawing code may change how it draws, never what a frame shows.
#include "core/reference_frames.h"

#include <QImage>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// GoogleTest accepts only letters, digits and underscores in a test name, so "a.b" becomes "a_b".
// Names that differ only in dot and underscore would collide.
std::string caseName(const testing::TestParamInfo<rf::FrameCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '.') ch = '_';
    return name;
}

}  // namespace

namespace rf {
// Has to sit in the namespace of FrameCase, where GoogleTest finds it by argument lookup;
// otherwise a failure would print the parameter's raw bytes.
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }
}  // namespace rf

namespace {

// How far a frame is from its reference.
struct Difference {
    long pixels = 0;      // pixels with any channel different
    int largest = 0;      // largest difference of one channel
    double mean = 0.0;    // mean absolute difference over every channel
    // Both stay -1 while no pixel differs.
    int firstX = -1, firstY = -1;
};

// The loops take their bounds from a alone, so b must have the same width and as many bytes; the
// test asserts this before calling.
Difference compare(const rt::Frame& a, const rt::Frame& b) {
    Difference d;
    double sum = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
            bool differs = false;
            for (int k = 0; k < 4; ++k) {
                const int delta = std::abs(int(a.pixels[i + k]) - int(b.pixels[i + k]));
                sum += delta;
                d.largest = std::max(d.largest, delta);
                differs = differs || delta != 0;
            }
            // The count rises only for a differing pixel, and its old value is 0 just once, which
            // keeps the first position in row order.
            if (differs && d.pixels++ == 0) {
                d.firstX = x;
                d.firstY = y;
            }
        }
    // One channel off by 8 in a 10 x 10 frame gives 8 / 400 = 0.02.
    d.mean = sum / (static_cast<double>(a.width) * a.height * 4);
    return d;
}

class ReferenceFrames : public rt::RenderTest, public testing::WithParamInterface<rf::FrameCase> {};

TEST_P(ReferenceFrames, MatchTheRecordedPicture) {
    const rf::FrameCase& c = GetParam();
    // The picture's file keeps the dots that the test name loses.
    const std::string path = rf::referenceFolder() + "/" + c.name + ".png";
    const QImage recorded(QString::fromStdString(path));
    ASSERT_FALSE(recorded.isNull()) << "no reference frame " << path;
    const rt::Frame expected = rf::fromImage(recorded);
    const rt::Frame actual = rf::renderCase(c);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size()) << "the frame was not rendered";

    const Difference d = compare(actual, expected);
    // No tolerance, alpha included; a non-fatal check, so the picture below can still be written.
    EXPECT_EQ(d.pixels, 0) << d.pixels << " pixels differ, the first at (" << d.firstX << ", " << d.firstY
                           << " from the bottom), by up to " << d.largest << " (mean " << d.mean << ")";
    if (d.pixels != 0 && std::getenv("ZONELS_FRAME_DIFF_DIR")) {
        const std::string out = std::string(std::getenv("ZONELS_FRAME_DIFF_DIR")) + "/" + c.name + ".png";
        rf::toImage(actual).save(QString::fromStdString(out), "PNG");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceFrames, testing::ValuesIn(rf::frameCases()), caseName);

}  // namespace
