/*
 * Turns numbers, strings and vectors into bytes and back, with the most significant byte of each
 * 32-bit word first whatever the machine's own order. The writers store at buffer + pos and
 * advance pos; they are not told the buffer's size, so the caller must provide the room. The
 * readers get their bytes through BlobReader, which checks the bounds: a read that does not fit
 * yields zero or an empty string and marks the reader failed, so a caller can read a run of values
 * and check once at the end.
 */
#include "foundation/UtilBytes.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kIntBias = 0x7FFFFFF;  // 134217727

void putWord(uint32_t word, char* buffer, int& pos) {
    buffer[pos++] = char((word >> 24) & 0xFF);
    buffer[pos++] = char((word >> 16) & 0xFF);
    buffer[pos++] = char((word >> 8) & 0xFF);
    buffer[pos++] = char(word & 0xFF);
}

uint32_t getWord(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Copies the bits, since reading them through a float pointer would break the aliasing rules.
float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Null data counts as size 0. A position equal to the size is valid; one beyond it starts the
// reader failed.
BlobReader::BlobReader(const void* data, std::size_t size, std::size_t position)
    : mData(static_cast<const unsigned char*>(data)), mSize(data ? size : 0), mPos(position) {
    if (mPos > mSize) fail();
}

// Compares n with what remains because a sum mPos + n could wrap for a huge n.
const unsigned char* BlobReader::take(std::size_t n) {
    if (n > remaining()) {
        fail();
        return nullptr;
    }
    const unsigned char* p = mData + mPos;
    mPos += n;
    return p;
}

bool BlobReader::readBytes(void* out, std::size_t n) {
    const unsigned char* p = take(n);
    if (!p) return false;
    if (n) std::memcpy(out, p, n);
    return true;
}

bool BlobReader::skip(std::size_t n) { return take(n) != nullptr; }

// Moving to the end makes later reads of one or more bytes fail too, so none resumes at a wrong
// offset.
void BlobReader::fail() {
    mPos = mSize;
    mFailed = true;
}

namespace Util {

void writeByte(char value, char* buffer, int& pos) { buffer[pos++] = value; }

void writeFloat32(float value, char* buffer, int& pos) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putWord(bits, buffer, pos);
}

void writeUInt32(unsigned int value, char* buffer, int& pos) { putWord(uint32_t(value), buffer, pos); }

void oldWriteInt32(int value, char* buffer, int& pos) { putWord(uint32_t(value) + kIntBias, buffer, pos); }

// The low word goes first, though each word is big-endian: 1 becomes 00 00 00 01 00 00 00 00.
void writeInt64(long long value, char* buffer, int& pos) {
    const uint64_t bits = uint64_t(value);
    putWord(uint32_t(bits & 0xFFFFFFFFu), buffer, pos);
    putWord(uint32_t(bits >> 32), buffer, pos);
}

void writeString(std::string text, char* buffer, int& pos) {
    if (!text.empty()) std::memcpy(buffer + pos, text.data(), text.size());
    pos += int(text.size());
    buffer[pos++] = 0;
}

signed char readByte(BlobReader& in) {
    const unsigned char* p = in.take(1);
    return p ? static_cast<signed char>(p[0]) : 0;
}

float readFloat32(BlobReader& in) {
    const unsigned char* p = in.take(4);
    return p ? floatFromBits(getWord(p)) : 0.0f;
}

unsigned int readUInt32(BlobReader& in) {
    const unsigned char* p = in.take(4);
    return p ? getWord(p) : 0u;
}

// Unsigned subtraction undoes the bias, wrapping for negatives: 07 FF FF FE gives -1.
int oldReadInt32(BlobReader& in) {
    const unsigned char* p = in.take(4);
    return p ? int32_t(getWord(p) - kIntBias) : 0;
}

long long readInt64(BlobReader& in) {
    const unsigned char* p = in.take(8);
    if (!p) return 0;
    const uint64_t low = getWord(p);
    const uint64_t high = getWord(p + 4);
    return (long long)(int64_t)((high << 32) | low);
}

// The terminator must lie within the remaining bytes. "ab" has length 2 and moves the position by
// 3.
std::string readString(BlobReader& in) {
    const unsigned char* start = in.data() + in.position();
    const void* zero = in.remaining() ? std::memchr(start, 0, in.remaining()) : nullptr;
    if (!zero) {
        in.fail();
        return {};
    }
    const std::size_t length = std::size_t(static_cast<const unsigned char*>(zero) - start);
    std::string text(reinterpret_cast<const char*>(start), length);
    in.skip(length + 1);
    return text;
}

QMath::Vec4 readVec4(BlobReader& in) {
    const unsigned char* p = in.take(16);
    if (!p) return QMath::Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    return QMath::Vec4(floatFromBits(getWord(p)), floatFromBits(getWord(p + 4)), floatFromBits(getWord(p + 8)),
                       floatFromBits(getWord(p + 12)));
}

void writeStringToFile(std::string text, FILE* file) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
    std::fputc(0, file);
}

// At end of file before a zero byte, out keeps its old value.
bool readStringFromFile(std::string& out, FILE* file) {
    std::string text;
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF) return false;
        if (c == 0) break;
        text.push_back(char(c));
    }
    out = std::move(text);
    return true;
}

}  // namespace Util
