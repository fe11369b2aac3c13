#pragma once
// Big-endian byte I/O for the display modes' state blobs and the texture block, and the
// NUL-terminated texts of the document file.
//
// Writers work on a buffer the caller has sized beforehand (it adds up the fields it writes) and
// advance an int position. Every read of bytes that came from outside (documents, blobs, texture
// blocks) goes through a BlobReader, which knows where its bytes end: a read that would run past
// the end returns 0 (or "", or a zero colour), moves the reader to the end and sets its failure
// flag, so a caller can read a whole record and check once afterwards.

#include "foundation/QMath.h"

#include <cstddef>
#include <cstdio>
#include <string>

// A read position inside a bounded run of bytes. It never reads outside [data, data + size).
class BlobReader {
public:
    BlobReader() = default;
    // Reads size bytes from data, starting at position. A position beyond the end leaves the
    // reader at the end and failed.
    BlobReader(const void* data, std::size_t size, std::size_t position = 0);

    const unsigned char* data() const { return mData; }
    std::size_t size() const { return mSize; }
    std::size_t position() const { return mPos; }
    std::size_t remaining() const { return mSize - mPos; }
    bool atEnd() const { return mPos == mSize; }
    // Set once any read ran out of bytes; stays set.
    bool failed() const { return mFailed; }
    bool ok() const { return !mFailed; }

    // The next n bytes, and the position moves past them. With fewer than n left: null, the
    // reader moves to the end and fails.
    const unsigned char* take(std::size_t n);
    // Copies the next n bytes into out; false (and the failure above) when fewer are left.
    bool readBytes(void* out, std::size_t n);
    // Moves past n bytes; false (and the failure above) when fewer are left.
    bool skip(std::size_t n);
    // Marks the data as unusable: the reader moves to the end and fails.
    void fail();

private:
    const unsigned char* mData = nullptr;
    std::size_t mSize = 0;
    std::size_t mPos = 0;
    bool mFailed = false;
};

namespace Util {

// Writers: each stores at buffer[pos] and advances pos by the bytes written.
void writeByte(char value, char* buffer, int& pos);
// IEEE-754 single, most significant byte first (1.0 is 3F 80 00 00).
void writeFloat32(float value, char* buffer, int& pos);
void writeUInt32(unsigned int value, char* buffer, int& pos);
// A signed integer biased by 0x7FFFFFF and stored as an unsigned big-endian word
// (0 is 07 FF FF FF, -1 is 07 FF FF FE).
void oldWriteInt32(int value, char* buffer, int& pos);
// Two big-endian words: the low half first, then the high half.
void writeInt64(long long value, char* buffer, int& pos);
// The text's bytes and one zero byte.
void writeString(std::string text, char* buffer, int& pos);

// Readers, the exact inverses of the writers. Past the end they return 0 (or "") and fail the
// reader.
signed char readByte(BlobReader& in);
float readFloat32(BlobReader& in);
unsigned int readUInt32(BlobReader& in);
int oldReadInt32(BlobReader& in);
long long readInt64(BlobReader& in);
// The bytes up to the next zero byte; the position ends behind it. A text whose zero byte is
// missing fails the reader and gives "".
std::string readString(BlobReader& in);
// Four floats r, g, b, a; all zero when the 16 bytes are not all there.
QMath::Vec4 readVec4(BlobReader& in);

// Document-file texts: the bytes and one zero byte.
void writeStringToFile(std::string text, FILE* file);
// Reads up to a zero byte: true with out set to the bytes before it; false, with out unchanged,
// when the file ends first.
bool readStringFromFile(std::string& out, FILE* file);

}  // namespace Util
