/*
 * Places hexagonal cells in staggered rows, fills the hexagon geometry shared by all cells, and
 * keeps cell lists that refuse duplicates. The shared arrays get their corners, directions and
 * normals from initGeometry, so it has to run before they are read. A list holds parallel vectors
 * of cells and keys, plus a flag table that must change in step with them.
 */
#include "core/Zonel.h"

#include <cstdio>

QMath::Vec3 Zonel::hexPoints[8];
QMath::Vec3 Zonel::hexDirs[6];
QMath::Vec3 Zonel::hexFaceNormals[6];

namespace {
// Neighbour offsets (dx, dy) per direction, counter-clockwise from the upper right.
constexpr signed char kOddRowNeighbors[6][2] = {{1, -1}, {0, -1}, {-1, 0}, {0, 1}, {1, 1}, {1, 0}};
constexpr signed char kEvenRowNeighbors[6][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 0}};
}  // namespace

void Zonel::setIndex(int col, int row, int newIndex) {
    idx = static_cast<std::int16_t>(col);
    idy = static_cast<std::int16_t>(row);
    index = newIndex;
    const bool odd = (idy & 1) != 0;
    const auto& table = odd ? kOddRowNeighbors : kEvenRowNeighbors;
    for (int k = 0; k < 6; ++k) {
        neighbors[k][0] = table[k][0];
        neighbors[k][1] = table[k][1];
    }
    // Odd rows sit half a cell to the right. Columns are 1.1547 apart, the width between corners
    // at ±0.57735: column 3, row 1 gives x = 3.5 * 1.1547 = 4.04, y = -1.
    const double shift = odd ? 0.5 : 0.0;
    posX = static_cast<float>((static_cast<double>(idx) + shift) * 0.866025404 / 0.75);
    posY = -static_cast<float>(idy);
}

QMath::Vec4 Zonel::getColor() const {
    return {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f};
}

void Zonel::initGeometry() {
    const QMath::Vec3 corners[6] = {{0.57735026f, 0.33333334f, 0.0f},  {0.0f, 0.6666667f, 0.0f},
                                    {-0.57735026f, 0.33333334f, 0.0f}, {-0.57735026f, -0.33333334f, 0.0f},
                                    {0.0f, -0.6666667f, 0.0f},         {0.57735026f, -0.33333334f, 0.0f}};
    for (int k = 0; k < 6; ++k) hexPoints[k] = corners[k];
    hexPoints[6] = QMath::Vec3();
    hexPoints[7] = QMath::Vec3();
    for (int k = 0; k < 6; ++k) {
        hexDirs[k] = hexPoints[k];
        hexDirs[k].normalize();
    }
    // Needs all six directions first, since normal 5 wraps round to direction 0. Normal k points
    // at neighbour k: corners at 30 and 90 degrees give 60, the upper right.
    for (int k = 0; k < 6; ++k) {
        hexFaceNormals[k] = hexDirs[k] + hexDirs[(k + 1) % 6];
        hexFaceNormals[k].normalize();
    }
}

int ZonelList::uniqueAdd(Zonel* cell) {
    if (!cell) return -1;
    // Key -1 marks a cell outside the table; such cells are not checked for duplicates.
    std::int32_t key = -1;
    if (indexInTable(cell->index)) {
        unsigned char& flag = haz[static_cast<std::size_t>(cell->index)];
        if (flag) return -1;
        flag = 1;
        key = cell->index;
    }
    zonels.push_back(cell);
    keys.push_back(key);
    return static_cast<int>(zonels.size()) - 1;
}

void ZonelList::pop() {
    if (zonels.empty()) return;
    // Uses the key saved on adding, so the right flag is cleared even if the cell's index has
    // changed since.
    const std::int32_t key = keys.back();
    if (key >= 0) haz[static_cast<std::size_t>(key)] = 0;
    keys.pop_back();
    zonels.pop_back();
}

void ZonelList::clear() {
    while (!zonels.empty()) pop();
}

void ZonelList::verifyList() const {
    std::size_t tracked = 0;
    for (const std::int32_t key : keys) {
        if (key < 0) continue;
        ++tracked;
        if (!haz[static_cast<std::size_t>(key)]) std::printf("incorrect false haz in zonellist\n");
    }
    std::size_t set = 0;
    for (std::size_t i = 0; i < kTableSize; ++i) set += haz[i] != 0;
    // More flags than tracked keys means stale ones, which would make uniqueAdd refuse absent
    // cells.
    if (set > tracked) std::printf("zonellist haz reports %i members, but we only have %i\n", static_cast<int>(set),
                                   static_cast<int>(tracked));
    std::fflush(stdout);
}
