#pragma once
// CustomShape: one tile of the "Custom" display mode as a value: its outline and the way the
// tiles are laid out on the cell grid (spacing, odd-row offset, per-parity mirroring and
// per-column/per-row rotation). Presets, shape files and the mode's own state are all of this
// form.

#include "foundation/QMath.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CustomShape {
    // The panel's ranges, which every loaded shape is held to.
    static constexpr float kMinColumnAspect = 0.1f * 0.866025404f;
    static constexpr float kMaxColumnAspect = 10.0f * 0.866025404f;
    static constexpr float kMinVerticalSpacing = 0.1f;
    static constexpr float kMaxVerticalSpacing = 10.0f;
    static constexpr float kMinRowOffset = -2.0f;
    static constexpr float kMaxRowOffset = 2.0f;

    std::string name;                  // preset name (empty for a user shape)
    std::vector<QMath::Vec3> points;   // the outline, either winding, z = 0
    float rowOffset = 0.5f;            // shift of odd rows, in columns
    float columnAspect = 1.0f;         // column width factor
    float verticalSpacing = 1.0f;      // row height factor
    std::uint8_t colHFlip = 0;         // odd columns mirrored in x
    std::uint8_t colVFlip = 0;         // odd columns mirrored in y
    std::uint8_t rowHFlip = 0;         // odd rows mirrored in x
    std::uint8_t rowVFlip = 0;         // odd rows mirrored in y
    float colAngleDelta = 0.0f;        // degrees of rotation added per column
    float rowAngleDelta = 0.0f;        // degrees of rotation added per row

    // Minimum (x, y) and maximum (x, y) over the points; (9999, 9999) and (-9999, -9999) for
    // an empty shape.
    std::pair<QMath::Vec3, QMath::Vec3> bounds() const;
    static std::pair<QMath::Vec3, QMath::Vec3> boundsOf(const QMath::Vec3* points, int count);

    // Whether every number of the shape (parameters and points) is finite.
    bool isFinite() const;
    // Holds the spacing and the offset to the panel's ranges; the flags become 0 or 1. The
    // numbers must be finite.
    void clampToRanges();
};
