#include "foundation/UtilGeometry.h"

#include <cmath>

namespace Util {

bool pointInsidePolygon(QMath::Vec3 point, const QMath::Vec3* polygon, int count) {
    if (!polygon || count < 3) return false;

    // Cast a ray in a fixed direction that is unlikely to run along an edge or through a vertex
    // of the program's outlines, and count the edges it crosses.
    const float dx = 0.99f, dy = 0.1f;
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        const QMath::Vec3& a = polygon[i];
        const QMath::Vec3& b = polygon[(i + 1) % count];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float px = point.x - a.x, py = point.y - a.y;

        // Edge normal pointing from the edge's line towards the point, of unit length.
        const float cross = ex * py - px * ey;
        float nx = cross < 0.0f ? ey : -ey;
        float ny = cross < 0.0f ? -ex : ex;
        const float len = std::sqrt(nx * nx + ny * ny);
        if (!(len > 0.0f)) continue;  // a zero-length edge
        nx /= len;
        ny /= len;

        const float h = static_cast<float>(-(0.99 * double(nx) + 0.1 * double(ny)));
        if (!(h >= 0.001f)) continue;  // the ray does not approach the edge's line
        const float m = nx * px + ny * py;
        if (m < 0.0f) continue;

        const float t = m / h;
        const float hx = px + t * dx, hy = py + t * dy;
        if (hx * hx + hy * hy <= ex * ex + ey * ey && ex * hx + ey * hy >= 0.0f) inside = !inside;
    }
    return inside;
}

}  // namespace Util
