// One user action, one undo step, and none for an action that changed nothing: each Edit menu
// action and canvas click of the shown main window (shortcuts typed into the focus widget, menu
// entries clicked in the opened menu), then Ctrl+Z pressed until the picture is back, and once
// more to undo the stroke made before the action.
//
// An image import, whatever its kind, undoes to the document as it was, canvas size included,
// redoes whole, and a save after the undo writes what the window shows.
//
// The window lives on an X server of its own, where no other test program takes the keyboard.
#include "core/render_fixture.h"

#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "mainwindow/WindowFixture.h"
#include "panels/GridWidget.h"
#include "panels/ImportDialog.h"
#include "panels/RenderOptions.h"
#include "ui_GridWidget.h"
#include "ui_ImportDialog.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using rt::app;
using wt::waitFor;
using wt::window;


// The canvas cells and the floating selection's copies, as bytes.
std::vector<unsigned char> picture() {
    ZonelApp& a = app();
    const DocData& d = a.docData();
    std::vector<unsigned char> bytes;
    for (int row = d.cropY0; row < d.cropY1; ++row)
        for (int col = d.cropX0; col < d.cropX1; ++col) {
            const Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
            bytes.insert(bytes.end(), z.color, z.color + 4);
        }
    for (const Zonel& copy : a.mSelection) {
        bytes.insert(bytes.end(), copy.color, copy.color + 4);
        bytes.push_back(static_cast<unsigned char>(copy.index & 0xff));
    }
    return bytes;
}

// The canvas rectangle and every cell of the grid (colour and texture), inside the canvas or not.
struct Document {
    std::int32_t x0, x1, y0, y1;
    std::vector<unsigned char> cells;

    static Document now() {
        const DocData& d = app().docData();
        Document doc{d.cropX0, d.cropX1, d.cropY0, d.cropY1, {}};
        const std::size_t count = std::size_t(ZonelApp::ZONEL_WIDTH) * std::size_t(ZonelApp::ZONEL_HEIGHT);
        doc.cells.reserve(count * 5);
        for (std::size_t i = 0; i < count; ++i) {
            const Zonel& z = app().mZonels[i];
            doc.cells.insert(doc.cells.end(), z.color, z.color + 4);
            doc.cells.push_back(z.texID);
        }
        return doc;
    }
    bool operator==(const Document&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Document& d) {
    return out << "canvas " << d.x0 << ".." << d.x1 << " x " << d.y0 << ".." << d.y1;
}

class UndoSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start"; }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        canvas = w->getGLWidget();
        ASSERT_TRUE(canvas->isValid());
        if (w->mFloater) w->mFloater->hide();
        app().mNeedsSave = false;
        w->ui->actionNoo->trigger();  // a fresh document (nothing to save: no question)
        app().mClipboard.clear();
        w->ui->mPaintButton->click();
        app().mForegroundColor = QMath::Vec3(0.0f, 0.0f, 1.0f);
        app().mPaintOpacity = 1.0f;
        app().zoomStandard();
        app().setPan(0, 0);
        ASSERT_TRUE(wt::activate(w)) << "the main window did not come to the front";
        canvas->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas; }));
    }

    void TearDown() override { app().mNeedsSave = false; }

    // The next case of a table on a fresh start, as the next test would have it.
    void again() {
        TearDown();
        SetUp();
    }

public:  // the cases' actions use these

    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() != nullptr; }));
        QTest::keyClick(QApplication::focusWidget(), k, m);
        QApplication::processEvents();  // what the key left queued
    }

    // Opens the Edit menu from the menu bar and clicks the entry.
    void fromEditMenu(QAction* entry) {
        QMenuBar* bar = w->ui->menuBar;
        QMenu* menu = w->ui->menuEdit;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); })) << "the Edit menu did not open";
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }));
        QApplication::processEvents();
    }

    void clickAt(QPoint p) {
        QTest::mouseMove(canvas, p);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, p);
        QApplication::processEvents();
    }

    // A left-button drag across the middle of the canvas, below and right of its centre.
    void stroke() {
        const QPoint from = canvas->rect().center() + QPoint(20, 20);
        wt::dragOnCanvas(from, from + QPoint(80, 30));
    }

    MainWindow* w = nullptr;
    GLWidget* canvas = nullptr;
};

