#pragma once
// The last decoder tried for a picture (and the first for the few that Qt's reader gets wrong,
// see preferredOverQt): PNG (libpng), JPEG (libjpeg, arithmetic coding included), GIF (giflib,
// first frame), and small readers of BMP (uncompressed, bit fields, RLE4 and RLE8), TGA (raw and
// RLE) and PCX. The format is found from the content. Every read is bounded by the input and
// every size is checked before allocation; a read fails once the process is ending
// (BusyWork::stopping). Util::loadImageWithCorona and Util::uncompressImageWithCorona
// (foundation/UtilImages.h) are built on it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace FallbackDecoder {

// Picture formats told apart by their first bytes. This decoder reads PNG, JPEG, GIF, BMP and
// PCX; the others are named so that a file's bytes can be given the right extension.
enum class Format { Unknown, Png, Jpeg, Gif, Bmp, Pcx, Psd, Tiff, WebP };
// The format whose signature starts the bytes; Unknown for none (TGA files carry none).
Format formatOf(const unsigned char* data, size_t size);
// The usual extension of the format, without the dot ("png", "jpg", ...); "" for Unknown.
const char* extensionFor(Format format);

// A new RGBA buffer (delete[]) with its size in width and height, or null when the bytes are
// not a picture this decoder reads; width and height are then untouched and *error, when given,
// says why.
unsigned char* decode(const unsigned char* data, size_t size, int& width, int& height,
                      std::string* error = nullptr);

// Whether the picture in these bytes is all there, for the formats whose readers (Qt's among
// them) can give a picture cut short as a success: a JPEG has every scan, uncut and not
// interrupted by a marker (read whole, but made at an eighth of its size: cheaper than
// decode()); a GIF decodes here, which refuses it cut short; a BMP this reader reads holds every
// pixel row (decode() reads one cut short, its missing pixels transparent). True for every other
// format, which this does not judge. *error, when given, says why not.
bool isWhole(const unsigned char* data, size_t size, std::string* error = nullptr);

// Whether the picture in these bytes (the whole file) should be read here before Qt's reader is
// tried, because Qt's reader gets it wrong:
// - 16-bit BMPs, whose 5- and 6-bit channels Qt widens by a shift (white becomes 248, 252, 248)
//   and whose 1-bit alpha it reads as 128;
// - 32-bit BMPs with bit fields that are not 8 bits wide (10-10-10-2, 11-11-10, 8-12-8-4...),
//   which Qt shifts instead of scaling;
// - RLE BMPs, and uncompressed BMPs cut short: Qt leaves the pixels the file never sets (skipped
//   by a delta or an end of line, or missing) as it found them in memory;
// - OS/2 BMPs whose palette is shorter than their bit count allows, read by Qt as a full one;
// - 16-bit grey and RGB PNGs, whose tRNS colour Qt's reader gets wrong. All of them come here,
//   with a tRNS colour or not: without one the picture is exactly Qt's (each 16-bit value
//   rounded to the nearest 8-bit one), so only the transparency differs.
bool preferredOverQt(const unsigned char* data, size_t size);
// The same from the file's first bytes (kPreferenceHeadBytes are enough) and its whole size.
constexpr size_t kPreferenceHeadBytes = 128;
bool preferredOverQt(const unsigned char* head, size_t headSize, uint64_t fileSize);

}  // namespace FallbackDecoder
