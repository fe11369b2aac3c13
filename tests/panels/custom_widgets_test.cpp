// The panels' custom widgets with a real QApplication (run under Xvfb): the snapping slider's
// reach and its Shift state, the icon grid's layout, sizes and picks, the fitted combo box list
// and the colour dialog that hides before it reports.

#include "support/GLHarness.h"

#include "panels/RQColorDialog.h"
#include "panels/RQComboBox.h"
#include "panels/RQGridComboBox.h"
#include "panels/RQSnappingSlider.h"
#include "support/Mouse.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CustomWidgets : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_NE(zt::application(&why), nullptr) << why;
    }
};

// ---- snapping slider ----

struct SnapCase {
    const char* name;
    int width, minimum, maximum;
    std::vector<int> snaps;
    int value;
    int expected;
};

class SnapReach : public CustomWidgets, public testing::WithParamInterface<SnapCase> {};

TEST_P(SnapReach, ValueIsPulledOntoTheNearestListedValueWithinTenPixels) {
    const SnapCase& c = GetParam();
    RQSnappingSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.resize(c.width, 20);
    ASSERT_EQ(slider.width(), c.width);
    slider.setRange(c.minimum, c.maximum);
    slider.setValue(c.minimum);
    for (int s : c.snaps) slider.mSnapValues.append(s);
    std::vector<int> announced;
    QObject::connect(&slider, &RQSnappingSlider::valueSnapped, [&](int v) { announced.push_back(v); });

    slider.setValue(c.value);
    EXPECT_EQ(slider.value(), c.expected);
    EXPECT_EQ(announced, std::vector<int>{c.expected}) << "one announcement, of the final value";
}

INSTANTIATE_TEST_SUITE_P(
    Slider, SnapReach,
    testing::Values(
        // 250 px over 1000 units: a reach of 40 units, and 40 itself is not within it.
        SnapCase{"Within40", 250, 0, 1000, {1000}, 970, 1000},
        SnapCase{"At40", 250, 0, 1000, {1000}, 960, 960},
        // 128 px over 2048 units: a reach of 160; 1077 is 77 from both, the first listed wins.
        SnapCase{"TieGoesToFirstListed", 128, 0, 2048, {1000, 1154}, 1077, 1000},
        SnapCase{"TieGoesToFirstListedReversed", 128, 0, 2048, {1154, 1000}, 1077, 1154},
        SnapCase{"NearestWins", 250, 0, 1000, {900, 1000}, 970, 1000},
        SnapCase{"EmptyList", 250, 0, 1000, {}, 970, 970},
        // More than 10 pixels per unit: no reach at all.
        SnapCase{"NoReach", 250, 0, 10, {10}, 9, 9},
        // A widget without width has no pixel scale; nothing snaps.
        SnapCase{"ZeroWidth", 0, 0, 1000, {1000}, 999, 999},
        // A listed value outside the range is announced as the value the slider can take.
        SnapCase{"ListedOutsideRange", 250, 0, 1000, {1010}, 990, 1000},
        // A range as wide as int: distances and reach do not overflow.
        SnapCase{"FullIntRange", 250, -2147483647 - 1, 2147483647, {0}, 100, 0}),
    [](const testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.name); });

// A horizontal slider 250 pixels long over 0..1000, whose handle can be found for mouse presses.
class DragSlider : public RQSnappingSlider {
public:
    DragSlider() {
        setOrientation(Qt::Horizontal);
        resize(250, 20);
        setRange(0, 1000);
    }
    QPoint handleCentre() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
    }
    // Presses the handle, moves it dx pixels with the given modifiers and releases it.
    void drag(int dx, Qt::KeyboardModifiers modifiers) {
        const QPoint from = handleCentre();
        const QPoint to = from + QPoint(dx, 0);
        QTest::mousePress(this, Qt::LeftButton, modifiers, from);
        const bool tookTheHandle = isSliderDown();
        zt::mouseMove(this, to, modifiers);  // the slider reads Shift from the move itself
        QTest::mouseRelease(this, Qt::LeftButton, modifiers, to);
        ASSERT_TRUE(tookTheHandle) << "the press did not take the handle";
    }
    void key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(this, &press);
    }
};

