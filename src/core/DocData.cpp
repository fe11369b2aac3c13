#include "core/DocData.h"

#include "foundation/Loggin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Every stored field of the record with its offset, in file order; the one list both directions
// of the conversion walk. Offsets not named (20, the pointer slots 48, 72 and 96, padding) are
// written as zero and ignored when read.
template <typename Record, typename Visit>
void eachField(Record& d, Visit&& field) {
    field(0, d.cropX0);
    field(4, d.cropX1);
    field(8, d.cropY0);
    field(12, d.cropY1);
    field(16, d.gridColor);
    field(24, d.glowAmount);
    field(28, d.glowRadius);
    field(32, d.glowInvert);
    field(36, d.canvasColor);
    field(40, d.canvasType);
    field(41, d.glowDisabled);
    field(44, d.outlineWidth);
    field(56, d.mGlowPatternWidth);
    field(60, d.mGlowPatternHeight);
    field(64, d.hasCustomGlow);
    field(65, d.gridDisabled);
    field(66, d.exportBorders);
    field(80, d.mCanvasImageWidth);
    field(84, d.mCanvasImageHeight);
    field(88, d.HideGrid);
    field(89, d.ZonelTransparency);
    field(104, d.CIBufferCompressedSize);
    field(108, d.Zonturing);
    field(112, d.zoom);
    field(116, d.panX);
    field(120, d.panY);
    field(124, d.halftone);
    field(125, d.wrapped);
    field(DocData::kTailOffset, d.tail);
}

}  // namespace

void DocData::toBytes(unsigned char out[kSize]) const {
    std::memset(out, 0, kSize);
    eachField(*this, [out](std::size_t offset, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>)
            out[offset] = value ? 1 : 0;
        else
            std::memcpy(out + offset, &value, sizeof(T));
    });
}

void DocData::fromBytes(const unsigned char in[kSize]) {
    eachField(*this, [in](std::size_t offset, auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>)
            value = in[offset] != 0;
        else
            std::memcpy(&value, in + offset, sizeof(T));
    });
}

float DocData::heldGlowRadius(float read, const char* source) {
    const float held = std::isfinite(read) ? std::clamp(read, 0.0f, kMaxGlowRadius) : kDefaultGlowRadius;
    // Compared bit for bit, so that a NaN (never equal to anything) is reported too.
    if (std::memcmp(&held, &read, sizeof held) != 0)
        Loggin::instance()(LogLevel::Warn, "Glow radius %g from %s is out of range; using %.2f\n", double(read),
                           source, double(held));
    return held;
}
