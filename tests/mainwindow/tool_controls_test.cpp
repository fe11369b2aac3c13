// The main window's tool controls in-process, one window for the whole program under Xvfb: the
// option page and cursor of every tool, the tool buttons, the opacity controls of three pages, the
// paired controls and check boxes, the colour swatches with the shared colour dialog and its
// targets, the scroll bars, the About toggle, and the cursor images.
#include "core/render_fixture.h"

#include "modes/CubeDrawerWidget.h"
#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "mainwindow/AwesomeScreen.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowFixture.h"
#include "panels/ProTipsWindow.h"
#include "panels/RQColorDialog.h"
#include "support/Mouse.h"
#include "ui_BrushToolWidget.h"
#include "ui_ColorDropToolWidget.h"
#include "ui_FillToolWidget.h"
#include "ui_GridToolWidget.h"
#include "ui_MainWindow.h"
#include "ui_ZoomToolWidget.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace {

using rt::app;

using wt::window;

// Fixture for the tests that need the main window. The window, the core and the colour dialog are
// shared by the whole process, so a value changed in one test is still there in the next; SetUp()
// restores just the few that these tests lean on, and the rest is set by the test that needs it.
class Controls : public ::testing::Test {
protected:
    // Shows the window when the process has none yet and otherwise reuses it. A failure is not
    // reported here: window() then stays null and SetUp() fails the test.
    static void SetUpTestSuite() {
        if (window() || !wt::showWindow()) return;
    }

    // The null check is fatal, so without a window the body of the test is skipped and its
    // pointers are not followed.
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        // The session log grows over the whole run; remembering its length here lets logged()
        // leave out what earlier tests wrote.
        mark = Loggin::instance().sessionLog.size();
        // A test that opened the dialog from a drawer's panel leaves that panel as the receiver of
        // its colours, so the window is made the receiver again.
        DrawerHost::setColorTarget(w);
        // Halftone decides whether the blend mode box shows, so it starts from a known value.
        app().docData().halftone = false;
        app().setTool(ZonelApp::Paint);
    }
    // Also runs after SetUp() has failed, hence the check of w. Hiding the dialog makes the next
    // swatch click a fresh opening.
    void TearDown() override {
        if (w && w->mColorDialog) w->mColorDialog->hide();
        DrawerHost::setColorTarget(w);
    }

    // What was logged since SetUp(). The log must not have become shorter than mark, or substr()
    // throws. A test that repeats an action takes its own later offset instead, as an earlier
    // match would satisfy the search.
    std::string logged() const { return Loggin::instance().sessionLog.substr(mark); }

    // The one visible page of the strip, or null when none or several are visible.
    QWidget* visiblePage() const {
        // Several tools share one page, so the same widget turns up at several indexes: with Paint
        // chosen, the Brush page is met four times. A second hit counts as a conflict when it is a
        // different widget.
        QWidget* shown = nullptr;
        // The index is a ClickMode value; the 21 entries match the 21 rows of kTools.
        for (int i = 0; i < 21; ++i) {
            QWidget* page = w->mToolPages[i];
            // isVisibleTo(w) asks whether the page would show if the window did, so the answer
            // does not depend on the window being on the screen.
            if (!page->isVisibleTo(w)) continue;
            if (shown && shown != page) return nullptr;
            shown = page;
        }
        return shown;
    }

    MainWindow* w = nullptr;
    // Length of the session log at SetUp(), where logged() starts reading.
    std::size_t mark = 0;
};

// ---- Pages and cursors ---------------------------------------------------------------------------

enum Page { Brush, Fill, Drop, Grid, Zoom, Empty };

// What the window is expected to show for one tool.
struct ToolCase {
    ZonelApp::ClickMode tool;
    // Index into the pages array of the test below, whose order must follow the enum. Empty lies
    // one past its end, so it is tested for before the array is indexed.
    Page page;
    bool opacity;           // the tool uses opacity
    const char* cursor;     // image file, or null for the cross
    // The hot spot in image pixels. Just the colour drop gives one, the tip of its picture; the
    // other images use their centre, which is (16, 16) for a 32x32 file.
    int hotX, hotY;         // for images; -1 = centre
};
// One row for each tool. The page and the opacity flag are independent: Select shares the Brush
// page with Paint but has no opacity, while Pan has an empty page and still counts as using it.
const ToolCase kTools[] = {
    {ZonelApp::Paint, Brush, true, nullptr, 0, 0},
    {ZonelApp::Fill, Fill, true, "fill.png", -1, -1},
    {ZonelApp::ColorDrop, Drop, false, "colorDrop.png", 2, 20},
    {ZonelApp::Pan, Empty, true, "pan.png", -1, -1},
    {ZonelApp::Erase, Brush, true, "erase.png", -1, -1},
    {ZonelApp::Line, Brush, true, nullptr, 0, 0},
    {ZonelApp::Select, Brush, false, nullptr, 0, 0},
    {ZonelApp::Deselect, Empty, false, "deselect.png", -1, -1},
    {ZonelApp::GridPaint, Grid, true, nullptr, 0, 0},
    {ZonelApp::SelectAdd, Empty, false, "plusSelect.png", -1, -1},
    {ZonelApp::MarqueSelect, Empty, false, nullptr, 0, 0},
    {ZonelApp::MarqueDeselect, Empty, false, "deselect.png", -1, -1},
    {ZonelApp::MarqueSelectAdd, Empty, false, "plusSelect.png", -1, -1},
    {ZonelApp::GridPaintInverse, Grid, true, nullptr, 0, 0},
    {ZonelApp::InvertColor, Empty, true, nullptr, 0, 0},
    {ZonelApp::MagicWand, Fill, false, "wand.png", -1, -1},
    {ZonelApp::MagicWandAdd, Empty, false, "wand_plus.png", -1, -1},
    {ZonelApp::MagicWandDeselect, Empty, true, "wand_minus.png", -1, -1},
    {ZonelApp::ZoomIn, Zoom, true, "zoomIn.png", -1, -1},
    {ZonelApp::ZoomOut, Zoom, true, "zoomOut.png", -1, -1},
    {ZonelApp::Drag, Empty, false, "move.png", -1, -1},
};

