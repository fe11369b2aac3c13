#pragma once
// VertexBatch: the one path by which the drawing passes send geometry to GL. A pass opens a
// batch with a primitive, sets colour, texture coordinate and normal as it would with
// glColor/glTexCoord/glNormal, emits vertices, and closes it; the batch draws what it holds with
// glDrawArrays from client arrays when it is closed, when it is full (at a whole primitive), or
// when another primitive is opened. Between open and close no GL state may change, as between
// glBegin and glEnd.
//
// The picture is the one immediate mode gives: every vertex carries the attributes that were
// current when it was emitted (an attribute the batch never set keeps GL's current value), and
// after a draw GL's current colour, texture coordinate and normal are the last ones set, as
// after glEnd.
//
// Compatibility profile only (client arrays, GL_QUADS).

#include <cstddef>
#include <cstdint>
#include <vector>

class VertexBatch {
public:
    // The batch every pass of every display mode uses (one GL thread draws).
    static VertexBatch& shared();

    // Opens a batch of primitive mode (GL_QUADS, GL_TRIANGLES, GL_LINES, ...); an open batch of
    // another primitive is drawn first.
    void begin(unsigned mode);
    // Draws what the batch holds and closes it.
    void end();
    // Draws what the batch holds; the batch stays open.
    void flush();
    bool isOpen() const { return mOpen; }

    void color(float r, float g, float b, float a) {
        mColor[0] = r;
        mColor[1] = g;
        mColor[2] = b;
        mColor[3] = a;
        if (!mUseColor) startAttribute(mUseColor, kColor);
    }
    void texCoord(float s, float t) {
        mTexCoord[0] = s;
        mTexCoord[1] = t;
        if (!mUseTexCoord) startAttribute(mUseTexCoord, kTexCoord);
    }
    void normal(float x, float y, float z) {
        mNormal[0] = x;
        mNormal[1] = y;
        mNormal[2] = z;
        if (!mUseNormal) startAttribute(mUseNormal, kNormal);
    }
    void vertex(float x, float y, float z = 0.0f) {
        mPositions.push_back(x);
        mPositions.push_back(y);
        mPositions.push_back(z);
        if (mUseColor) mColors.insert(mColors.end(), mColor, mColor + 4);
        if (mUseTexCoord) mTexCoords.insert(mTexCoords.end(), mTexCoord, mTexCoord + 2);
        if (mUseNormal) mNormals.insert(mNormals.end(), mNormal, mNormal + 3);
        if (++mCount >= kFlushAt && mCount % mPrimitiveSize == 0) flush();
    }

    // Emits count vertices (three floats each, from xyz) that all carry the current attributes.
    void vertices(const float* xyz, std::size_t count) {
        mPositions.insert(mPositions.end(), xyz, xyz + count * 3);
        if (mUseColor)
            for (std::size_t i = 0; i < count; ++i) mColors.insert(mColors.end(), mColor, mColor + 4);
        if (mUseTexCoord)
            for (std::size_t i = 0; i < count; ++i) mTexCoords.insert(mTexCoords.end(), mTexCoord, mTexCoord + 2);
        if (mUseNormal)
            for (std::size_t i = 0; i < count; ++i) mNormals.insert(mNormals.end(), mNormal, mNormal + 3);
        mCount += count;
        if (mCount >= kFlushAt && mCount % mPrimitiveSize == 0) flush();
    }

    // Vertices drawn and draw calls made since the counters were last reset (benchmarks).
    std::uint64_t verticesDrawn = 0;
    std::uint64_t drawCalls = 0;

    // While set, every draw's primitive, positions and colours (GL's current colour where the
    // batch set none) are also appended here: the geometry of a frame, for benchmarks.
    struct Recording {
        std::vector<unsigned> modes;
        std::vector<std::vector<float>> positions;  // three floats a vertex
        std::vector<std::vector<float>> colors;     // four floats a vertex
    };
    Recording* recording = nullptr;

private:
    enum Attribute { kColor, kTexCoord, kNormal };
    // Vertices held before the batch draws at the next whole primitive.
    static constexpr std::size_t kFlushAt = 32768;

    // An attribute set for the first time in this batch: the vertices already emitted take
    // GL's current value of it.
    void startAttribute(bool& used, Attribute which);

    unsigned mMode = 0;
    bool mOpen = false;
    std::size_t mCount = 0;
    std::size_t mPrimitiveSize = 1;  // vertices per primitive; SIZE_MAX for strips, fans and polygons
    bool mUseColor = false;
    bool mUseTexCoord = false;
    bool mUseNormal = false;
    float mColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float mTexCoord[2] = {0.0f, 0.0f};
    float mNormal[3] = {0.0f, 0.0f, 1.0f};
    std::vector<float> mPositions;
    std::vector<float> mColors;
    std::vector<float> mTexCoords;
    std::vector<float> mNormals;
};
