/*
 * Gathers vertices in memory and draws them with one glDrawArrays call in place of many
 * immediate-mode calls. Consecutive begins of the same mode share a batch until end or a mode
 * change flushes it. Attributes are sent as arrays only if the batch used them; otherwise GL's
 * current value applies. Flushing needs a current GL context and leaves the batch empty.
 */
#include "foundation/GLIncludes.h"

#include "drawers/VertexBatch.h"

#include <cstdint>
#include <utility>

namespace {

std::size_t verticesPerPrimitive(unsigned mode) {
    switch (mode) {
        case GL_POINTS:
            return 1;
        case GL_LINES:
            return 2;
        case GL_TRIANGLES:
            return 3;
        case GL_QUADS:
            return 4;
        default:
            return SIZE_MAX;  // strips, loops, fans and polygons are never split
    }
}

}  // namespace

VertexBatch& VertexBatch::shared() {
    static VertexBatch batch;
    return batch;
}

// A change of mode draws the pending vertices first, since one draw call has a single mode.
void VertexBatch::begin(unsigned mode) {
    if (mOpen && mode != mMode) flush();
    mMode = mode;
    mOpen = true;
    mPrimitiveSize = verticesPerPrimitive(mode);
}

void VertexBatch::end() {
    flush();
    mOpen = false;
}

// Called when an attribute is first used in a batch, before its new value is stored for a vertex.
// Vertices already collected get GL's current value, which is what they would have been drawn
// with, so the arrays stay equally long: four earlier vertices receive 16 colour floats.
void VertexBatch::startAttribute(bool& used, Attribute which) {
    used = true;
    if (mCount == 0) return;
    float current[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    switch (which) {
        case kColor:
            glGetFloatv(GL_CURRENT_COLOR, current);
            for (std::size_t i = 0; i < mCount; ++i) mColors.insert(mColors.end(), current, current + 4);
            break;
        case kTexCoord:
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
            for (std::size_t i = 0; i < mCount; ++i) mTexCoords.insert(mTexCoords.end(), current, current + 2);
            break;
        case kNormal:
            glGetFloatv(GL_CURRENT_NORMAL, current);
            for (std::size_t i = 0; i < mCount; ++i) mNormals.insert(mNormals.end(), current, current + 3);
            break;
    }
}

void VertexBatch::flush() {
    if (mCount > 0) {
        GLint arrayBuffer = 0;
        // While a buffer object is bound, GL reads the array pointers as offsets into it. It is
        // unbound for the draw and bound again afterwards.
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        if (arrayBuffer != 0) glBindBuffer(GL_ARRAY_BUFFER, 0);

        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, mPositions.data());
        if (mUseColor) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, mColors.data());
        }
        if (mUseTexCoord) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, mTexCoords.data());
        }
        if (mUseNormal) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 0, mNormals.data());
        }
        glDrawArrays(static_cast<GLenum>(mMode), 0, static_cast<GLsizei>(mCount));
        // Arrays left enabled would make later draw calls read vectors that are cleared below.
        glDisableClientState(GL_VERTEX_ARRAY);
        if (mUseColor) glDisableClientState(GL_COLOR_ARRAY);
        if (mUseTexCoord) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (mUseNormal) glDisableClientState(GL_NORMAL_ARRAY);
        if (arrayBuffer != 0) glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        verticesDrawn += mCount;
        ++drawCalls;
        // Each draw adds one entry to modes, positions and colors, so the three lists share their
        // indices. A batch without colours is recorded with GL's current colour repeated for each
        // vertex.
        if (recording) {
            recording->modes.push_back(mMode);
            recording->positions.push_back(mPositions);
            if (mUseColor) {
                recording->colors.push_back(mColors);
            } else {
                float current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                glGetFloatv(GL_CURRENT_COLOR, current);
                std::vector<float> colors;
                for (std::size_t i = 0; i < mCount; ++i) colors.insert(colors.end(), current, current + 4);
                recording->colors.push_back(std::move(colors));
            }
        }
    }
    // GL's current attributes become the last ones set, as after glEnd.
    if (mUseColor) glColor4fv(mColor);
    // Restored even when no vertices were collected, so an attribute set on its own still takes
    // effect.
    if (mUseTexCoord) glTexCoord2fv(mTexCoord);
    if (mUseNormal) glNormal3fv(mNormal);
    mUseColor = mUseTexCoord = mUseNormal = false;
    // Clearing keeps the vectors' capacity, so later batches of similar size need no new
    // allocation.
    mCount = 0;
    mPositions.clear();
    mColors.clear();
    mTexCoords.clear();
    mNormals.clear();
}
