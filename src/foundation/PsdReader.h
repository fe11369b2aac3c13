#pragma once
// Reader of the merged (flattened) image of Photoshop files: PSD (version 1) and PSB (version 2),
// raw or RLE (PackBits) compressed, 8 or 16 bits per channel, RGB, greyscale or CMYK, with the
// first extra channel taken as alpha; also indexed colour (8 bits through the file's colour table,
// alpha as above) and bitmap (1 bit per pixel, 1 is black). Every read is bounded by the input; anything else (ZIP
// compression, other colour modes or depths, short or inconsistent data) fails cleanly, and so
// does a read once the process is ending (BusyWork::stopping).

#include <cstddef>
#include <string>

class QImage;
class QIODevice;

namespace PsdReader {

// Reads the file from an open device into *image (QImage::Format_RGBA8888). On failure *image
// stays as it was, false is returned and, when asked for, *error holds the reason.
bool read(QImage* image, QIODevice* device, std::string* error = nullptr);

// The same over bytes in memory.
bool decode(const unsigned char* data, size_t size, QImage* image, std::string* error = nullptr);

}  // namespace PsdReader
