#pragma once
// Splits one closed polygon outline (convex or not, self-crossing allowed) into separate
// triangles with the GLU tessellator, odd winding rule. One GLU tessellator serves every
// instance; GUI thread only.

#include "foundation/QMath.h"

#include <vector>

class Tesselator {
public:
    // Sets up the shared GLU tessellator on first use.
    Tesselator();

    // Replaces triangles with the triangles of the polygon bounded by contour (the last vertex
    // joins the first). A contour of fewer than 3 vertices or with a coordinate that is not a
    // finite number gives no triangles and a log line.
    void tesselate(std::vector<QMath::Vec3> contour);

    // Three vertices per triangle, as the tessellator produced them.
    std::vector<QMath::Vec3> triangles;
};
