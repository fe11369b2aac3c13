// Big-endian blob encodings, the bounded blob reader and the document file's texts.

#include "foundation/UtilBytes.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Turns the first count bytes into upper-case hex, two digits per byte with no separators, so an
// encoding can be compared with a plain literal.
std::string hex(const char* bytes, int count) {
    std::string out;
    // Two digits and the closing zero that snprintf adds.
    char pair[3];
    for (int i = 0; i < count; ++i) {
        // The cast to unsigned char stops sign extension. Where char is signed, 0x80 would
        // otherwise print as FFFFFF80, and the three-byte buffer would keep just "FF".
        std::snprintf(pair, sizeof pair, "%02X", unsigned(static_cast<unsigned char>(bytes[i])));
        out += pair;
    }
    return out;
}

// Writes one value into a fresh buffer and returns its bytes as hex.
std::string encoded(const std::function<void(char*, int&)>& write, int* written = nullptr) {
    // The writers get a pointer and a position but no buffer size, so 64 bytes is the limit for
    // whatever a case writes; the longest one in the table takes 8.
    char buffer[64] = {};
    int pos = 0;
    write(buffer, pos);
    if (written) *written = pos;
    // The hex text covers exactly pos bytes, so a writer that stores the right bytes but advances
    // wrongly fails the comparison too.
    return hex(buffer, pos);
}

TEST(BlobEncoding, FixedBytes) {
    struct Case {
        const char* what;
        std::function<void(char*, int&)> write;
        const char* bytes;
    };
    // Big-endian order puts the high byte first. The biased form stores value + 134217727
    // (0x07FFFFFF): 100 becomes 0x08000063 and -134217727 becomes 0. The 64-bit form stores its
    // low word before its high word, so 2^32 + 2 gives 00000002 and then 00000001.
    const Case cases[] = {
        {"float 1", [](char* b, int& p) { Util::writeFloat32(1.0f, b, p); }, "3F800000"},
        {"float -0.5", [](char* b, int& p) { Util::writeFloat32(-0.5f, b, p); }, "BF000000"},
        {"uint 0x01020304", [](char* b, int& p) { Util::writeUInt32(0x01020304u, b, p); }, "01020304"},
        {"biased 0", [](char* b, int& p) { Util::oldWriteInt32(0, b, p); }, "07FFFFFF"},
        {"biased 1", [](char* b, int& p) { Util::oldWriteInt32(1, b, p); }, "08000000"},
        {"biased 100", [](char* b, int& p) { Util::oldWriteInt32(100, b, p); }, "08000063"},
        {"biased -1", [](char* b, int& p) { Util::oldWriteInt32(-1, b, p); }, "07FFFFFE"},
        {"biased -134217727", [](char* b, int& p) { Util::oldWriteInt32(-134217727, b, p); }, "00000000"},
        {"int64 2^32+2", [](char* b, int& p) { Util::writeInt64((1LL << 32) + 2, b, p); }, "0000000200000001"},
        {"byte FF", [](char* b, int& p) { Util::writeByte(char(0xFF), b, p); }, "FF"},
        {"string abc", [](char* b, int& p) { Util::writeString("abc", b, p); }, "61626300"},
        {"empty string", [](char* b, int& p) { Util::writeString("", b, p); }, "00"},
    };
    for (const Case& c : cases) {
        int written = 0;
        EXPECT_EQ(encoded(c.write, &written), c.bytes) << c.what;
        // Two hex digits stand for one byte: "61626300" has 8 digits, so "abc" with its zero byte
        // must advance the position by 4.
        EXPECT_EQ(written * 2, int(std::strlen(c.bytes))) << c.what << ": position advances by the bytes written";
    }
}