TEST_F(Controls, EveryToolShowsItsPageOpacityControlsAndCursor) {
    // One tool stands for each shared page, in the order of the Page enum.
    QWidget* pages[] = {w->mToolPages[ZonelApp::Paint], w->mToolPages[ZonelApp::Fill],
                        w->mToolPages[ZonelApp::ColorDrop], w->mToolPages[ZonelApp::GridPaint],
                        w->mToolPages[ZonelApp::ZoomIn]};
    // Five shared pages and ten empty ones, all different.
    std::set<QWidget*> distinct;
    for (int i = 0; i < 21; ++i) distinct.insert(w->mToolPages[i]);
    // Eleven tools use shared pages (four Brush, two Fill, one Drop, two Grid, two Zoom), and the
    // other ten have a page each: 5 + 10 = 15. A new tool changes this sum.
    EXPECT_EQ(distinct.size(), 15u);

    // The whole table runs twice because the blend mode box depends on halftone as well as on the
    // tool.
    for (bool halftone : {false, true}) {
        for (const ToolCase& c : kTools) {
            SCOPED_TRACE(testing::Message() << "tool " << c.tool << " halftone " << halftone);
            app().docData().halftone = halftone;
            // The tool is stored directly and the window told by hand, so this checks the window's
            // own reaction to toolChanged() without going through setTool().
            app().mTool = c.tool;
            w->toolChanged(c.tool, false);
            QWidget* shown = visiblePage();
            // Fatal, since a null page would be dereferenced below; null also stands for two pages
            // visible at once.
            ASSERT_NE(shown, nullptr);
            if (c.page == Empty) {
                for (QWidget* page : pages) EXPECT_NE(shown, page);
                EXPECT_TRUE(shown->children().isEmpty());
            } else {
                EXPECT_EQ(shown, pages[c.page]);
            }
            // Visibility is asked relative to the control's own page, so it can be checked while
            // another page is up. For Pan the Brush page is hidden, yet its slider must count as
            // shown within it.
            EXPECT_EQ(w->mBrushToolUi->mAlphaSlider->isVisibleTo(w->mToolPages[0]), c.opacity);
            EXPECT_EQ(w->mBrushToolUi->mAlphaBox->isVisibleTo(w->mToolPages[0]), c.opacity);
            EXPECT_EQ(w->mBrushToolUi->label_7->isVisibleTo(w->mToolPages[0]), c.opacity);
            EXPECT_EQ(w->mFillToolUi->mAlphaSlider->isVisibleTo(w->mToolPages[ZonelApp::Fill]), c.opacity);
            EXPECT_EQ(w->mFillToolUi->mAlphaBox->isVisibleTo(w->mToolPages[ZonelApp::Fill]), c.opacity);
            // Needs both conditions: with halftone on, Paint shows the box and Select does not;
            // with halftone off, no tool shows it.
            EXPECT_EQ(w->mBrushToolUi->mBlendModeBox->isVisibleTo(w->mToolPages[0]), c.opacity && halftone);

            const QCursor cursor = w->getGLWidget()->cursor();
            if (!c.cursor) {
                EXPECT_EQ(cursor.shape(), Qt::CrossCursor);
            } else {
                // Fatal, because the comparisons below need a cursor that carries a pixmap.
                ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
                const QPixmap pixmap = cursor.pixmap();
                // Relative to the working directory, so the test has to run where resources/ui can
                // be reached.
                const QImage file(QString("./resources/ui/") + c.cursor);
                // QImage comparison also looks at the format, so both sides are brought to ARGB32
                // and just the pixels can differ.
                EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32),
                          file.convertToFormat(QImage::Format_ARGB32));
                const QPoint hot = c.hotX < 0 ? QPoint(pixmap.width() / 2, pixmap.height() / 2) : QPoint(c.hotX, c.hotY);
                EXPECT_EQ(cursor.hotSpot(), hot);
            }
        }
    }
}

// A temporary tool switches the page and the cursor but leaves the opacity controls of the tool
// underneath; Shift with Grid Paint keeps the Grid page.
TEST_F(Controls, TemporaryToolsKeepTheOpacityControls) {
    // Paint uses opacity and shares its page with Select, so the next step can tell the page from
    // the opacity controls.
    app().setTool(ZonelApp::Paint);
    ASSERT_TRUE(w->mBrushToolUi->mAlphaSlider->isVisibleTo(w->mToolPages[0]));
    // Chosen as the base tool, Select would hide the slider, as its row in kTools says; as a
    // temporary tool it must leave it alone.
    app().setTempTool(ZonelApp::Select);
    EXPECT_EQ(visiblePage(), w->mToolPages[ZonelApp::Paint]);
    EXPECT_TRUE(w->mBrushToolUi->mAlphaSlider->isVisibleTo(w->mToolPages[0]));
    EXPECT_EQ(w->getGLWidget()->cursor().shape(), Qt::CrossCursor);
    // Pan has a page and an image cursor of its own, which shows that both follow the temporary
    // tool.
    app().setTempTool(ZonelApp::Pan);
    EXPECT_EQ(visiblePage(), w->mToolPages[ZonelApp::Pan]);
    EXPECT_EQ(w->getGLWidget()->cursor().shape(), Qt::BitmapCursor);

    app().setTool(ZonelApp::GridPaint);
    app().setTempTool(ZonelApp::GridPaintInverse);
    EXPECT_EQ(visiblePage(), w->mToolPages[ZonelApp::GridPaint]);
}

