#pragma once
// ImageData: one loaded picture with the bytes of the file it came from.
//
// Pixel buffers everywhere in the program are width x height x 4 bytes, rows top to bottom,
// each pixel R, G, B, A. They are allocated with new[] and freed with delete[] by whoever ends
// up owning them. A buffer always holds fewer than 2^31 bytes and both sides are above 0.

#include <cstddef>
#include <cstdint>
#include <string>

// A plain record passed by value: copies share the pixel buffer and the file bytes, and exactly
// one holder calls destroy(). clone() makes an independent copy.
struct ImageData {
    std::string fileName;              // path the image was loaded from
    int64_t modTime = 0;               // the file's modification time, ms since the epoch
    unsigned char* bufferRaw = nullptr;  // decoded RGBA pixels, or null
    int width = 0;
    int height = 0;
    char* fileBuffer = nullptr;        // a copy of the whole file, kept only when asked for
    uint32_t fileLength = 0;           // byte count of fileBuffer
    bool loaded = false;               // decoding succeeded
    float aspect = 1.0f;               // width / height of the decoded image

    // Same scalar fields, own copies of the pixels and of the file bytes (when there are any).
    // A record whose size cannot be a valid buffer gets no pixel copy and is not loaded.
    ImageData clone() const;
    // Frees the pixels and the file bytes; the record is then empty and not loaded. Safe to
    // call again.
    void destroy();
};

namespace ImageLimits {

// The largest pixel buffer (in bytes, exclusive) that any decoder or buffer function makes:
// 2^31 unless lowered (the fuzz targets lower it to keep their memory small).
size_t maxBufferBytes();
void setMaxBufferBytes(size_t bytes);

// width x height x 4 when both sides are above 0 and the product is below maxBufferBytes(),
// else 0. Use it before every allocation of a pixel buffer.
size_t bufferBytes(int64_t width, int64_t height);

}  // namespace ImageLimits
