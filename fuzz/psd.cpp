// Fuzzes the Photoshop reader with the bytes of a whole file.
#include "foundation/ImageData.h"
#include "foundation/PsdReader.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    // Pictures stay below 16 MB, so that a small input declaring a huge picture stays inside
    // the fuzzer's memory limit.
    static const bool limited = (ImageLimits::setMaxBufferBytes(size_t(16) << 20), true);
    (void)limited;
    QImage image;
    PsdReader::decode(data, size, &image);
    return 0;
}
