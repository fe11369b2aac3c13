/*
 * Turns the flattened picture of a PSD or PSB file into an RGBA8888 QImage. read() gets the bytes
 * from the device and hands them to decode(), which walks the sections in file order through a
 * bounds-checked cursor, because the place of each one follows from the lengths before it. Header
 * fields are checked before any buffer is sized from them, and the RLE row table before any row is
 * unpacked. Each picture row is then gathered as one pointer per channel and interleaved by
 * convertRow(). The caller's image is assigned only after the last row, so a failure on the way
 * leaves it alone.
 */
#include "foundation/PsdReader.h"

#include "foundation/BusyWork.h"
#include "foundation/FallbackDecoder.h"
#include "foundation/ImageData.h"
#include "foundation/UtilPaths.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImage>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Big-endian reads that never pass the end of the data.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    size_t position() const { return mPos; }
    // mPos never passes mSize, so this subtraction cannot wrap. The bounds checks compare against
    // it instead of adding to mPos, which could overflow.
    size_t remaining() const { return mSize - mPos; }

    // Hands out a pointer into the input, not a copy, so the input must outlive it. On failure
    // neither out nor the position changes.
    bool bytes(const uint8_t*& out, size_t count) {
        if (count > remaining()) return false;
        out = mData + mPos;
        mPos += count;
        return true;
    }
    // Takes 64 bits so that a PSB section length is compared whole before it is narrowed to
    // size_t.
    bool skip(uint64_t count) {
        if (count > remaining()) return false;
        mPos += size_t(count);
        return true;
    }
    bool u16(uint32_t& out) { return number(out, 2); }
    bool u32(uint32_t& out) { return number(out, 4); }
    // If only the first half is there, its four bytes stay consumed; decode() gives up on any
    // failed read, so it never resumes from there.
    bool u64(uint64_t& out) {
        uint32_t high = 0, low = 0;
        if (!u32(high) || !u32(low)) return false;
        out = (uint64_t(high) << 32) | low;
        return true;
    }

private:
    // Each byte shifts the earlier ones up by eight bits: 01 2C gives 1 * 256 + 44 = 300. A count
    // above 4 would push the first bytes out of the result.
    bool number(uint32_t& out, size_t count) {
        const uint8_t* p = nullptr;
        if (!bytes(p, count)) return false;
        out = 0;
        for (size_t i = 0; i < count; ++i) out = (out << 8) | p[i];
        return true;
    }

    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

enum ColorMode : uint32_t { Bitmap = 0, Greyscale = 1, Indexed = 2, Rgb = 3, Cmyk = 4 };

// An indexed file's colour table: 256 reds, then 256 greens, then 256 blues.
constexpr size_t kColorTableBytes = 768;

// Returns false in every case, so that a caller can set the reason and leave in one statement.
bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// PackBits: fills exactly `count` bytes of out from `length` bytes of in. Bytes left over in the
// row are ignored; running out of input or a run past the row's end is an error.
bool unpackBits(const uint8_t* in, size_t length, uint8_t* out, size_t count) {
    size_t i = 0, o = 0;
    while (o < count) {
        if (i >= length) return false;
        // The header byte is signed: 0 to 127 copies the next header + 1 bytes, -1 to -127 repeats
        // the next byte 1 - header times, and -128 does nothing. FE 07, for example, is header -2
        // and writes 7 three times.
        const int header = int8_t(in[i++]);
        if (header >= 0) {
            const size_t n = size_t(header) + 1;
            // i <= length and o <= count hold here, so neither difference wraps.
            if (n > length - i || n > count - o) return false;
            std::memcpy(out + o, in + i, n);
            i += n;
            o += n;
        } else if (header != -128) {
            const size_t n = size_t(1 - header);
            if (i >= length || n > count - o) return false;
            std::memset(out + o, in[i++], n);
            o += n;
        }
    }
    return true;
}