TEST_F(CustomWidgets, ShiftDragMovesFreelyAndTheKeyStepAfterItToo) {
    DragSlider slider;
    slider.setValue(0);

    // Where a plain 20-pixel drag lands without anything listed.
    slider.drag(20, Qt::NoModifier);
    const int free = slider.value();
    ASSERT_GT(free, 0);
    ASSERT_LT(free, 900);

    // Listed 20 units beyond it, well within the 40-unit reach.
    slider.mSnapValues.append(free + 20);
    std::vector<int> announced;
    QObject::connect(&slider, &RQSnappingSlider::valueSnapped, [&](int v) { announced.push_back(v); });

    slider.setValue(0);
    slider.drag(20, Qt::NoModifier);
    EXPECT_EQ(slider.value(), free + 20) << "a plain drag snaps";

    slider.setValue(0);
    announced.clear();
    slider.drag(20, Qt::ShiftModifier);
    EXPECT_EQ(slider.value(), free) << "a Shift drag does not snap";
    EXPECT_EQ(announced.back(), free);

    slider.key(Qt::Key_Right);
    EXPECT_EQ(slider.value(), free + 1) << "the Shift of the last move still holds for a key step";
    EXPECT_EQ(announced.back(), free + 1);
}

TEST_F(CustomWidgets, KeyStepWithinReachIsPulledBack) {
    DragSlider slider;
    slider.setSingleStep(10);
    slider.setValue(450);
    slider.mSnapValues.append(500);
    std::vector<int> announced;
    QObject::connect(&slider, &RQSnappingSlider::valueSnapped, [&](int v) { announced.push_back(v); });

    slider.key(Qt::Key_Right);  // 460: 40 away, outside the reach
    EXPECT_EQ(slider.value(), 460);
    slider.key(Qt::Key_Right);  // 470: pulled onto 500
    EXPECT_EQ(slider.value(), 500);
    EXPECT_EQ(announced, (std::vector<int>{460, 500}));
}

// ---- icon grid combo box ----

QIcon swatchIcon(int i) {
    QPixmap pixmap(64, 64);
    pixmap.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
    return QIcon(pixmap);
}

// The owners' convention: a caption, then one combo item and one grid cell per item.
void fillGrid(RQGridComboBox& box, int items) {
    box.addItem("Preset...");
    for (int i = 0; i < items; ++i) {
        const QString name = QString("item %1").arg(i);
        box.addItem(name);
        box.addItemToGrid(name, swatchIcon(i));
    }
}

struct GridCase {
    int items;
    int tableRows;
    int width, height;
    bool scrollBar;
};

class GridSizes : public CustomWidgets, public testing::WithParamInterface<GridCase> {};