TEST(BlobEncoding, EveryValueReadsBackUnchanged) {
    // The values around -134217727 sit where the biased sum crosses zero: -134217728 gives -1,
    // stored as FFFFFFFF. INT_MAX plus the bias exceeds 32 bits, so its round trip depends on the
    // sum wrapping modulo 2^32 in both directions.
    const int ints[] = {0, 1, -1, 100, -134217727, -134217728, 134217728, INT_MAX, INT_MIN};
    // 2^32 + 2 has different halves and would expose a swapped word order. -(2^40) has a zero low
    // word under a negative high word.
    const long long longs[] = {0, 1, -1, (1LL << 32) + 2, LLONG_MAX, LLONG_MIN, -(1LL << 40)};
    const unsigned uints[] = {0u, 1u, 0x80000000u, UINT_MAX};
    // Covers negative zero, a denormal (1e-40), a value close to the float maximum and both
    // infinities, where a conversion by arithmetic could lose bits.
    const float floats[] = {0.0f, -0.0f, 1.0f, -0.25f, 1e-40f, 3.4e38f, INFINITY, -INFINITY};

    std::vector<char> buffer(512);
    int pos = 0;
    // The blob carries no type tags or counts, so the reads further down must repeat this order of
    // writes exactly. The whole sequence takes 179 of the 512 bytes.
    for (int v : ints) Util::oldWriteInt32(v, buffer.data(), pos);
    for (long long v : longs) Util::writeInt64(v, buffer.data(), pos);
    for (unsigned v : uints) Util::writeUInt32(v, buffer.data(), pos);
    for (float v : floats) Util::writeFloat32(v, buffer.data(), pos);
    // NaN stays out of the table because its check is looser: isnan accepts it whatever its
    // payload bits are.
    Util::writeFloat32(std::nanf(""), buffer.data(), pos);
    Util::writeString("text with blanks", buffer.data(), pos);
    Util::writeString("", buffer.data(), pos);
    Util::writeByte(char(0xFF), buffer.data(), pos);
    for (float v : {0.25f, 0.5f, 0.75f, 1.0f}) Util::writeFloat32(v, buffer.data(), pos);

    // The reader is given the written length, not the buffer's 512 bytes, so atEnd() at the bottom
    // proves that the reads consumed as much as the writes produced.
    BlobReader in(buffer.data(), size_t(pos));
    for (int v : ints) EXPECT_EQ(Util::oldReadInt32(in), v);
    for (long long v : longs) EXPECT_EQ(Util::readInt64(in), v);
    for (unsigned v : uints) EXPECT_EQ(Util::readUInt32(in), v);
    for (float v : floats) {
        const float back = Util::readFloat32(in);
        // Compares bits because == treats -0.0f and 0.0f as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v << ": the bit pattern survives";
    }
    EXPECT_TRUE(std::isnan(Util::readFloat32(in)));
    EXPECT_EQ(Util::readString(in), "text with blanks");
    const size_t beforeEmpty = in.position();
    EXPECT_EQ(Util::readString(in), "");
    EXPECT_EQ(in.position(), beforeEmpty + 1) << "an empty text takes its zero byte";
    const signed char byte = Util::readByte(in);
    // Byte FF comes back as signed char -1; a caller that wants 0 to 255 must convert to unsigned
    // char, as the next check does.
    EXPECT_EQ(byte, -1);
    EXPECT_EQ(static_cast<unsigned char>(byte), 255);
    // A colour has no writer of its own here: four floats written in a row read back as one Vec4,
    // in r, g, b, a order.
    const QMath::Vec4 colour = Util::readVec4(in);
    EXPECT_EQ(colour, QMath::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_TRUE(in.atEnd());
    EXPECT_FALSE(in.failed());
}

// Cutting a well-formed blob anywhere: fields wholly inside the cut read as written, the field
// that crosses the end and everything after it read as 0 / "" / a zero colour, the reader sits at
// the end with its flag set, and it never touches a byte past the cut.
TEST(BlobReader, TruncatedAnywhereStopsAtTheEnd) {
    std::vector<char> full(128);
    int length = 0;
    // The fields written here hold non-zero, non-empty values, so a real read can't be mistaken
    // for the 0 or "" of a failed one.
    Util::writeByte(7, full.data(), length);
    Util::oldWriteInt32(-5, full.data(), length);
    Util::writeFloat32(2.5f, full.data(), length);
    Util::writeString("name", full.data(), length);
    Util::writeInt64(1234567890123LL, full.data(), length);
    Util::writeUInt32(99u, full.data(), length);
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f}) Util::writeFloat32(v, full.data(), length);

    // Bytes needed up to the end of each field.
    const int ends[] = {1, 5, 9, 14, 22, 26, 42};
    // Guards the table above: 1 + 4 + 4 + 5 + 8 + 4 + 16 = 42. If a field is added or resized,
    // this stops the test before the loop compares against stale offsets.
    ASSERT_EQ(length, 42);

    // Both ends are included: cut 0 is an empty blob and cut 42 is the complete one, the single
    // case that must not fail.
    for (int cut = 0; cut <= length; ++cut) {
        SCOPED_TRACE(cut);
        // A copy of exactly `cut` bytes, so that AddressSanitizer sees any read past it.
        std::vector<char> bytes(full.begin(), full.begin() + cut);
        BlobReader in(bytes.data(), bytes.size());
        const signed char b = Util::readByte(in);
        const int i = Util::oldReadInt32(in);
        const float f = Util::readFloat32(in);
        const std::string s = Util::readString(in);
        const long long l = Util::readInt64(in);
        const unsigned u = Util::readUInt32(in);
        const QMath::Vec4 c = Util::readVec4(in);

        EXPECT_EQ(b, cut >= ends[0] ? 7 : 0);
        EXPECT_EQ(i, cut >= ends[1] ? -5 : 0);
        EXPECT_EQ(f, cut >= ends[2] ? 2.5f : 0.0f);
        // At cut 13 the four letters are present but the zero byte is not, so the result is "" and
        // not "name".
        EXPECT_EQ(s, cut >= ends[3] ? "name" : "");
        EXPECT_EQ(l, cut >= ends[4] ? 1234567890123LL : 0);
        EXPECT_EQ(u, cut >= ends[5] ? 99u : 0u);
        // The colour is all or nothing. Cut 30 still holds the first float whole, yet the four
        // components must be zero.
        EXPECT_EQ(c, cut >= ends[6] ? QMath::Vec4(0.1f, 0.2f, 0.3f, 0.4f) : QMath::Vec4(0, 0, 0, 0));
        EXPECT_EQ(in.failed(), cut < length);
        // A failed field uses up its leftover bytes: at cut 7 the float finds two bytes of four,
        // and the position goes from 5 to 7.
        EXPECT_EQ(in.position(), size_t(cut));
    }
}

