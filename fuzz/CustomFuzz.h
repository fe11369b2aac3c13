#pragma once
// Shared by the Custom mode's fuzz targets: one mode for the run, the input as a file of its
// own, and the mode's consistency checks after each input.

#include "modes/CustomDrawer.h"

#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace customfuzz {

inline CustomDrawer& mode() {
    static CustomDrawer* custom = [] {
        setenv("ZONELS_AUTO_ANSWER", "ok", 1);  // alerts are logged, never shown
        return new CustomDrawer(nullptr);
    }();
    return *custom;
}

inline std::string writeInput(const uint8_t* data, size_t size, const char* name) {
    const std::string path = fuzzsupport::folders().root + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

inline std::vector<unsigned char> state(CustomDrawer& m) {
    char* data = nullptr;
    int length = 0;
    m.saveState(data, length);
    std::vector<unsigned char> out(data, data + length);
    delete[] data;
    return out;
}

// 0 to 512 finite points, a valid selected point, the shape's copy equal to the points, and a
// mesh of exactly those points: whole triangles, finite, inside the points' bounds, empty below
// three points.
inline void checkConsistent(CustomDrawer& m) {
    const int n = m.mNumPoints;
    if (n < 0 || n > 512) std::abort();
    if (m.mShape.points.size() != static_cast<size_t>(n)) std::abort();
    for (int i = 0; i < n; ++i) {
        const QMath::Vec3& p = m.mPoints[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
        if (m.mShape.points[static_cast<size_t>(i)].x != p.x || m.mShape.points[static_cast<size_t>(i)].y != p.y) std::abort();
    }
    if (n > 0 && (m.mSelectedPoint < 0 || m.mSelectedPoint >= n)) std::abort();
    if (m.mMeshVertexCount < 0 || m.mMeshVertexCount % 3 != 0) std::abort();
    if (static_cast<size_t>(m.mMeshVertexCount) * 3 != m.mMesh.size()) std::abort();
    if (n < 3 && m.mMeshVertexCount != 0) std::abort();
    const auto [lo, hi] = m.getShapeBounds();
    for (int i = 0; i < m.mMeshVertexCount; ++i) {
        const float x = m.mMesh[static_cast<size_t>(3 * i)];
        const float y = m.mMesh[static_cast<size_t>(3 * i + 1)];
        if (!std::isfinite(x) || !std::isfinite(y)) std::abort();
        const float slackX = 1e-4f * (1.0f + std::fabs(hi.x) + std::fabs(lo.x));
        const float slackY = 1e-4f * (1.0f + std::fabs(hi.y) + std::fabs(lo.y));
        if (x < lo.x - slackX || x > hi.x + slackX || y < lo.y - slackY || y > hi.y + slackY) std::abort();
    }
    const float params[5] = {m.mShape.rowOffset, m.mShape.columnAspect, m.mShape.verticalSpacing,
                             m.mShape.colAngleDelta, m.mShape.rowAngleDelta};
    for (float v : params)
        if (!std::isfinite(v)) std::abort();
    if (!(m.getColumnWidth() > 0.0f) || !(m.getRowHeight() > 0.0f)) std::abort();
}

}  // namespace customfuzz