TEST_P(GridSizes, TableRowsCellsAndFixedSize) {
    const GridCase& c = GetParam();
    RQGridComboBox box;
    fillGrid(box, c.items);
    QTableWidget* table = box.table();

    ASSERT_EQ(table->rowCount(), c.tableRows);
    EXPECT_EQ(table->rowHeight(0), 1) << "spacer row";
    for (int row = 1; row < c.tableRows - 1; ++row) EXPECT_EQ(table->rowHeight(row), 76) << "row " << row;
    EXPECT_EQ(table->rowHeight(c.tableRows - 1), 0) << "trailing row";
    for (int column = 0; column < 4; ++column) EXPECT_EQ(table->columnWidth(column), 76);
    EXPECT_EQ(table->minimumSize(), QSize(c.width, c.height));
    EXPECT_EQ(table->maximumSize(), QSize(c.width, c.height));
    EXPECT_EQ(table->verticalScrollBarPolicy(), c.scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);

    // Every item sits at (k / 4 + 1, k % 4) with its name and icon and no text.
    for (int k = 0; k < c.items; ++k) {
        const QTableWidgetItem* cell = table->item(k / 4 + 1, k % 4);
        ASSERT_NE(cell, nullptr) << k;
        EXPECT_EQ(cell->toolTip(), QString("item %1").arg(k));
        EXPECT_FALSE(cell->icon().isNull());
        EXPECT_TRUE(cell->text().isEmpty());
    }
    EXPECT_EQ(box.count(), c.items + 1) << "the grid adds nothing to the combo box's own list";

    box.showPopup();
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->size(), QSize(c.width, c.height));
    EXPECT_EQ(table->verticalScrollBar()->isVisibleTo(table), c.scrollBar);
    EXPECT_FALSE(table->horizontalScrollBar()->isVisibleTo(table));
    box.hidePopup();
    EXPECT_FALSE(table->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Grid, GridSizes,
                         testing::Values(GridCase{1, 3, 312, 88, false}, GridCase{5, 4, 312, 164, false},
                                         GridCase{24, 8, 312, 468, false}, GridCase{28, 9, 328, 468, true}),
                         [](const testing::TestParamInfo<GridCase>& info) {
                             return "Items" + std::to_string(info.param.items);
                         });

TEST_F(CustomWidgets, GridSelectionOfCells) {
    RQGridComboBox box;
    fillGrid(box, 5);
    QTableWidget* table = box.table();
    EXPECT_EQ(box.getGridSelection(), -1) << "no current cell";

    struct Cell {
        int row, column, selection;
    };
    for (const Cell& c : {Cell{2, 0, 4}, Cell{1, 0, 0}, Cell{1, 3, 3}, Cell{0, 1, -1}, Cell{2, 1, -1}, Cell{3, 0, -1}}) {
        table->setCurrentCell(c.row, c.column);
        EXPECT_EQ(box.getGridSelection(), c.selection) << "cell (" << c.row << ", " << c.column << ")";
    }
}

// Clicks a cell of the shown grid: its centre, or the top pixel of a cell without height of its own
// (the spacer row's one pixel is taken up by the grid line).
void clickCell(QTableWidget* table, int row, int column) {
    const QModelIndex index = table->model()->index(row, column);
    const QRect rect = table->visualRect(index);
    const QPoint at(rect.center().x(), rect.height() > 0 ? rect.center().y() : rect.top());
    ASSERT_EQ(table->indexAt(at), index) << "cell (" << row << ", " << column << ") is not under " << at.x() << ", " << at.y();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(CustomWidgets, PickingACellClosesTheGridAndSelectsItsComboItem) {
    RQGridComboBox box;
    fillGrid(box, 5);
    box.resize(120, 24);
    box.show();
    QTableWidget* table = box.table();
    std::vector<std::pair<int, int>> changes;  // (index, grid selection seen by the slot)
    QObject::connect(&box, &QComboBox::currentIndexChanged,
                     [&](int index) { changes.emplace_back(index, box.getGridSelection()); });

    box.showPopup();
    ASSERT_TRUE(table->isVisible());
    clickCell(table, 0, 1);  // the 1-pixel spacer row
    clickCell(table, 2, 1);  // past the last item
    EXPECT_TRUE(table->isVisible()) << "nothing was picked";
    EXPECT_TRUE(changes.empty());

    clickCell(table, 2, 0);
    EXPECT_FALSE(table->isVisible());
    EXPECT_EQ(box.currentIndex(), 5);
    EXPECT_EQ(box.currentText(), "item 4");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(5, 4));
}

