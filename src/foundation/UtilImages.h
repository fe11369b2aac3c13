#pragma once
// Loading, saving, encoding, scaling and padding of RGBA pixel buffers (see ImageData.h for the
// layout and ownership of buffers). Decoders are tried in order: Qt's image reader, the
// Photoshop reader for ".psd" files (PsdReader.h), then the fallback decoder
// (FallbackDecoder.h); the pictures Qt's reader gets wrong (FallbackDecoder::preferredOverQt)
// go to the fallback decoder first. Only saveImage ever alerts; the rest log and report failure.
// The decoding, scaling and level making give up, with no result, once the process is ending
// (BusyWork::stopping).

#include "foundation/ImageData.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace Util {

// Decodes the file; with keepFileBytes the file's bytes are kept in the record as well.
ImageData loadImage(std::string path, bool keepFileBytes);
// loadImage(path, false): the pixels are handed to the caller, the size written to the
// references; null and 0 x 0 when nothing could be decoded.
unsigned char* loadImge(std::string path, int& width, int& height);
// The fallback decoder alone, on a file.
ImageData loadImageWithCorona(std::string path);

// A picture the user gives the program (a texture, the canvas image, the glow pattern, an
// import), whole or not at all. The file's bytes are read once and decoded from memory as a
// saved document's pictures are (uncompressImage), so what the user sees is what the document
// shows when read again. Not loaded, holding nothing, when the file is no regular file
// (fileProblem), can't be read, does not decode, or ends before its picture does: Qt's reader
// gives a JPEG or GIF cut short as a success (a JPEG's missing rows grey), and a BMP cut short is
// read with its missing pixels transparent, so those also pass FallbackDecoder::isWhole. With
// keepFileBytes the record keeps a copy of the bytes, and a copy that can't be made leaves it not
// loaded. The modification time is taken before the bytes are read. Logs why a file is refused;
// never alerts.
ImageData loadWholePicture(const std::string& path, bool keepFileBytes);

// Whether a picture file's own bytes can stand for its pixels in a saved document: a PNG or JPEG
// that Qt's reader decodes as uncompressImage does (none that FallbackDecoder::preferredOverQt
// takes). uncompressImage gives back from them the very pixels loadWholePicture gave, and a reader
// that knows only Qt's decoders reads them alike.
bool ownBytesServeDocument(const unsigned char* bytes, size_t size);

// Encodes the picture in the format of the path's extension and writes it through a temporary
// file that replaces the old one only when everything was written. Logs nothing, alerts nothing.
bool writeImageFile(const QImage& image, const std::string& path);

// Writes the buffer (which stays the caller's) as an image file in the format of the path's
// extension, scaled by `scale` and optionally mirrored top to bottom. The old file stays whole
// when writing fails; the failure is shown to the user on the GUI thread (a worker thread waits
// for the alert to close) and false is returned. May run on any thread.
bool saveImage(unsigned char* rgba, int width, int height, std::string path, float scale, bool flipVertical);

// A new byte array holding the picture encoded in `format` (an extension such as "PNG"), its
// length in size; null on failure.
unsigned char* compressImage(unsigned char* rgba, int width, int height, std::string format, unsigned int& size);
// A new pixel buffer decoded from an encoded image in memory, the size written to the
// references; null (sizes untouched) when no decoder reads the bytes.
unsigned char* uncompressImage(unsigned char* bytes, int& width, int& height, unsigned int size);
// The fallback decoder alone, on bytes in memory.
unsigned char* uncompressImageWithCorona(unsigned char* bytes, int& width, int& height, unsigned int size);

// A new buffer of newWidth x newHeight, smooth or nearest; null when the source is null or the
// scaling fails. With deleteSource the source is freed, only on success.
unsigned char* scaleBuffer(unsigned char* rgba, int width, int height, int newWidth, int newHeight,
                           bool deleteSource, bool smooth);
// A new buffer whose width / height is `aspect`, the picture centred on transparent black (an
// odd remainder goes after it); null, sizes untouched, for a null source. The source stays the
// caller's.
unsigned char* padImageToAspectRatio(unsigned char* rgba, int width, int height, float aspect,
                                     int& newWidth, int& newHeight);
// The smaller copies a picture's texture mipmaps are made of, made where the picture is read (off
// the GUI thread) so that only the upload is left for the GL. Level 1 is half the picture in each
// direction (rounded down, at least 1), each level half the one before, down to 1 x 1; a pixel is
// the rounded mean of the 2 x 2 pixels it covers, or along a side of 1 the mean of 2 rounded down,
// as GLU makes the levels of a picture whose sides are powers of two (an odd last row or column
// falls away). The picture itself is level 0 and not held here.
struct MipLevels {
    struct Level {
        int width = 0;
        int height = 0;
        std::unique_ptr<unsigned char[]> pixels;
    };
    int width = 0;  // level 0's
    int height = 0;
    std::vector<Level> levels;  // levels 1, 2, ...
};

// The levels below the picture, or null when the picture is null, too large or memory is short.
std::shared_ptr<const MipLevels> makeMipLevels(const unsigned char* rgba, int width, int height);

// Gives a saved file the picture (rows bottom up, as GL reads them back: the document preview)
// as its picture in the desktop's file managers: the file's thumbnails in the shared thumbnail
// cache (Thumbnails.h). A failure is only logged.
void setIconForFile(unsigned char* rgba, int width, int height, std::string path);

}  // namespace Util