// The first two checks need a window that has not yet been told of a tablet. The window is shared,
// so a call of weHaveATablet() in an earlier test would make them fail.
TEST_F(Controls, PenPressureControlsShowAfterTheFirstTablet) {
    QWidget* page = w->mToolPages[ZonelApp::Paint];
    EXPECT_FALSE(w->mBrushToolUi->mPressureBox->isVisibleTo(page));
    EXPECT_FALSE(w->mBrushToolUi->label->isVisibleTo(page));
    EXPECT_EQ(w->mBrushToolUi->mPressureBox->count(), 5);
    EXPECT_EQ(w->mBrushToolUi->mPressureBox->itemText(4), "Two-Color");
    w->weHaveATablet();
    EXPECT_TRUE(w->mBrushToolUi->mPressureBox->isVisibleTo(page));
    EXPECT_TRUE(w->mBrushToolUi->label->isVisibleTo(page));
    // Two different values, because a combo box sends its change signal just when the index really
    // changes. Ending on 0 leaves the shared box at its first entry.
    for (int index : {3, 0}) {
        w->mBrushToolUi->mPressureBox->setCurrentIndex(index);
        EXPECT_EQ(app().mPenPressureMode, index);
    }
}

// ---- Tool buttons --------------------------------------------------------------------------------

TEST_F(Controls, EachToolButtonChoosesItsTool) {
    Ui_MainWindow* ui = w->ui;
    // The zoom row expects ZoomIn, which holds while the In radio of the Zoom page is the chosen
    // one; the next test shows the button following that radio and ends with In chosen again.
    const struct {
        QToolButton* button;
        ZonelApp::ClickMode tool;
    } buttons[] = {
        {ui->mPaintButton, ZonelApp::Paint},       {ui->mLineButton, ZonelApp::Line},
        {ui->mFillButton, ZonelApp::Fill},         {ui->mEraseButton, ZonelApp::Erase},
        {ui->mSelectButton, ZonelApp::Select},     {ui->mGridPaintButton, ZonelApp::GridPaint},
        {ui->mMagicWandButton, ZonelApp::MagicWand}, {ui->mPanButton, ZonelApp::Pan},
        {ui->mZoomButton, ZonelApp::ZoomIn},       {ui->mColorDropButton, ZonelApp::ColorDrop},
        {ui->mRectSelectButton, ZonelApp::MarqueSelect},
    };
    // Twice round, so that every button follows every other one at least once.
    for (int round = 0; round < 2; ++round)
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.button->objectName().toStdString());
            b.button->click();
            // A button sets the base tool as well as the tool in effect, unlike setTempTool(),
            // which is for a tool laid over the base one.
            EXPECT_EQ(app().mBaseTool, b.tool);
            EXPECT_EQ(app().mTool, b.tool);
            EXPECT_TRUE(b.button->isChecked());
            // The buttons must exclude each other: after a click, the other ten are unchecked.
            for (const auto& other : buttons) {
                if (other.button == b.button) continue;
                EXPECT_FALSE(other.button->isChecked()) << other.button->objectName().toStdString();
            }
        }
}

TEST_F(Controls, ZoomRadiosChooseTheToolAndTheZoomButtonFollowsThem) {
    // Choosing the radio changes the tool at once. Going to Paint and back through the zoom button
    // then has to bring back ZoomOut, so the radio acts as the button's memory.
    w->mZoomToolUi->mOutBox->click();
    EXPECT_EQ(app().mBaseTool, ZonelApp::ZoomOut);
    w->ui->mPaintButton->click();
    w->ui->mZoomButton->click();
    EXPECT_EQ(app().mBaseTool, ZonelApp::ZoomOut);
    // ZoomOut has no page of its own; it is listed under the same widget as ZoomIn.
    EXPECT_EQ(visiblePage(), w->mToolPages[ZonelApp::ZoomIn]);

    // The same round with In, which also leaves the radio where the test of the tool buttons needs
    // it.
    w->mZoomToolUi->mInBox->click();
    EXPECT_EQ(app().mBaseTool, ZonelApp::ZoomIn);
    w->ui->mPaintButton->click();
    w->ui->mZoomButton->click();
    EXPECT_EQ(app().mBaseTool, ZonelApp::ZoomIn);
}

TEST_F(Controls, FillButtonThenAPressOnTheCanvasFloodsIt) {
    ZonelApp& a = app();
    GLWidget* canvas = w->getGLWidget();
    ASSERT_TRUE(canvas->isValid());
    DocData& d = a.docData();
    // The crop bounds are half open and the cells are stored row after row. Clearing colour and
    // alpha makes the cropped area one region of equal cells, so a contiguous fill from any of
    // them can reach the rest.
    for (int row = d.cropY0; row < d.cropY1; ++row)
        for (int col = d.cropX0; col < d.cropX1; ++col) {
            Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
            z.color[0] = z.color[1] = z.color[2] = z.color[3] = 0;
        }
    // Full opacity makes the result exact: 1.0 of blue has to end as the byte 255, with nothing
    // left of the old colour.
    a.mForegroundColor = QMath::Vec3(0.0f, 0.0f, 1.0f);
    a.mPaintOpacity = 1.0f;
    a.mContiguousFill = true;
    w->ui->mFillButton->click();
    ASSERT_EQ(a.mTool, ZonelApp::Fill);

    // The centre of a cell in the middle of the canvas, in widget pixels.
    const int col = (d.cropX0 + d.cropX1) / 2, row = (d.cropY0 + d.cropY1) / 2;
    // The cell's position in canvas units, which pan and zoom turn into window pixels below.
    const QMath::Vec3 c = a.getPosForZonel(col, row);
    a.zoomStandard();
    // Panning by the negated position brings the cell to the middle of the view. The pan is read
    // back from the document in the next lines, so the point is right even if the value in effect
    // differs from the one asked for.
    a.setPan(-c.x, -c.y);
    // Pan is added before zooming, then the origin moves to the middle of the window. With c.x +
    // panX = 0 and a width of 800 this gives 400.
    const float x = (c.x + d.panX) * d.zoom + a.mWindowWidth / 2;
    // The core counts y upwards from the bottom edge, the widget downwards from the top, hence the
    // subtraction from the height further down.
    const float flippedY = (c.y + d.panY) * d.zoom + a.mWindowHeight / 2;
    // The core's window size is in device pixels and mouse events are in logical ones. At a ratio
    // of 2, device pixel 400 is widget pixel 200.
    const qreal ratio = canvas->devicePixelRatioF();
    const QPoint p(int(x / ratio), int((a.mWindowHeight - flippedY) / ratio));
    // A point outside the canvas would make the fill check fail for an unrelated reason, so the
    // test stops here with the numbers.
    ASSERT_TRUE(canvas->rect().contains(p)) << p.x() << "," << p.y() << " in " << canvas->width() << "x"
                                            << canvas->height();
    // The pointer is moved to the cell before the press, as with a real mouse.
    zt::mouseMove(canvas, p);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, p);
    // Counting over the same bounds as the clearing loop shows that the fill reached the whole
    // cropped area and not just the cell pressed.
    int blue = 0, total = 0;
    for (int r = d.cropY0; r < d.cropY1; ++r)
        for (int k = d.cropX0; k < d.cropX1; ++k) {
            const Zonel& z = a.mZonels[k + r * ZonelApp::ZONEL_WIDTH];
            ++total;
            if (z.color[2] == 255 && z.color[3] == 255 && z.color[0] == 0) ++blue;
        }
    EXPECT_EQ(blue, total);
}