TEST(BlobReader, FailureIsStickyAndLeavesTheReaderAtTheEnd) {
    // 3F 80 00 00 is 1.0f, which leaves two bytes. The cast on 0x80 is needed because 128 doesn't
    // fit a signed char and braces reject the narrowing.
    const char bytes[] = {0x3F, char(0x80), 0x00, 0x00, 0x01, 0x02};
    BlobReader in(bytes, sizeof bytes);
    EXPECT_EQ(Util::readFloat32(in), 1.0f);
    EXPECT_EQ(Util::readUInt32(in), 0u) << "two bytes left for a four-byte field";
    EXPECT_TRUE(in.failed());
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(Util::readByte(in), 0) << "the two bytes that were left are not read after a failure";
    EXPECT_TRUE(in.failed());
}

TEST(BlobReader, TextWithoutItsZeroByteFails) {
    const char bytes[] = {'a', 'b', 'c'};
    BlobReader in(bytes, sizeof bytes);
    // The letters already scanned are dropped, so a caller gets "" and the flag, not a partial
    // "abc".
    EXPECT_EQ(Util::readString(in), "");
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.position(), sizeof bytes);
}

TEST(BlobReader, RawBytesAndStartPosition) {
    const char bytes[] = {9, 8, 7, 6, 5};
    // The third argument is the starting offset, so the first byte read is bytes[2], which is 7.
    BlobReader in(bytes, sizeof bytes, 2);
    char two[2] = {};
    EXPECT_TRUE(in.readBytes(two, 2));
    EXPECT_EQ(two[0], 7);
    EXPECT_EQ(two[1], 6);
    // The position is 4 here, and 4 + SIZE_MAX wraps to 3, which would pass a check of the form
    // position + count <= size.
    EXPECT_FALSE(in.skip(SIZE_MAX)) << "a huge count must not wrap around the end";
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.position(), sizeof bytes);

    BlobReader past(bytes, sizeof bytes, 6);
    EXPECT_TRUE(past.failed()) << "a start beyond the end";
    // The start of 6 is pulled back to the size, 5, so the position stays within the data even for
    // a reader that failed at once.
    EXPECT_EQ(past.position(), sizeof bytes);

    BlobReader none(nullptr, 100);
    EXPECT_EQ(none.size(), 0u) << "no bytes, whatever size is claimed";
    EXPECT_EQ(Util::readByte(none), 0);
    EXPECT_TRUE(none.failed());

    BlobReader exact(bytes, sizeof bytes);
    EXPECT_TRUE(exact.skip(sizeof bytes));
    EXPECT_FALSE(exact.failed()) << "reading up to the last byte is no failure";
    // A read of zero bytes succeeds even at the end, so an empty payload in last place is no
    // error.
    EXPECT_TRUE(exact.readBytes(two, 0));
    EXPECT_FALSE(exact.failed());
}

// Gives each test a temporary folder of its own. Members initialise in declaration order and path
// is built from dir, so dir must stay first.
struct FileTexts : ::testing::Test {
    zt::TempDir dir;
    std::string path = dir.file("texts.bin");
};

TEST_F(FileTexts, WrittenWithZeroBytesAndReadBack) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    Util::writeStringToFile("first", out);
    Util::writeStringToFile("", out);
    // Closing flushes the buffered bytes; the check below opens the file separately and could
    // otherwise find it short.
    std::fclose(out);
    // The length 7 is given because a string built from the bare literal would stop at the first
    // zero: five letters, their zero byte, and the lone zero of the empty text.
    EXPECT_EQ(zt::readFile(path), std::string("first\0\0", 7));

    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string text = "old";
    EXPECT_TRUE(Util::readStringFromFile(text, in));
    EXPECT_EQ(text, "first");
    // An empty text counts as a successful read, so callers tell it from the end of the file by
    // the return value and not by the text.
    EXPECT_TRUE(Util::readStringFromFile(text, in));
    EXPECT_EQ(text, "");
    text = "kept";
    EXPECT_FALSE(Util::readStringFromFile(text, in)) << "end of file";
    EXPECT_EQ(text, "kept");
    std::fclose(in);
}

TEST_F(FileTexts, FileEndingInsideATextFailsAndKeepsTheOutput) {
    zt::writeFile(path, "unterminated");
    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string text = "kept";
    // The end of the file comes before a zero byte, so the twelve characters read so far must not
    // reach the output.
    EXPECT_FALSE(Util::readStringFromFile(text, in));
    EXPECT_EQ(text, "kept");
    std::fclose(in);
}

}  // namespace
