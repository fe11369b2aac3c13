// The icon tables' item delegate, painted for real: the item's own background, no selection
// highlight of its own, and the 2-pixel black frame just inside the selected cell. The delegate
// paints into a picture by itself, without a view (a view's style may paint a selection panel
// under the cell before the delegate runs).

#include "support/GLHarness.h"

#include "panels/BackgroundDelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    bool background;  // the item has a red background brush
    bool selected;
};

class Delegate : public testing::TestWithParam<Case> {};

TEST_P(Delegate, PaintsBackgroundNoHighlightAndAFrameWhenSelected) {
    const Case& c = GetParam();
    std::string why;
    ASSERT_NE(zt::application(&why), nullptr) << why;

    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem();
    if (c.background) item->setBackground(QColor(255, 0, 0));
    model.setItem(0, 0, item);

    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, 30);
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (c.selected) option.state |= QStyle::State_Selected;
    option.showDecorationSelected = true;
    option.palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    {
        QPainter painter(&image);
        BackgroundDelegate delegate;
        delegate.paint(&painter, option, model.index(0, 0));
    }

    const QColor inside = c.background ? QColor(255, 0, 0) : QColor(255, 255, 255);
    EXPECT_EQ(image.pixelColor(20, 15), inside);
    // Two pixels at the cell's edge on every side: black around a selected item, else untouched.
    const QColor edge = c.selected ? QColor(0, 0, 0) : inside;
    for (int d : {0, 1}) {
        EXPECT_EQ(image.pixelColor(d, 15), edge) << d;
        EXPECT_EQ(image.pixelColor(39 - d, 15), edge) << d;
        EXPECT_EQ(image.pixelColor(20, d), edge) << d;
        EXPECT_EQ(image.pixelColor(20, 29 - d), edge) << d;
    }
    EXPECT_EQ(image.pixelColor(2, 15), inside);
    EXPECT_EQ(image.pixelColor(37, 15), inside);
    EXPECT_EQ(image.pixelColor(20, 2), inside);
}

const Case kCases[] = {
    {"plain", false, false},
    {"background", true, false},
    {"selected", false, true},
    {"selected_background", true, true},
};

INSTANTIATE_TEST_SUITE_P(Items, Delegate, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