// ---- Opacity, size, pairs and boxes --------------------------------------------------------------

struct OpacityCase {
    // One change of an opacity control and what all six controls and the core must show
    // afterwards.
    const char* name;
    ZonelApp::ClickMode tool;
    // Also the index into the sliders and boxes arrays of the test, which have to keep this order.
    int page;     // 0 Brush, 1 Fill, 2 Grid
    bool slider;  // the slider sends, else the spin box
    int value;
    int brush, fill, grid;  // the sliders' and boxes' value: Brush and Fill box show brush/fill
    // Kept apart from fill and grid because the Fill slider and its box can differ: after a change
    // to 0 the box shows 0 and the slider 1.
    int fillSlider, gridSlider;
    // The opacity as a fraction, value / 100, in the field of the tool in effect.
    float stored;
};
// The row with 0 is the delicate one: Brush reaches 0, while the Fill slider and both Grid
// controls stop at 1. The core must still hold 0.0; if one of those controls sent its 1 back, it
// would hold 0.01. The Erase rows show that the tool in effect decides which opacity is written,
// whatever page the change comes from.
const OpacityCase kOpacity[] = {
    {"brush slider 40", ZonelApp::Paint, 0, true, 40, 40, 40, 40, 40, 40, 0.4f},
    {"brush slider 40 under Erase", ZonelApp::Erase, 0, true, 40, 40, 40, 40, 40, 40, 0.4f},
    {"brush slider 0", ZonelApp::Paint, 0, true, 0, 0, 0, 1, 1, 1, 0.0f},
    {"fill box 100 under Erase", ZonelApp::Erase, 1, false, 100, 100, 100, 100, 100, 100, 1.0f},
    {"grid box 25", ZonelApp::GridPaint, 2, false, 25, 25, 25, 25, 25, 25, 0.25f},
};

TEST_F(Controls, OpacityControlsOfThreePagesMoveTogether) {
    for (const OpacityCase& c : kOpacity) {
        SCOPED_TRACE(c.name);
        app().setTool(c.tool);
        // No row uses 77, so the value works as a marker: the opacity that should not be touched
        // must still be 0.77 at the end. It is set after setTool(), which itself brings the
        // controls to the tool's opacity.
        app().mPaintOpacity = app().mEraseOpacity = 0.77f;
        // Moves the controls away from the row's value. Qt sends no valueChanged when a value is
        // set again, so without this a second 40 in a row would test nothing.
        w->updateAlphaSliders(0.77f);
        QAbstractSlider* sliders[] = {w->mBrushToolUi->mAlphaSlider, w->mFillToolUi->mAlphaSlider,
                                      w->mGridToolUi->mAlphaSlider};
        QSpinBox* boxes[] = {w->mBrushToolUi->mAlphaBox, w->mFillToolUi->mAlphaBox, w->mGridToolUi->mAlphaBox};
        if (c.slider)
            sliders[c.page]->setValue(c.value);
        else
            boxes[c.page]->setValue(c.value);
        EXPECT_EQ(w->mBrushToolUi->mAlphaSlider->value(), c.brush);
        EXPECT_EQ(w->mBrushToolUi->mAlphaBox->value(), c.brush);
        EXPECT_EQ(w->mFillToolUi->mAlphaBox->value(), c.fill);
        EXPECT_EQ(w->mFillToolUi->mAlphaSlider->value(), c.fillSlider);
        EXPECT_EQ(w->mGridToolUi->mAlphaSlider->value(), c.gridSlider);
        EXPECT_EQ(w->mGridToolUi->mAlphaBox->value(), c.grid);
        const bool erase = c.tool == ZonelApp::Erase;
        // Erase has an opacity of its own; the tools other than Erase in this table use the paint
        // opacity.
        EXPECT_FLOAT_EQ(erase ? app().mEraseOpacity : app().mPaintOpacity, c.stored);
        EXPECT_FLOAT_EQ(erase ? app().mPaintOpacity : app().mEraseOpacity, 0.77f) << "the other opacity stays";
    }
}

// An opacity read back from its stored byte (as after a restart) shows the percentage that was set.
TEST_F(Controls, OpacityFromItsStoredByteShowsThePercentageSet) {
    for (int percent = 0; percent <= 100; ++percent) {
        // 100 percentages spread over 255 byte steps, so rounding to a byte shifts the percentage
        // by less than 0.2 and rounding again undoes it. 99 becomes 252, which is 98.8 percent:
        // the box must say 99, where cutting off the fraction would say 98.
        const long byte = std::lround(percent * 255 / 100.0);
        w->updateAlphaSliders(float(byte) / 255.0f);
        EXPECT_EQ(w->mBrushToolUi->mAlphaBox->value(), percent) << byte;
    }
}

TEST_F(Controls, ToolChangeShowsTheOpacityOfTheToolInEffect) {
    // The fields are written directly, which by itself tells the window nothing; the tool changes
    // below have to bring the values to the controls.
    app().mPaintOpacity = 0.3f;
    app().mEraseOpacity = 0.9f;
    // Starts from Paint, which SetUp() chose, so both calls are real changes of tool.
    app().setTool(ZonelApp::Erase);
    EXPECT_EQ(w->mBrushToolUi->mAlphaSlider->value(), 90);
    app().setTool(ZonelApp::Paint);
    EXPECT_EQ(w->mBrushToolUi->mAlphaSlider->value(), 30);
    EXPECT_EQ(w->mGridToolUi->mAlphaBox->value(), 30);
}

