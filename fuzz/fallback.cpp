// Fuzzes the fallback decoder behind Util::uncompressImageWithCorona (PNG, JPEG, GIF, BMP, TGA,
// PCX found from the content) and the test that routes pictures to it before Qt's reader. The
// decoder is called directly: the Util function adds only two log lines for every failed input,
// which would fill the log folder during a long run.
#include "foundation/FallbackDecoder.h"
#include "foundation/ImageData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    // Pictures stay below 16 MB, so that a small input declaring a huge picture stays inside
    // the fuzzer's memory limit.
    static const bool limited = (ImageLimits::setMaxBufferBytes(size_t(16) << 20), true);
    (void)limited;
    int width = 0, height = 0;
    // The routing reads headers too: of bytes in memory, and of a file's first bytes.
    (void)FallbackDecoder::preferredOverQt(data, size);
    (void)FallbackDecoder::preferredOverQt(data, std::min(size, FallbackDecoder::kPreferenceHeadBytes), uint64_t(size));
    delete[] FallbackDecoder::decode(data, size, width, height);
    return 0;
}
