#pragma once
// One cell of the grid (Zonel) and the list of distinct cells (ZonelList).
//
// A cell's first 12 bytes are its stored part: colour, texture index, three unnamed bytes and
// four reserved bytes. The document file, the previous-state snapshot and the undo pieces copy
// them as one unit; everything after them is derived from the cell's place by setIndex().

#include "foundation/QMath.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "documents store the machine's byte order and must be written on a little-endian host");

// The 12-byte stored part of a cell, as the document file and undo hold it.
struct ZonelBytes {
    static constexpr std::size_t kSize = 12;
    unsigned char bytes[kSize] = {};

    bool operator==(const ZonelBytes& other) const { return std::memcmp(bytes, other.bytes, kSize) == 0; }
    bool operator!=(const ZonelBytes& other) const { return !(*this == other); }
};
static_assert(sizeof(ZonelBytes) == 12);

class Zonel {
public:
    // Stored part: 12 bytes.
    unsigned char color[4] = {0, 0, 0, 0};  // R, G, B, A; A = 0 is an empty cell
    unsigned char texID = 0;                // slot in the texture library
    unsigned char unnamed[3] = {0, 0, 0};   // carried as read, never interpreted
    unsigned char reserved[4] = {0, 0, 0, 0};

    // Derived part.
    bool selected = false;               // set in the floating selection's copies
    signed char neighbors[6][2] = {};    // (dx, dy) per direction, counter-clockwise from upper right
    std::int16_t idx = 0;                // column (signed: a selection copy may stand left of the grid)
    std::int16_t idy = 0;                // row (signed: a selection copy may stand above the grid)
    std::int32_t index = 0;              // idx + idy * ZONEL_WIDTH, or -1 for a copy off the grid
    float posX = 0.0f;                   // centre in world units
    float posY = 0.0f;

    // Column, row, index, neighbour offsets and centre. Colour, texture, the unnamed and reserved
    // bytes and selected stay as they are.
    void setIndex(int col, int row, int index);
    // The colour bytes divided by 255.
    QMath::Vec4 getColor() const;

    ZonelBytes storedPart() const {
        ZonelBytes out;
        std::memcpy(out.bytes, this, ZonelBytes::kSize);
        return out;
    }
    void setStoredPart(const ZonelBytes& in) { std::memcpy(static_cast<void*>(this), in.bytes, ZonelBytes::kSize); }

    // Geometry of the hexagon, filled by ZonelApp::init: corners 0..5 counter-clockwise from the
    // upper right (6 and 7 are zero), their directions, and the outward normals of the edges
    // between corner k and k + 1.
    static QMath::Vec3 hexPoints[8];
    static QMath::Vec3 hexDirs[6];
    static QMath::Vec3 hexFaceNormals[6];
    static void initGeometry();
};

static_assert(offsetof(Zonel, color) == 0);
static_assert(offsetof(Zonel, texID) == 4);
static_assert(offsetof(Zonel, unnamed) == 5);
static_assert(offsetof(Zonel, reserved) == 8);
static_assert(offsetof(Zonel, selected) == ZonelBytes::kSize);

// A list of distinct cells with constant-time membership. The table is indexed by the cell's
// grid index; a cell whose index lies outside the table (a selection copy standing off the grid)
// is appended without a membership test and never touches the table.
//
// The list remembers which table entry each member set, and removing a member clears that entry
// without reading the member: a member may have moved (a selection copy) or be gone (its
// selection reallocated) by the time the list is emptied, and the table stays exact either way.
// The lists ZonelApp shares are scratch: whoever fills one empties it when done (ZonelListScope).
class ZonelList {
public:
    static constexpr std::size_t kTableSize = 8388608;

    ZonelList() = default;
    ZonelList(const ZonelList&) = delete;
    ZonelList& operator=(const ZonelList&) = delete;

    // -1 for null or a member already present; otherwise appends and returns the new position.
    int uniqueAdd(Zonel* cell);
    // Removes the last member and clears the membership byte it set when it was added.
    void pop();
    // Removes every member, clearing their bytes (costs the member count, not the table size).
    void clear();
    std::size_t size() const { return zonels.size(); }
    bool empty() const { return zonels.empty(); }
    // Prints any disagreement between the members and the table; changes nothing.
    void verifyList() const;

    static bool indexInTable(std::int64_t index) { return index >= 0 && index < static_cast<std::int64_t>(kTableSize); }

    std::vector<Zonel*> zonels;
    unsigned char haz[kTableSize] = {};

private:
    // Per member, in step with zonels: the table entry its addition set, or -1 for none.
    std::vector<std::int32_t> keys;
};

// Empties a list when the scope that filled it ends, so that no pointer it holds outlives the
// operation that put it there.
class ZonelListScope {
public:
    explicit ZonelListScope(ZonelList* list) : mList(list) {}
    ~ZonelListScope() {
        if (mList) mList->clear();
    }
    ZonelListScope(const ZonelListScope&) = delete;
    ZonelListScope& operator=(const ZonelListScope&) = delete;

private:
    ZonelList* mList;
};
