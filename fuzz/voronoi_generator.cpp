// Runs the Voronoi generator on sites and a box taken from the bytes: four floats of box, one of
// minimum distance, then (x, y) pairs. Every coordinate is finite (non-finite bytes are replaced)
// and within 1e6. Every segment must be finite, inside the box, and name two real sites.
#include "modes/VoronoiDiagramGenerator.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

float floatAt(const uint8_t* data, size_t at) {
    float v = 0.0f;
    std::memcpy(&v, data + at, 4);
    if (!std::isfinite(v)) return 0.0f;
    return std::clamp(v, -1.0e6f, 1.0e6f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    if (size < 20 || size > (1u << 16)) return 0;
    const float box[4] = {floatAt(data, 0), floatAt(data, 4), floatAt(data, 8), floatAt(data, 12)};
    const float minDist = std::fabs(floatAt(data, 16));
    std::vector<float> xs, ys;
    for (size_t at = 20; at + 8 <= size; at += 8) {
        xs.push_back(floatAt(data, at));
        ys.push_back(floatAt(data, at + 4));
    }
    const int n = static_cast<int>(xs.size());
    VoronoiDiagramGenerator g;
    g.generateVoronoi(xs.data(), ys.data(), n, box[0], box[1], box[2], box[3], minDist);
    const float x0 = std::min(box[0], box[1]), x1 = std::max(box[0], box[1]);
    const float y0 = std::min(box[2], box[3]), y1 = std::max(box[2], box[3]);
    for (const auto* e = g.firstEdge(); e; e = e->next) {
        for (float v : {e->x1, e->y1, e->x2, e->y2})
            if (!std::isfinite(v)) std::abort();
        if (e->x1 < x0 || e->x1 > x1 || e->x2 < x0 || e->x2 > x1) std::abort();
        if (e->y1 < y0 || e->y1 > y1 || e->y2 < y0 || e->y2 > y1) std::abort();
        if (e->site1 < 0 || e->site1 >= n || e->site2 < 0 || e->site2 >= n || e->site1 == e->site2) std::abort();
    }
    return 0;
}