// Scales 16 bits to 8 with rounding to the nearest: 65535 gives 255 and 32896 gives 128. The
// largest intermediate, 65535 * 255 + 32767, still fits in 32 bits.
inline uint8_t sample(const uint8_t* row, size_t x, bool sixteen) {
    if (!sixteen) return row[x];
    const uint32_t v = (uint32_t(row[2 * x]) << 8) | row[2 * x + 1];
    return uint8_t((v * 255u + 32767u) / 65535u);
}

// One output row from the channel rows (stored order: the colour channels, then alpha). An
// indexed row looks its colours up in `table`.
void convertRow(const uint8_t* const* ch, uint32_t mode, bool alpha, bool sixteen, size_t width,
                const uint8_t* table, uint8_t* out) {
    if (mode == Bitmap) {
        // One bit a pixel, the first in the high bit; 1 is black.
        for (size_t x = 0; x < width; ++x, out += 4) {
            // Pixel 10, for example, is bit 5 of byte 1.
            const uint8_t v = (ch[0][x / 8] >> (7 - x % 8)) & 1u ? 0 : 255;
            out[0] = out[1] = out[2] = v;
            out[3] = 255;
        }
        return;
    }
    if (mode == Indexed) {
        for (size_t x = 0; x < width; ++x, out += 4) {
            const uint8_t i = ch[0][x];
            out[0] = table[i];
            out[1] = table[256 + i];
            out[2] = table[512 + i];
            out[3] = alpha ? ch[1][x] : 255;
        }
        return;
    }
    // Gives the same result as the general loop below, without a mode switch and a depth test for
    // every pixel.
    if (mode == Rgb && !sixteen) {
        const uint8_t *r = ch[0], *g = ch[1], *b = ch[2], *a = alpha ? ch[3] : nullptr;
        for (size_t x = 0; x < width; ++x, out += 4) {
            out[0] = r[x];
            out[1] = g[x];
            out[2] = b[x];
            out[3] = a ? a[x] : 255;
        }
        return;
    }
    for (size_t x = 0; x < width; ++x, out += 4) {
        switch (mode) {
            case Greyscale: {
                const uint8_t v = sample(ch[0], x, sixteen);
                out[0] = out[1] = out[2] = v;
                out[3] = alpha ? sample(ch[1], x, sixteen) : 255;
                break;
            }
            case Rgb:
                out[0] = sample(ch[0], x, sixteen);
                out[1] = sample(ch[1], x, sixteen);
                out[2] = sample(ch[2], x, sixteen);
                out[3] = alpha ? sample(ch[3], x, sixteen) : 255;
                break;
            // Only CMYK arrives here: bitmap and indexed rows have returned above, and decode()
            // refuses other modes.
            default: {
                // Ink is stored inverted: 255 is no ink, so the colour is the product with black.
                const uint32_t k = sample(ch[3], x, sixteen);
                // Adding 127 rounds the division: 128 with k = 128 gives 16511 / 255 = 64. With k
                // = 255 the channel passes unchanged, with k = 0 it becomes black.
                out[0] = uint8_t((sample(ch[0], x, sixteen) * k + 127u) / 255u);
                out[1] = uint8_t((sample(ch[1], x, sixteen) * k + 127u) / 255u);
                out[2] = uint8_t((sample(ch[2], x, sixteen) * k + 127u) / 255u);
                out[3] = alpha ? sample(ch[4], x, sixteen) : 255;
                break;
            }
        }
    }
}

}  // namespace

namespace PsdReader {

bool decode(const unsigned char* data, size_t size, QImage* image, std::string* error) {
    if (!image) return fail(error, "no image to read into");
    // A null pointer counts as empty input, so no later bound lets a byte be read through it.
    if (!data) size = 0;
    Reader in(data, size);

    // formatOf() does not move the cursor, so the four signature bytes are skipped here.
    if (FallbackDecoder::formatOf(data, size) != FallbackDecoder::Format::Psd || !in.skip(4))
        return fail(error, "not a Photoshop file");
    uint32_t version = 0, channels = 0, height = 0, width = 0, depth = 0, mode = 0;
    // The || chain runs left to right, so the order of the calls is the order of the fields in the
    // file. The six bytes after the version are not examined.
    if (!in.u16(version) || !in.skip(6) || !in.u16(channels) || !in.u32(height) || !in.u32(width) ||
        !in.u16(depth) || !in.u16(mode))
        return fail(error, "truncated header");
    if (version != 1 && version != 2) return fail(error, "unknown version");
    if (channels < 1 || channels > 56) return fail(error, "bad channel count");
    const uint32_t maxSide = version == 1 ? 30000 : 300000;
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) return fail(error, "bad size");