TEST_F(UndoSteps, OneStepPerActionAndNoneForAnActionThatChangedNothing) {
    struct Case {
        const char* name;
        std::function<void(UndoSteps&)> before;  // what the user did first (not counted)
        std::function<void(UndoSteps&)> act;
        int steps;         // the Undo presses that bring the picture back
        bool changes;      // the action changed the picture
    };
    auto none = [](UndoSteps&) {};
    auto selectAll = [](UndoSteps& t) { t.key(Qt::Key_A); };
    const Case cases[] = {
        {"Flip Horizontally without a selection", none,
         [](UndoSteps& t) { t.fromEditMenu(t.w->ui->actionHFlip); }, 1, true},
        {"Flip Vertically without a selection", none,
         [](UndoSteps& t) { t.fromEditMenu(t.w->ui->actionVFlip); }, 1, true},
        {"Flip Horizontally with a selection", selectAll,
         [](UndoSteps& t) { t.fromEditMenu(t.w->ui->actionHFlip); }, 1, true},
        {"a click on the grey margin", none, [](UndoSteps& t) { t.clickAt(QPoint(4, 4)); }, 0, false},
        {"Ctrl+V with nothing copied", none, [](UndoSteps& t) { t.key(Qt::Key_V); }, 0, false},
        {"Ctrl+X without a selection", none, [](UndoSteps& t) { t.key(Qt::Key_X); }, 0, false},
        {"Ctrl+D without a selection", none, [](UndoSteps& t) { t.key(Qt::Key_D); }, 0, false},
        {"Ctrl+A", none, [](UndoSteps& t) { t.key(Qt::Key_A); }, 1, true},
        {"Ctrl+A twice", none,
         [](UndoSteps& t) {
             t.key(Qt::Key_A);
             t.key(Qt::Key_A);
         },
         1, true},
        {"Ctrl+Shift+I without a selection", none,
         [](UndoSteps& t) { t.key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier); }, 1, true},
        {"Ctrl+I", none, [](UndoSteps& t) { t.key(Qt::Key_I); }, 1, true},
        {"Ctrl+F", none, [](UndoSteps& t) { t.key(Qt::Key_F); }, 1, true},
        {"Flatten Transparency", none,
         [](UndoSteps& t) { t.fromEditMenu(t.w->ui->actionFlattenTransparency); }, 1, true},
        {"Flatten Transparency twice", none,
         [](UndoSteps& t) {
             t.fromEditMenu(t.w->ui->actionFlattenTransparency);
             t.fromEditMenu(t.w->ui->actionFlattenTransparency);
         },
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) again();
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<unsigned char> blank = picture();
        stroke();
        const std::vector<unsigned char> painted = picture();
        ASSERT_NE(painted, blank) << "the stroke painted nothing";
        c.before(*this);
        const std::vector<unsigned char> start = picture();

        c.act(*this);
        EXPECT_EQ(picture() != start, c.changes);
        for (int i = 0; i < c.steps; ++i) {
            EXPECT_NE(picture(), start) << "undo " << i << " of " << c.steps << " already brought it back";
            key(Qt::Key_Z);
        }
        EXPECT_EQ(picture(), start) << c.steps << " undo presses did not bring the picture back";

        // The next presses undo what came before: the selection made first (if any), then the stroke.
        if (picture() != painted) key(Qt::Key_Z);
        EXPECT_EQ(picture(), painted);
        key(Qt::Key_Z);
        EXPECT_EQ(picture(), blank) << "the stroke was not the next step";
    }
}

// File > Import Image (Ctrl+Alt+I), a kind and a scale chosen, OK clicked; Ctrl+Z gives back the
// document as it was, canvas size and every cell, Ctrl+Shift+Z the import whole; a save after
// the undo, opened again, is the document the window showed then. The kinds size the canvas each in
// their own way: the picture's pixels one to one, or the picture scaled to the mode's cells.
TEST_F(UndoSteps, AnImportUndoesToTheOldCanvasSizeAndRedoesWhole) {
    zt::TempDir dir;
    // 90 x 20 against the 36 x 36 canvas: wider and lower one to one, both ways at other scales.
    QImage image(90, 20, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor(x * 2, y * 10, 200, 255));
    const std::string picture = dir.file("picture.png");
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));

    struct Case {
        const char* name;
        QRadioButton* Ui_ImportDialog::*kind;
        double scale;  // for the scaled kinds
    };
    const Case cases[] = {
        {"one to one", &Ui_ImportDialog::mOneToOneBox, 1.0},
        {"scaled, smaller", &Ui_ImportDialog::mScaledBox, 0.5},
        {"sampled, larger", &Ui_ImportDialog::mSampledBox, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) again();
        ASSERT_FALSE(HasFatalFailure());
        stroke();  // a step before the import, which the import's undo must leave alone
        const Document before = Document::now();

        bool okClicked = false;
        QTimer timer;  // acts inside the dialog's own loop, once the dialog shows
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ImportDialog* d = nullptr;
            for (ImportDialog* each : w->findChildren<ImportDialog*>())
                if (each->isVisible()) d = each;
            if (!d) return;
            timer.stop();
            QTest::mouseClick(d->ui->*c.kind, Qt::LeftButton);
            if (c.kind != &Ui_ImportDialog::mOneToOneBox) d->ui->mScaleFactorSpinner->setValue(c.scale);
            QTest::mouseClick(d->ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
            okClicked = true;
            if (d->isVisible()) d->reject();  // a failure: the flow must not stay open
        });
        timer.start(20);
        zt::answerNextFileDialog(picture);
        key(Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        timer.stop();
        ASSERT_TRUE(okClicked) << "the Image Import dialog did not show";
        ASSERT_TRUE(w->findChildren<ImportDialog*>().isEmpty());
        const Document imported = Document::now();
        ASSERT_NE(imported.x1, before.x1) << "the import did not resize the canvas";
        ASSERT_NE(imported.y1, before.y1) << "the import did not resize the canvas";
        ASSERT_NE(imported.cells, before.cells) << "the import wrote no cells";

        key(Qt::Key_Z);
        EXPECT_EQ(Document::now(), before) << "undo did not give back the document before the import";
        if (w->mRenderOptions && w->mRenderOptions->mGridWidget) {  // the Document page shows it
            EXPECT_EQ(w->mRenderOptions->mGridWidget->ui->mWidthBox->value(), before.x1);
            EXPECT_EQ(w->mRenderOptions->mGridWidget->ui->mHeightBox->value(), before.y1);
        }
        // Saved now: the file holds the old canvas, as opening it again below shows.
        const std::string saved = dir.file(std::string("undone ") + c.name + ".znl");
        zt::answerNextFileDialog(saved);
        key(Qt::Key_S);
        ASSERT_TRUE(zt::fileExists(saved));

        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Document::now(), imported) << "redo did not give back the import whole";

        app().mNeedsSave = false;  // New asks nothing
        w->ui->actionNoo->trigger();
        ASSERT_NE(Document::now(), before);
        zt::answerNextFileDialog(saved);
        key(Qt::Key_O);
        EXPECT_EQ(app().mFilename, saved);
        EXPECT_EQ(Document::now(), before) << "the file saved after the undo is not the document before the import";
    }
}

}  // namespace
