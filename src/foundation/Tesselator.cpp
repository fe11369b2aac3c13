/*
 * Turns one contour into separate triangles through a single GLU tessellator that is created once
 * and shared by every instance. The callbacks receive no instance pointer, so tesselate publishes
 * itself and a vertex store in gRunning, feeds the contour to GLU, and the callbacks append to the
 * owner's triangles. Since gTess and gRunning are shared, two tesselate calls must not overlap.
 */
#include "foundation/Tesselator.h"

#include "foundation/Loggin.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>

namespace {

using Vertex = std::array<GLdouble, 3>;

// The tesselate call in progress: where the callbacks put their results.
struct RunningCall {
    Tesselator* owner = nullptr;
    std::deque<Vertex>* combineVertices = nullptr;  // stable addresses while the polygon runs
};
RunningCall gRunning;

GLUtesselator* gTess = nullptr;

// Registered under GLU_TESS_BEGIN_DATA, whose callback takes the polygon data as a second
// argument; the signature and that constant must change together.
void GLAPIENTRY beginCallback(GLenum, void*) {}

void GLAPIENTRY endCallback() {}

// Registered only so that the tessellator hands out separate triangles (no fans or strips).
void GLAPIENTRY edgeFlagCallback(GLboolean) {}

void GLAPIENTRY vertexCallback(void* data) {
    // Data is null when combineCallback had no store to put a new vertex in; such a vertex is
    // dropped.
    if (!gRunning.owner || !data) return;
    const GLdouble* v = static_cast<const GLdouble*>(data);
    gRunning.owner->triangles.emplace_back(static_cast<float>(v[0]), static_cast<float>(v[1]),
                                           static_cast<float>(v[2]));
}

// GLU calls this where edges cross or vertices coincide and needs a new vertex. The pointer handed
// back through outData later arrives in vertexCallback as its data.
void GLAPIENTRY combineCallback(GLdouble coords[3], void*[4], GLfloat[4], void** outData) {
    if (!gRunning.combineVertices) {
        *outData = nullptr;
        return;
    }
    gRunning.combineVertices->push_back({coords[0], coords[1], coords[2]});
    *outData = gRunning.combineVertices->back().data();
}

void GLAPIENTRY errorCallback(GLenum error) {
    Loggin::instance()(LogLevel::Echo, "tesselator error:  %i\n", static_cast<int>(error));
}

// The cast discards the signature, so the compiler can't check that a callback fits the constant
// it is registered for.
template <typename F>
_GLUfuncptr callback(F* function) {
    return reinterpret_cast<_GLUfuncptr>(function);
}

}  // namespace

Tesselator::Tesselator() {
    if (gTess) return;
    gTess = gluNewTess();
    if (!gTess) {
        Loggin::instance()(LogLevel::Error, "Unable to create the polygon tesselator\n");
        return;
    }
    gluTessCallback(gTess, GLU_TESS_BEGIN_DATA, callback(&beginCallback));
    gluTessCallback(gTess, GLU_TESS_END, callback(&endCallback));
    gluTessCallback(gTess, GLU_TESS_VERTEX, callback(&vertexCallback));
    gluTessCallback(gTess, GLU_TESS_COMBINE, callback(&combineCallback));
    gluTessCallback(gTess, GLU_TESS_EDGE_FLAG, callback(&edgeFlagCallback));
    gluTessCallback(gTess, GLU_TESS_ERROR, callback(&errorCallback));
}

void Tesselator::tesselate(std::vector<QMath::Vec3> contour) {
    triangles.clear();

    // GLU misbehaves on these (a NaN sends its vertex sort out of bounds), so they stop here.
    if (contour.size() < 3) {
        Loggin::instance()(LogLevel::Warn, "Tesselator: a contour of %zu vertices has no area, skipped\n",
                           contour.size());
        return;
    }
    for (size_t i = 0; i < contour.size(); ++i) {
        const QMath::Vec3& v = contour[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            Loggin::instance()(LogLevel::Warn,
                               "Tesselator: vertex %zu of the contour is not a finite point, contour skipped\n", i);
            return;
        }
    }
    if (!gTess) {
        Loggin::instance()(LogLevel::Error, "Tesselator: no tesselator available\n");
        return;
    }

    auto temp = std::make_unique<Vertex[]>(contour.size());
    for (size_t i = 0; i < contour.size(); ++i) temp[i] = {contour[i].x, contour[i].y, contour[i].z};

    std::deque<Vertex> combineVertices;
    // Must precede gluTessBeginPolygon, because the callbacks find their output only through
    // gRunning.
    gRunning = {this, &combineVertices};

    gluTessBeginPolygon(gTess, nullptr);
    gluTessBeginContour(gTess);
    // The same address serves as coordinates and as vertex data, so vertexCallback gets the point
    // itself back. GLU keeps these pointers until gluTessEndPolygon, so temp must neither move nor
    // be freed before then.
    for (size_t i = 0; i < contour.size(); ++i) gluTessVertex(gTess, temp[i].data(), temp[i].data());
    gluTessEndContour(gTess);
    gluTessEndPolygon(gTess);

    gRunning = {};
    combineVertices.clear();
    Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "temp",
                       static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(temp.get())), "tesselate");
}
