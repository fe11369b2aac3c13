/*
 * Sizes, copies and frees pixel buffers. A 0 from bufferBytes stands for every size that may not
 * be allocated, so clone() needs one test for bad sides and for too many bytes. The limit is an
 * atomic shared by the whole process, and its setter never lets it rise above 2^31.
 */
#include "foundation/ImageData.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

constexpr size_t kBufferLimit = size_t(1) << 31;
std::atomic<size_t> gMaxBufferBytes{kBufferLimit};

}  // namespace

namespace ImageLimits {

size_t maxBufferBytes() { return gMaxBufferBytes.load(std::memory_order_relaxed); }

void setMaxBufferBytes(size_t bytes) {
    gMaxBufferBytes.store(bytes < kBufferLimit ? bytes : kBufferLimit, std::memory_order_relaxed);
}

size_t bufferBytes(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return 0;
    const size_t limit = maxBufferBytes();
    // Each side below 2^31 keeps the product inside 64 bits.
    if (width >= (int64_t(1) << 31) || height >= (int64_t(1) << 31)) return 0;
    // At the default limit 16384 x 32768 gives 0: it comes to exactly 2^31 bytes, which is not
    // below it.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    return bytes < limit ? size_t(bytes) : 0;
}

}  // namespace ImageLimits

ImageData ImageData::clone() const {
    ImageData copy = *this;
    // The record copy shares the source's pointers; cleared first, they cannot be freed twice if
    // an allocation fails.
    copy.bufferRaw = nullptr;
    copy.fileBuffer = nullptr;
    copy.fileLength = 0;
    if (bufferRaw) {
        const size_t bytes = ImageLimits::bufferBytes(width, height);
        if (bytes) copy.bufferRaw = new (std::nothrow) unsigned char[bytes];
        if (copy.bufferRaw) {
            std::memcpy(copy.bufferRaw, bufferRaw, bytes);
        } else {
            copy.loaded = false;
            copy.width = 0;
            copy.height = 0;
        }
    }
    if (fileBuffer && fileLength > 0) {
        // A failure here costs only the file bytes: the pixels and the loaded flag stand.
        copy.fileBuffer = new (std::nothrow) char[fileLength];
        if (copy.fileBuffer) {
            std::memcpy(copy.fileBuffer, fileBuffer, fileLength);
            copy.fileLength = fileLength;
        }
    }
    return copy;
}

void ImageData::destroy() {
    delete[] bufferRaw;
    delete[] fileBuffer;
    bufferRaw = nullptr;
    fileBuffer = nullptr;
    fileLength = 0;
    loaded = false;
    width = 0;
    height = 0;
}