TEST_F(Controls, BrushSizeGoesToTheSizeOfTheToolInEffect) {
    // Both sizes start equal and the slider then sends 5 and 3, so a value that lands in the wrong
    // field is seen at once.
    app().mBrushSize = app().mEraseSize = 1;
    app().setTool(ZonelApp::Erase);
    w->mBrushToolUi->mBrushSizeSlider->setValue(5);
    EXPECT_EQ(app().mEraseSize, 5);
    EXPECT_EQ(app().mBrushSize, 1);
    app().setTool(ZonelApp::Paint);
    w->mBrushToolUi->mBrushSizeSlider->setValue(3);
    EXPECT_EQ(app().mBrushSize, 3);
    // The Erase size must survive the later change made for Paint.
    EXPECT_EQ(app().mEraseSize, 5);
}

TEST_F(Controls, PairedControlsCopyEachOther) {
    // Both directions are tried, as each control has to update its partner and the core. The
    // copying comes to rest because setting a value that is already there sends no further signal.
    // Percentages reach the core as fractions: 30 is stored as 0.3.
    w->mFillToolUi->mTolerance->setValue(30);
    EXPECT_EQ(w->mFillToolUi->mTolBox->value(), 30);
    EXPECT_FLOAT_EQ(app().mFillTolerance, 0.3f);
    w->mFillToolUi->mTolBox->setValue(55);
    EXPECT_EQ(w->mFillToolUi->mTolerance->value(), 55);
    EXPECT_FLOAT_EQ(app().mFillTolerance, 0.55f);

    // The line width is passed on as a whole number, without the division by 100 that the
    // tolerance gets.
    w->mGridToolUi->mLineWidthSpinner->setValue(40);
    EXPECT_EQ(w->mGridToolUi->mLineWidthSlider->value(), 40);
    EXPECT_EQ(app().mGridLineWidth, 40);
    w->mGridToolUi->mLineWidthSlider->setValue(12);
    EXPECT_EQ(w->mGridToolUi->mLineWidthSpinner->value(), 12);
    EXPECT_EQ(app().mGridLineWidth, 12);
}

// Typed values outside a control's range reach the core as the nearest valid value.
TEST_F(Controls, SpinBoxesKeepTheCoreInsideTheirRanges) {
    // The Grid box starts at 1, unlike the Brush box, which goes down to 0.
    w->mGridToolUi->mAlphaBox->setValue(0);
    EXPECT_EQ(w->mGridToolUi->mAlphaBox->value(), 1);
    // 500 is limited to 100 percent before it is sent, so the core gets 1.0 and not 5.0.
    w->mFillToolUi->mTolBox->setValue(500);
    EXPECT_FLOAT_EQ(app().mFillTolerance, 1.0f);
    w->mGridToolUi->mLineWidthSpinner->setValue(-5);
    EXPECT_EQ(app().mGridLineWidth, 0);
    // setValue() limits a number by itself and says nothing about typed text. For that the
    // correction mode counts: Qt's default goes back to the previous value, so the property is
    // checked directly.
    for (QSpinBox* box : {w->mBrushToolUi->mAlphaBox, w->mFillToolUi->mTolBox, w->mGridToolUi->mLineWidthSpinner})
        EXPECT_EQ(box->correctionMode(), QAbstractSpinBox::CorrectToNearestValue);
}

TEST_F(Controls, ColorDropKeepsOneOfItsSamplingBoxes) {
    Ui_ColorDropToolWidget* drop = w->mColorDropToolUi;
    // The two cases are mirror images, so the rule is tested from either box.
    struct Case {
        QCheckBox* off;    // checked off first
        QCheckBox* other;  // then this one, which must check the first again
    } cases[] = {{drop->mSampleTextureBox, drop->mSampleColorBox}, {drop->mSampleColorBox, drop->mSampleTextureBox}};
    for (const Case& c : cases) {
        // Both boxes start checked, whatever the case before left, so that the first one can be
        // unchecked without touching the other.
        drop->mSampleTextureBox->setChecked(true);
        drop->mSampleColorBox->setChecked(true);
        c.off->setChecked(false);
        EXPECT_TRUE(c.other->isChecked());
        // Unchecking the last box must check the first one again: from (off, on) the pair goes to
        // (on, off), not to (off, off), where nothing would be sampled.
        c.other->setChecked(false);
        EXPECT_TRUE(c.off->isChecked()) << "the first box comes back";
        EXPECT_FALSE(c.other->isChecked());
        // The core has to end with the corrected state, including the box that was checked by the
        // program and not by a click.
        EXPECT_EQ(app().mColorDropSampleTexture, drop->mSampleTextureBox->isChecked());
        EXPECT_EQ(app().mColorDropSampleColor, drop->mSampleColorBox->isChecked());
    }
    drop->mWYSIWYGBox->setChecked(false);
    EXPECT_FALSE(app().mColorDropVisible);
    drop->mWYSIWYGBox->setChecked(true);
    EXPECT_TRUE(app().mColorDropVisible);
    // Starting from the opposite of the core's value makes this a real change when box and core
    // agree, whichever way an earlier test left them.
    w->mFillToolUi->mContiguousBox->setChecked(!app().mContiguousFill);
    EXPECT_EQ(app().mContiguousFill, w->mFillToolUi->mContiguousBox->isChecked());
}