    uint32_t colorChannels = 0;
    switch (mode) {
        case Bitmap:
        case Greyscale:
        case Indexed: colorChannels = 1; break;
        case Rgb: colorChannels = 3; break;
        case Cmyk: colorChannels = 4; break;
        default: return fail(error, "unsupported colour mode");
    }
    // Bitmap files are 1 bit deep, indexed ones 8 bits, the others 8 or 16.
    const bool depthFits = mode == Bitmap ? depth == 1 : mode == Indexed ? depth == 8 : depth == 8 || depth == 16;
    if (!depthFits) return fail(error, "unsupported bit depth");
    // convertRow() reads all colour channels of the mode without asking whether they exist.
    if (channels < colorChannels) return fail(error, "too few channels for the colour mode");
    // Extra channels of a bitmap file hold no alpha this reader could use.
    const bool alpha = channels > colorChannels && mode != Bitmap;
    // At most 5 (CMYK with alpha), which is the size of channelRows below. A new mode with more
    // channels needs a larger array there.
    const uint32_t used = colorChannels + (alpha ? 1 : 0);
    if (ImageLimits::bufferBytes(width, height) == 0) return fail(error, "picture too large");

    // Colour mode data (an indexed file's colour table), then image resources, layer and mask
    // information: skipped.
    uint32_t sectionLength = 0;
    if (!in.u32(sectionLength)) return fail(error, "truncated colour mode data");
    const uint8_t* colorTable = nullptr;
    if (mode == Indexed) {
        // The table stays a pointer into the input. Its 768 bytes are taken off the section length
        // so that the skip below covers just the rest: a length of 772 leaves 4 bytes.
        if (sectionLength < kColorTableBytes) return fail(error, "short colour table");
        if (!in.bytes(colorTable, kColorTableBytes)) return fail(error, "truncated colour table");
        sectionLength -= uint32_t(kColorTableBytes);
    }
    if (!in.skip(sectionLength)) return fail(error, "truncated colour mode data");
    if (!in.u32(sectionLength) || !in.skip(sectionLength)) return fail(error, "truncated image resources");
    // The layer section's length is 4 bytes wide in version 1 and 8 in version 2; reading the
    // wrong width would misplace everything after it.
    if (version == 1) {
        if (!in.u32(sectionLength) || !in.skip(sectionLength)) return fail(error, "truncated layer data");
    } else {
        uint64_t longLength = 0;
        if (!in.u64(longLength) || !in.skip(longLength)) return fail(error, "truncated layer data");
    }

    uint32_t compression = 0;
    if (!in.u16(compression)) return fail(error, "no image data");
    if (compression == 2 || compression == 3) return fail(error, "ZIP-compressed image data is not supported");
    if (compression > 1) return fail(error, "unknown compression");

    const bool sixteen = depth == 16;
    // Bitmap rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    const size_t rowBytes = mode == Bitmap ? (size_t(width) + 7) / 8 : size_t(width) * (sixteen ? 2 : 1);
    const size_t planeBytes = rowBytes * height;  // at most 6 * 10^10: fits
    const uint8_t* base = nullptr;
    std::vector<size_t> rowOffset;  // RLE: start of each used row, relative to base
    std::vector<uint32_t> rowLength;

