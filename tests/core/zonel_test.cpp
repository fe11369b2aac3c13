/*
 * Checks how a cell record derives its position and neighbour offsets from a column, row and
 * index, and how a list of cell pointers keeps its byte table in step with its members. The list
 * tests share a fixture whose helper scans the whole table, so a byte left set at an unexpected
 * index shows up too. Adding an on-grid cell sets the byte at its index, and removing it must
 * clear that same byte, whatever has happened to the cell meanwhile.
 */
#include "core/Zonel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The expected pairs are {column change, row change}, in the same direction order as the cell's
// own neighbour table.
struct NeighborCase {
    int row;
    signed char expected[6][2];
};

TEST(ZonelTest, SetIndexPlacesTheCentre) {
    Zonel z;
    // The index is column + row * 512, here 3 + 1 * 512 = 515. Odd rows stand half a column to the
    // right, hence 3.5 column steps in x, and y falls as the row grows.
    z.setIndex(3, 1, 515);
    EXPECT_NEAR(z.posX, 3.5 * 0.866025404 / 0.75, 1e-5);
    EXPECT_NEAR(z.posX, 4.0415, 1e-4);
    EXPECT_FLOAT_EQ(z.posY, -1.0f);
    EXPECT_EQ(z.idx, 3);
    EXPECT_EQ(z.idy, 1);
    EXPECT_EQ(z.index, 515);

    z.setIndex(3, 2, 1027);
    EXPECT_NEAR(z.posX, 3.4641, 1e-4);
    EXPECT_FLOAT_EQ(z.posY, -2.0f);
}