TEST_F(Controls, PageRadiosReachTheCoreThroughTheDispatcher) {
    // The two radios are clicked one after the other, so the flag is seen to go on and off again.
    w->mGridToolUi->mOutsideBox->click();
    EXPECT_TRUE(app().mGridLinesOutside);
    w->mGridToolUi->mOutsideBox_2->click();
    EXPECT_FALSE(app().mGridLinesOutside);
    // Normal comes last, which leaves the shared page in the mode that draws lines.
    const struct {
        QRadioButton* radio;
        int mode;
    } modes[] = {{w->mGridToolUi->mEraseButton, ZonelApp::EraseLines},
                 {w->mGridToolUi->mColorButton, ZonelApp::RecolorLines},
                 {w->mGridToolUi->mNormalButton, ZonelApp::SetLines}};
    for (const auto& m : modes) {
        m.radio->click();
        EXPECT_EQ(app().mGridToolMode, m.mode);
    }
    w->mBrushToolUi->mReplaceBox->click();
    EXPECT_TRUE(app().mReplaceMode);
    w->mBrushToolUi->mBlendBox->click();
    EXPECT_FALSE(app().mReplaceMode);
}

// ---- Colours -------------------------------------------------------------------------------------

TEST_F(Controls, SwatchesOpenTheDialogAndTakeItsColourUntilCancel) {
    ZonelApp& a = app();
    // The pointers lead to the core's own colours: writing through them sets the start, and
    // reading through them shows what the dialog did.
    struct Case {
        QToolButton* swatch;
        QMath::Vec3* colour;
        QMath::Vec3* other;
    } cases[] = {{w->ui->mColorButton, &a.mForegroundColor, &a.mBackgroundColor},
                 {w->ui->mBGColorButton, &a.mBackgroundColor, &a.mForegroundColor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swatch->objectName().toStdString());
        *c.colour = QMath::Vec3(1.0f, 0.0f, 0.0f);
        *c.other = QMath::Vec3(0.0f, 0.0f, 0.0f);
        // logged() would not do here: it reaches back to the start of the test, and the message of
        // the first swatch would satisfy the check for the second.
        const std::size_t at = Loggin::instance().sessionLog.size();
        c.swatch->click();
        EXPECT_NE(Loggin::instance().sessionLog.find("clicked color box", at), std::string::npos);
        EXPECT_TRUE(w->mColorDialog->isVisible());
        // The dialog opens on the swatch's colour, which is also the one that cancelling has to
        // bring back.
        EXPECT_EQ(w->mColorDialog->currentColor(), QColor(255, 0, 0));
        EXPECT_EQ(DrawerHost::colorTarget(), w);
        EXPECT_EQ(w->mActiveColorButton, c.swatch);

        // Setting the colour without accepting stands for a choice still in progress; the core and
        // the swatch must follow at once.
        w->mColorDialog->setCurrentColor(QColor(10, 200, 30));
        // Bytes become fractions of 255, so 200 is about 0.784; the small tolerance allows for
        // float rounding.
        EXPECT_NEAR(c.colour->x, 10 / 255.0f, 1e-6f);
        EXPECT_NEAR(c.colour->y, 200 / 255.0f, 1e-6f);
        EXPECT_NEAR(c.colour->z, 30 / 255.0f, 1e-6f);
        // Green is the strongest part of the new colour, so a write to the wrong field would show
        // here.
        EXPECT_EQ(c.other->y, 0.0f);
        // Just the beginning is compared, as the sheet may go on with other rules.
        EXPECT_TRUE(c.swatch->styleSheet().startsWith("background-color: rgb(10, 200, 30);"))
            << c.swatch->styleSheet().toStdString();

        // Cancelling undoes the live changes in the core and on the swatch alike, back to the red
        // set above.
        w->mColorDialog->reject();
        EXPECT_FALSE(w->mColorDialog->isVisible());
        EXPECT_EQ(c.colour->x, 1.0f);
        EXPECT_EQ(c.colour->y, 0.0f);
        EXPECT_TRUE(c.swatch->styleSheet().startsWith("background-color: rgb(255, 0, 0);"));
    }
}

TEST_F(Controls, GridColourKeepsTheDialogsAlphaAndTheCanvasColourIsOpaque) {
    DocData& d = app().docData();
    // The one dialog serves both colours, so each opening has to set the alpha option for itself.
    w->changeGridColor();
    EXPECT_TRUE(w->mColorDialog->testOption(QColorDialog::ShowAlphaChannel));
    w->mColorDialog->setCurrentColor(QColor(1, 2, 3, 128));
    // Turned into ints for the comparison, so that a failure prints numbers and not characters.
    EXPECT_EQ(std::vector<int>(d.gridColor, d.gridColor + 4), (std::vector<int>{1, 2, 3, 128}));

    w->changeCanvasColor();
    EXPECT_FALSE(w->mColorDialog->testOption(QColorDialog::ShowAlphaChannel));
    // The alpha of 20 is sent although the dialog hides the channel; the canvas must store 255 all
    // the same.
    w->mColorDialog->setCurrentColor(QColor(9, 8, 7, 20));
    EXPECT_EQ(std::vector<int>(d.canvasColor, d.canvasColor + 4), (std::vector<int>{9, 8, 7, 255}));
    // The grid keeps its colour and its alpha of 128 while the canvas is edited.
    EXPECT_EQ(std::vector<int>(d.gridColor, d.gridColor + 4), (std::vector<int>{1, 2, 3, 128}));
}

// After a canvas-colour edit the grid button edits the grid alone.
TEST_F(Controls, GridButtonAfterTheCanvasButtonEditsOnlyTheGrid) {
    DocData& d = app().docData();
    // Known values with a partial alpha, which can be recognised in the dialog when the grid's
    // turn comes.
    const unsigned char grid[4] = {40, 50, 60, 128};
    std::copy(grid, grid + 4, d.gridColor);
    w->changeCanvasColor();
    w->mColorDialog->setCurrentColor(QColor(100, 0, 0));
    // Taken after the canvas edit and before the grid button, so the last check can tell whether
    // the grid edit reached the canvas.
    const std::vector<int> canvas(d.canvasColor, d.canvasColor + 4);
    // Called while the dialog is still open for the canvas. The two flags exclude each other: if
    // the canvas flag stayed set, the next colour could go to both.
    w->changeGridColor();
    EXPECT_TRUE(w->mEditingGridColor);
    EXPECT_FALSE(w->mEditingCanvasColor);
    // The dialog has taken over the grid's stored colour, alpha included, and not the canvas's
    // red.
    EXPECT_EQ(w->mColorDialog->currentColor().alpha(), 128);
    w->mColorDialog->setCurrentColor(QColor(0, 0, 200, 64));
    EXPECT_EQ(std::vector<int>(d.gridColor, d.gridColor + 4), (std::vector<int>{0, 0, 200, 64}));
    EXPECT_EQ(std::vector<int>(d.canvasColor, d.canvasColor + 4), canvas);
}