    if (compression == 0) {
        // Raw data holds one whole channel after another, so only the planes in use have to be
        // present. The check also makes the result of bytes() below safe to ignore.
        if (uint64_t(planeBytes) * used > in.remaining()) return fail(error, "truncated image data");
        in.bytes(base, size_t(planeBytes * used));
    } else {
        // The table has one entry for every row of every channel in the file, including channels
        // that are not used.
        const size_t countSize = version == 1 ? 2 : 4;
        const uint64_t tableBytes = uint64_t(channels) * height * countSize;
        // Checked before the vectors are sized, so their length is bounded by the bytes really
        // present.
        if (tableBytes > in.remaining()) return fail(error, "truncated RLE row table");
        // The smallest PackBits encoding of a row: two bytes for every 128.
        const uint64_t minRow = 2 * ((uint64_t(rowBytes) + 127) / 128);
        const size_t rows = size_t(used) * height;
        rowOffset.resize(rows);
        rowLength.resize(rows);
        uint64_t total = 0;
        for (size_t i = 0; i < rows; ++i) {
            uint32_t length = 0;
            if (countSize == 2 ? !in.u16(length) : !in.u32(length)) return fail(error, "truncated RLE row table");
            // A row of 300 bytes needs at least 2 * 3 = 6 bytes, as a two-byte run yields 128 at
            // most. Refusing shorter rows here, before the image is allocated, keeps a tiny file
            // from claiming a huge picture.
            if (length < minRow) return fail(error, "RLE row too short");
            rowOffset[i] = size_t(total);
            rowLength[i] = length;
            total += length;
        }
        // Steps over the entries of unused channels. With 5 RGB channels, 100 rows and version 1,
        // the table has 1000 bytes, 800 were read and 200 are skipped.
        in.skip(tableBytes - uint64_t(rows) * countSize);
        if (total > in.remaining()) return fail(error, "truncated RLE data");
        in.bytes(base, size_t(total));
    }

    QImage result(int(width), int(height), QImage::Format_RGBA8888);
    if (result.isNull()) return fail(error, "out of memory");
    // One unpacked row per channel, reused for each y. Raw data needs none, as its rows are read
    // straight from the input.
    std::vector<uint8_t> scratch(compression == 1 ? rowBytes * used : 0);
    const uint8_t* channelRows[5] = {};
    for (uint32_t y = 0; y < height; ++y) {
        // Asked once a row, so a long decode ends soon after shutdown begins.
        if (BusyWork::stopping()) return fail(error, "stopped: the program is ending");
        for (uint32_t c = 0; c < used; ++c) {
            if (compression == 0) {
                channelRows[c] = base + c * planeBytes + size_t(y) * rowBytes;
            } else {
                // The table runs channel by channel: with 100 rows, row 5 of channel 1 is entry
                // 105.
                const size_t i = size_t(c) * height + y;
                uint8_t* row = scratch.data() + c * rowBytes;
                if (!unpackBits(base + rowOffset[i], rowLength[i], row, rowBytes))
                    return fail(error, "corrupt RLE row");
                channelRows[c] = row;
            }
        }
        convertRow(channelRows, mode, alpha, sixteen, width, colorTable, result.scanLine(int(y)));
    }
    *image = std::move(result);
    return true;
}

bool read(QImage* image, QIODevice* device, std::string* error) {
    if (!device || !device->isOpen() || !device->isReadable()) return fail(error, "device not open");
    // A QBuffer already holds its bytes in memory, so they are decoded in place from the current
    // position, without a copy. The buffer's position is not advanced.
    if (auto* buffer = qobject_cast<QBuffer*>(device)) {
        const QByteArray& bytes = buffer->data();
        const qint64 pos = buffer->pos();
        // pos is added to the data pointer and taken off the size below, so it must lie within the
        // bytes.
        if (pos < 0 || pos > bytes.size()) return fail(error, "bad device position");
        return decode(reinterpret_cast<const unsigned char*>(bytes.constData()) + pos,
                      size_t(bytes.size() - pos), image, error);
    }
    // Anything else is read into memory (never mapped: see Util::readAll).
    QByteArray bytes;
    switch (Util::readAll(*device, bytes)) {
        case Util::ReadResult::Read: break;
        case Util::ReadResult::TooLarge: return fail(error, "file too large");
        case Util::ReadResult::OutOfMemory: return fail(error, "out of memory");
    }
    return decode(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), image, error);
}

}  // namespace PsdReader