TEST_F(CustomWidgets, GridKeysPickOrDismiss) {
    RQGridComboBox box;
    fillGrid(box, 5);
    box.resize(120, 24);
    box.show();
    QTableWidget* table = box.table();
    std::vector<int> changes;
    QObject::connect(&box, &QComboBox::currentIndexChanged, [&](int index) { changes.push_back(index); });
    auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(table, &press);
    };

    box.showPopup();
    table->setCurrentCell(1, 2);
    key(Qt::Key_Escape);
    EXPECT_FALSE(table->isVisible());
    EXPECT_TRUE(changes.empty()) << "Escape picks nothing";

    box.showPopup();
    table->setCurrentCell(0, 2);
    key(Qt::Key_Return);
    EXPECT_TRUE(table->isVisible()) << "the spacer row is not a pick";
    table->setCurrentCell(1, 2);
    key(Qt::Key_Return);
    EXPECT_FALSE(table->isVisible());
    EXPECT_EQ(changes, std::vector<int>{3});
}

TEST_F(CustomWidgets, RefillWithFewerItemsAfterClearGrid) {
    RQGridComboBox box;
    fillGrid(box, 8);
    QTableWidget* table = box.table();
    table->setCurrentCell(2, 3);
    ASSERT_EQ(box.getGridSelection(), 7);

    box.clearGrid();
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.getGridSelection(), -1);
    fillGrid(box, 5);

    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->minimumSize(), QSize(312, 164));
    EXPECT_EQ(table->item(2, 0)->toolTip(), "item 4");
    for (int column = 1; column < 4; ++column) {
        EXPECT_EQ(table->item(2, column), nullptr) << "no stale cell at column " << column;
        table->setCurrentCell(2, column);
        EXPECT_EQ(box.getGridSelection(), -1);
    }
    EXPECT_NE(table->item(0, 0), nullptr) << "the spacer row keeps its cells";
}

// ---- fitted combo box ----

TEST_F(CustomWidgets, ComboListShowsEveryItemAtItsIconHeight) {
    RQComboBox box;
    box.setIconSize(QSize(64, 64));
    for (int i = 0; i < 8; ++i) box.addItem(swatchIcon(i), QString("mode %1").arg(i));
    box.resize(200, 70);
    box.show();

    box.showPopup();
    QCoreApplication::processEvents();
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->minimumHeight(), 557);  // 9 x 5 + 8 x 64
    EXPECT_GE(list->height(), 557);
    box.hidePopup();
}

// ---- colour dialog ----

class ColorDialogFinish : public CustomWidgets, public testing::WithParamInterface<bool> {};

TEST_P(ColorDialogFinish, IsHiddenBeforeItsSignalsArrive) {
    const bool accept = GetParam();
    RQColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    dialog.setCurrentColor(QColor(10, 20, 30));
    std::vector<std::pair<std::string, bool>> seen;  // (signal, dialog visible then)
    QObject::connect(&dialog, &QColorDialog::colorSelected, [&] { seen.emplace_back("colorSelected", dialog.isVisible()); });
    QObject::connect(&dialog, &QDialog::accepted, [&] { seen.emplace_back("accepted", dialog.isVisible()); });
    QObject::connect(&dialog, &QDialog::rejected, [&] { seen.emplace_back("rejected", dialog.isVisible()); });
    QObject::connect(&dialog, &QDialog::finished, [&] { seen.emplace_back("finished", dialog.isVisible()); });

    dialog.show();
    ASSERT_TRUE(dialog.isVisible());
    if (accept)
        dialog.accept();
    else
        dialog.reject();

    const std::vector<std::pair<std::string, bool>> expected =
        accept ? std::vector<std::pair<std::string, bool>>{{"colorSelected", false}, {"accepted", false}, {"finished", false}}
               : std::vector<std::pair<std::string, bool>>{{"rejected", false}, {"finished", false}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(dialog.result(), accept ? QDialog::Accepted : QDialog::Rejected);
    if (accept) {
        EXPECT_EQ(dialog.selectedColor(), QColor(10, 20, 30));
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, ColorDialogFinish, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Accept" : "Cancel"; });

}  // namespace