TEST_F(Controls, WhileTheCubesPanelIsTheTargetTheWindowsColoursStay) {
    ZonelApp& a = app();
    CubeDrawerWidget* cubes = nullptr;
    // Slots may be null and are skipped. A panel of another type would give null from the cast,
    // which the check below catches.
    for (ZonelDrawer* drawer : a.mDrawers)
        if (drawer && drawer->getName() == "Cubes") cubes = dynamic_cast<CubeDrawerWidget*>(drawer->getUI());
    ASSERT_NE(cubes, nullptr);
    // The window edits first, so it has an active swatch and a colour to go back to, both of which
    // could react wrongly once the panel takes over the dialog.
    w->ui->mColorButton->click();
    w->mColorDialog->setCurrentColor(QColor(0, 0, 255));
    const std::vector<unsigned char> grid(a.docData().gridColor, a.docData().gridColor + 4);
    const QString sheet = w->ui->mColorButton->styleSheet();

    // Moves the dialog's colours to the panel while it is already open for the window.
    cubes->showColorPicker();
    EXPECT_EQ(DrawerHost::colorTarget(), cubes);
    EXPECT_TRUE(w->mColorDialog->isVisible());
    // Both ways back are tried, a new colour and a cancel. Neither may reach the window: yellow
    // would replace the blue, and a cancel would bring back the colour from before it.
    w->mColorDialog->setCurrentColor(QColor(255, 255, 0));
    w->mColorDialog->reject();
    EXPECT_EQ(a.mForegroundColor.z, 1.0f);
    EXPECT_EQ(a.mForegroundColor.x, 0.0f);
    EXPECT_EQ(w->ui->mColorButton->styleSheet(), sheet);
    EXPECT_EQ(std::vector<unsigned char>(a.docData().gridColor, a.docData().gridColor + 4), grid);
}