TEST(ZonelTest, NeighboursFollowTheRowParity) {
    // The half-column shift decides which columns touch in the adjacent rows: (10, 1) meets (11,
    // 0) and (10, 0) above it, while (10, 2) meets (10, 1) and (9, 1).
    const NeighborCase cases[] = {
        {1, {{1, -1}, {0, -1}, {-1, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {2, {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 0}}},
    };
    for (const NeighborCase& c : cases) {
        Zonel z;
        z.setIndex(10, c.row, 10 + c.row * 512);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(z.neighbors[k][0], c.expected[k][0]) << "row " << c.row << " direction " << k;
            EXPECT_EQ(z.neighbors[k][1], c.expected[k][1]) << "row " << c.row << " direction " << k;
        }
    }
}

TEST(ZonelTest, SetIndexKeepsTheStoredPartAndSelection) {
    Zonel z;
    const unsigned char image[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ZonelBytes bytes;
    std::copy(image, image + 12, bytes.bytes);
    z.setStoredPart(bytes);
    z.selected = true;
    z.setIndex(7, 9, 7 + 9 * 512);
    EXPECT_EQ(z.storedPart(), bytes);
    // The unnamed bytes start at offset 5 of the stored image, so the first holds 6 and the third
    // holds 8.
    EXPECT_EQ(z.unnamed[0], 6);
    EXPECT_EQ(z.unnamed[2], 8);
    EXPECT_TRUE(z.selected);

    // A copy carries the unnamed bytes with the rest.
    const Zonel copy = z;
    EXPECT_EQ(copy.storedPart(), bytes);
}

TEST(ZonelTest, HexagonTables) {
    Zonel::initGeometry();
    // Half the column step of 1.1547, so cells side by side in a row share an edge.
    EXPECT_NEAR(Zonel::hexPoints[0].x, 0.57735026f, 1e-6);
    EXPECT_NEAR(Zonel::hexPoints[1].y, 0.6666667f, 1e-6);
    EXPECT_EQ(Zonel::hexPoints[6], QMath::Vec3());
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(Zonel::hexDirs[k].length(), 1.0f, 1e-5);
        EXPECT_NEAR(Zonel::hexFaceNormals[k].length(), 1.0f, 1e-5);
        // The normal of edge k points between corners k and k + 1.
        EXPECT_GT(Zonel::hexFaceNormals[k].dot(Zonel::hexDirs[k]), 0.8f);
        // In a regular hexagon an edge normal lies 30 degrees from both corners of its edge, a dot
        // product of about 0.866; the next corner along would give 0. The modulo pairs edge 5 with
        // corner 0.
        EXPECT_GT(Zonel::hexFaceNormals[k].dot(Zonel::hexDirs[(k + 1) % 6]), 0.8f);
    }
}

class ZonelListTest : public ::testing::Test {
protected:
    bool tableIsClear() const {
        return std::all_of(list->haz, list->haz + ZonelList::kTableSize, [](unsigned char b) { return b == 0; });
    }
    std::unique_ptr<ZonelList> list = std::make_unique<ZonelList>();
};

TEST_F(ZonelListTest, UniqueAddReportsPositionOnceThenMinusOne) {
    Zonel a;
    Zonel b;
    a.setIndex(1, 0, 1);
    b.setIndex(2, 0, 2);
    EXPECT_EQ(list->uniqueAdd(&a), 0);
    EXPECT_EQ(list->uniqueAdd(&b), 1);
    EXPECT_EQ(list->uniqueAdd(&a), -1);
    EXPECT_EQ(list->uniqueAdd(nullptr), -1);
    EXPECT_EQ(list->size(), 2u);

    list->clear();
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(tableIsClear());
    EXPECT_EQ(list->uniqueAdd(&a), 0);
}

TEST_F(ZonelListTest, OffGridCellsNeverTouchTheTable) {
    Zonel inside;
    inside.setIndex(5, 0, 5);
    Zonel offGrid;
    // Indices -1 and kTableSize lie just outside the two ends of the table; such cells still take
    // a place in the list.
    offGrid.index = -1;
    Zonel past;
    past.index = static_cast<std::int32_t>(ZonelList::kTableSize);

    EXPECT_EQ(list->uniqueAdd(&offGrid), 0);
    EXPECT_EQ(list->uniqueAdd(&past), 1);
    EXPECT_TRUE(tableIsClear());
    EXPECT_EQ(list->uniqueAdd(&inside), 2);
    EXPECT_EQ(list->haz[5], 1);

    list->pop();  // inside
    EXPECT_TRUE(tableIsClear());
    list->pop();  // past
    list->pop();  // off grid
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(tableIsClear());
}

// Emptying a list never reads its members: a member may have moved (a selection copy) or be gone
// (its selection reallocated) since it was added. Each removal clears the byte its addition set.
TEST_F(ZonelListTest, EmptyingClearsTheBytesTheMembersSetEvenWhenTheyMovedOrAreGone) {
    Zonel moved;
    moved.setIndex(5, 0, 5);
    auto gone = std::make_unique<Zonel>();
    gone->setIndex(7, 0, 7);
    Zonel unrelated;
    unrelated.setIndex(9, 0, 9);
    ASSERT_EQ(list->uniqueAdd(&moved), 0);
    ASSERT_EQ(list->uniqueAdd(gone.get()), 1);

    // The byte set was 5, but the cell now reports 9. Clearing by the current index would leave
    // byte 5 set.
    moved.setIndex(9, 0, 9);  // now stands where no member was added
    gone.reset();
    list->clear();
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(tableIsClear());
    EXPECT_EQ(list->uniqueAdd(&unrelated), 0);
    EXPECT_EQ(list->haz[9], 1);
}

TEST_F(ZonelListTest, AScopeEmptiesItsListOnExit) {
    Zonel a;
    a.setIndex(4, 0, 4);
    {
        // The scope needs a name: an unnamed temporary would end with its own statement, before
        // the cell is added.
        const ZonelListScope emptied(list.get());
        list->uniqueAdd(&a);
        EXPECT_EQ(list->size(), 1u);
    }
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(tableIsClear());
    const ZonelListScope none(nullptr);  // a null list is allowed
}

TEST_F(ZonelListTest, VerifyListReportsDisagreements) {
    Zonel a;
    a.setIndex(3, 0, 3);
    Zonel offGrid;
    offGrid.index = -1;
    list->uniqueAdd(&a);
    list->uniqueAdd(&offGrid);

    ::testing::internal::CaptureStdout();
    list->verifyList();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    list->haz[3] = 0;
    // With byte 3 cleared, the two stray bytes make the table's total 2. The list holds two cells,
    // but the off-grid one has no byte and is not counted, hence "only have 1".
    list->haz[99] = 1;
    list->haz[100] = 1;
    ::testing::internal::CaptureStdout();
    list->verifyList();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("incorrect false haz in zonellist"), std::string::npos) << out;
    EXPECT_NE(out.find("zonellist haz reports 2 members, but we only have 1"), std::string::npos) << out;
}

}  // namespace
