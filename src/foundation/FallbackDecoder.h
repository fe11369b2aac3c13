#pragma once
// The last decoder tried for a picture: PNG (libpng), JPEG (libjpeg, arithmetic coding
// included), GIF (giflib, first frame), and small readers of uncompressed BMP, TGA (raw and
// RLE) and PCX. The format is found from the content. Every read is bounded by the input and
// every size is checked before allocation. Util::loadImageWithCorona and
// Util::uncompressImageWithCorona (foundation/UtilImages.h) are built on it.

#include <cstddef>
#include <string>

namespace FallbackDecoder {

// A new RGBA buffer (delete[]) with its size in width and height, or null when the bytes are
// not a picture this decoder reads; width and height are then untouched and *error, when given,
// says why.
unsigned char* decode(const unsigned char* data, size_t size, int& width, int& height,
                      std::string* error = nullptr);

// How many leading bytes preferredOverQt looks at.
constexpr size_t kPreferenceBytes = 30;

// Whether the picture that starts with these bytes (at least its first kPreferenceBytes) should
// be read here before Qt's reader is tried: 16-bit BMPs, whose 5- and 6-bit channels Qt widens
// by a shift (white becomes 248, 252, 248) and whose 1-bit alpha it reads as 128.
bool preferredOverQt(const unsigned char* data, size_t size);

}  // namespace FallbackDecoder