TEST_F(Controls, LaterOpeningsReapplyTheNativeDialogPreference) {
    // The preference and the Qt option have opposite senses: true here means that
    // DontUseNativeDialog is off.
    Prefs::instance().useNativeColorPicker = true;
    w->ui->mColorButton->click();
    EXPECT_FALSE(w->mColorDialog->testOption(QColorDialog::DontUseNativeDialog));
    // Hidden in between, so the second click is a new opening, the moment when the preference has
    // to be read again.
    w->mColorDialog->hide();
    Prefs::instance().useNativeColorPicker = false;
    w->ui->mColorButton->click();
    EXPECT_TRUE(w->mColorDialog->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_NE(logged().find("showcolor picker()?!?!  Presently it's 0"), std::string::npos);
}

// ---- Scroll bars ---------------------------------------------------------------------------------

TEST_F(Controls, ScrollBarExtremesPanToTheBounds) {
    ZonelApp& a = app();
    // The bounds depend on the zoom, so it is fixed before they are read.
    a.zoomStandard();
    const ZonelApp::ScrollBounds b = a.getScrollBounds();
    QScrollBar* x = w->ui->mScrollbarX;
    QScrollBar* y = w->ui->mScrollbarY;
    // The horizontal bar runs against the pan: its right end is the smallest panX, as moving the
    // view right shifts the canvas left. The vertical bar runs with the pan, 0 being minY.
    x->setValue(x->maximum());
    EXPECT_FLOAT_EQ(a.docData().panX, b.minX);
    x->setValue(0);
    EXPECT_FLOAT_EQ(a.docData().panX, b.maxX);
    y->setValue(0);
    EXPECT_FLOAT_EQ(a.docData().panY, b.minY);
    y->setValue(y->maximum());
    EXPECT_FLOAT_EQ(a.docData().panY, b.maxY);
}

TEST_F(Controls, ScrollBarsFollowTheViewWithItsPageSteps) {
    ZonelApp& a = app();
    a.zoomStandard();
    a.setPan(0.0f, 0.0f);
    // Called by hand so that the values below belong to this exact view.
    w->updateScrollBars();
    const ZonelApp::ScrollBounds b = a.getScrollBounds();
    const RenderData rd = a.getCurrentRenderData();
    QScrollBar* x = w->ui->mScrollbarX;
    QScrollBar* y = w->ui->mScrollbarY;
    // The visible part of the canvas as a share of the scroll bounds, scaled to the bar's range.
    // With a width of 800 at zoom 2, 400 units are visible; with bounds 1600 wide and a range of
    // 1000 the step is 250.
    EXPECT_EQ(x->pageStep(), int(rd.width / rd.zoom * (x->maximum() - x->minimum()) / (b.maxX - b.minX)));
    // minY - maxY is negative, so the size is taken without its sign.
    EXPECT_EQ(y->pageStep(), int(std::fabs((y->maximum() - y->minimum()) * (rd.height / rd.zoom) / (b.minY - b.maxY))));
    // One minus the share, because the horizontal bar runs backwards: at panX = minX the share is
    // 0 and the bar stands at its maximum.
    EXPECT_EQ(x->value(), int((1.0f - (0.0f - b.minX) / (b.maxX - b.minX)) * x->maximum()));
    EXPECT_EQ(y->value(), int((0.0f - b.minY) / (b.maxY - b.minY) * y->maximum()));
}

// The core's own pans stay exact: the bars follow without panning back to a bar position.
TEST_F(Controls, PansMadeByTheCoreStayExact) {
    ZonelApp& a = app();
    a.zoomStandard();
    a.setPan(0.0f, 0.0f);
    const float zoom = a.docData().zoom;
    // pan() takes screen pixels, so the document moves by 3 / zoom. A bar holds whole numbers, and
    // a pan computed back from its position would lose the exact value.
    a.pan(3.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.docData().panX, 3.0f / zoom);
    EXPECT_FLOAT_EQ(a.docData().panY, 0.0f);

    a.zoomIn();
    ZonelApp::ScrollBounds b = a.getScrollBounds();
    // The bounds change with the zoom, so the old pan is kept as far as the new bounds allow.
    const float expectX = std::clamp(3.0f / zoom, b.minX, b.maxX);
    EXPECT_FLOAT_EQ(a.docData().panX, expectX);
    EXPECT_FLOAT_EQ(a.docData().panY, std::clamp(0.0f, b.minY, b.maxY));
    a.zoomOut();

    // Dragging a bar still pans.
    const float before = a.docData().panX;
    // The bar moves right and panX goes down, as in the test of the extremes.
    w->ui->mScrollbarX->setValue(w->ui->mScrollbarX->value() + 100);
    EXPECT_LT(a.docData().panX, before);
}

TEST_F(Controls, DegenerateViewsLeaveTheBarsAlone) {
    ZonelApp& a = app();
    a.zoomStandard();
    a.setPan(0.0f, 0.0f);
    w->updateScrollBars();
    QScrollBar* x = w->ui->mScrollbarX;
    QScrollBar* y = w->ui->mScrollbarY;
    // A snapshot of a valid view, which the views below must not disturb.
    const int values[4] = {x->value(), y->value(), x->pageStep(), y->pageStep()};
    auto unchanged = [&] {
        EXPECT_EQ(x->value(), values[0]);
        EXPECT_EQ(y->value(), values[1]);
        EXPECT_EQ(x->pageStep(), values[2]);
        EXPECT_EQ(y->pageStep(), values[3]);
    };
    DocData& d = a.docData();
    const float keptX = d.panX;
    // Neither NaN nor infinity has a meaning as an int, and converting them is undefined in C++,
    // so updateScrollBars() has to leave the bars alone before it gets that far.
    d.panX = std::numeric_limits<float>::quiet_NaN();
    w->updateScrollBars();
    unchanged();
    d.panX = std::numeric_limits<float>::infinity();
    w->updateScrollBars();
    unchanged();
    // The document outlives the test, so the finite pan is put back.
    d.panX = keptX;

    // A window without size gives bounds without width or height.
    const int width = a.mWindowWidth, height = a.mWindowHeight;
    a.mWindowWidth = a.mWindowHeight = 0;
    const ZonelApp::ScrollBounds b = a.getScrollBounds();
    // Checked just when the bounds really collapse, since their width and height are divisors in
    // the formulas for the bars.
    if (b.maxX - b.minX <= 0.0f || b.maxY - b.minY <= 0.0f) {
        w->updateScrollBars();
        unchanged();
    }
    // The real size goes back for the tests that follow, which compute pans and bounds from it.
    a.mWindowWidth = width;
    a.mWindowHeight = height;
}

// ---- View option and About screen ----------------------------------------------------------------

TEST_F(Controls, GridActionShowsAndHidesTheGridAndTheToggleFollows) {
    // Ends with the grid shown. The document stores the opposite sense, gridDisabled, hence the
    // negation.
    for (bool on : {false, true}) {
        w->ui->actionGrid->setChecked(on);
        EXPECT_EQ(app().docData().gridDisabled, !on);
        EXPECT_EQ(w->ui->mGridButton->isChecked(), on);
    }
}

TEST_F(Controls, AboutScreenToggles) {
    // The tips are opened first so that the About screen has something to hide.
    w->showStartupTips();
    ASSERT_TRUE(w->mTipsWindow->isVisible());
    w->ui->actionAbout_Zonels->trigger();
    // Looked at after the action has run and fatal when null, as the lines below follow the
    // pointer.
    ASSERT_NE(w->mAwesomeScreen, nullptr);
    EXPECT_TRUE(w->mAwesomeScreen->isVisible());
    EXPECT_FALSE(w->mTipsWindow->isVisible());
    EXPECT_NE(logged().find("Awesome!"), std::string::npos);
    w->ui->actionAbout_Zonels->trigger();
    EXPECT_FALSE(w->mAwesomeScreen->isVisible());

    // A logo click that was not primed does nothing; a primed one opens the screen.
    const std::size_t at = Loggin::instance().sessionLog.size();
    gAwesomePrimed = false;
    // The signal is sent without a press, so the click arrives unprimed; the mouse would send
    // pressed first, which sets the flag.
    emit w->ui->mZonelButton->clicked();
    EXPECT_FALSE(w->mAwesomeScreen->isVisible());
    EXPECT_EQ(Loggin::instance().sessionLog.find("Awesome!", at), std::string::npos);
    emit w->ui->mZonelButton->pressed();
    EXPECT_TRUE(gAwesomePrimed);
    emit w->ui->mZonelButton->clicked();
    EXPECT_TRUE(w->mAwesomeScreen->isVisible());
    // The click uses up the priming, so another opening needs another press.
    EXPECT_FALSE(gAwesomePrimed);
    w->mAwesomeScreen->hide();
}

// ---- Cursor images -------------------------------------------------------------------------------

TEST(CursorImages, LoadAt32x32AndColorDropsTipIsOpaque) {
    // The twelve different images named in kTools; a cursor added there belongs here too.
    const char* files[] = {"fill",  "colorDrop",  "pan",        "erase",  "deselect", "plusSelect",
                           "wand",  "wand_plus",  "wand_minus", "zoomIn", "zoomOut",  "move"};
    for (const char* name : files) {
        const QImage image(QString(ZONELS_SOURCE_DIR "/resources/ui/") + name + ".png");
        // An image that cannot be loaded has size 0x0, so this also catches a missing or
        // unreadable file.
        EXPECT_EQ(image.size(), QSize(32, 32)) << name;
    }
    const QImage drop(ZONELS_SOURCE_DIR "/resources/ui/colorDrop.png");
    // (2, 20) is the hot spot given for the colour drop in kTools; the two have to change
    // together.
    EXPECT_EQ(drop.pixelColor(2, 20).alpha(), 255);
}

}  // namespace
