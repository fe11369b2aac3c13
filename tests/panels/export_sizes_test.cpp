// The export dialog's zoom controls as the user meets them, in every display mode and on small
// and large canvases: the zoom it opens at, and at every zoom reached with the slider's and the
// number box's arrow keys, the width and height boxes and the size warning.
#include "panels/PanelWindow.h"

#include "drawers/ZonelDrawer.h"
#include "panels/ExportDialog.h"
#include "ui_ExportDialog.h"
#include "ui_MainWindow.h"

#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using pw::app;

const QString kTooBig = "Image too big!  Try reducing zoom!";

class ExportSizes : public pw::WindowTest {
protected:
    void TearDown() override {
        unsetenv("ZONELS_FILE_ANSWER");
        if (w->mExportDialog) w->mExportDialog->hide();
        app().setCurrentDrawer(0);
    }

    // File > Export to a .png name; the dialog as shown. With `firstOfRun`, the dialog is made
    // anew, as at the first export of a run.
    ExportDialog* openExport(bool firstOfRun) {
        if (firstOfRun) {
            delete w->mExportDialog;
            w->mExportDialog = nullptr;
        }
        static bool newline = false;
        newline = !newline;
        setenv("ZONELS_FILE_ANSWER", (dir.file("sizes.png") + (newline ? "\n" : "")).c_str(), 1);
        w->ui->actionExport->trigger();
        unsetenv("ZONELS_FILE_ANSWER");
        ExportDialog* d = w->mExportDialog;
        if (!d) return nullptr;
        pw::waitFor([d] { return d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed(); });
        return d;
    }

    // What the controls must show at zoom z.
    static void expectShowing(ExportDialog* d, int z) {
        Ui_ExportDialog* ui = d->ui;
        const QMath::Vec3 size = app().getExportSizeForResolution(float(z));
        const auto w = std::uint64_t(size.x), h = std::uint64_t(size.y);
        EXPECT_EQ(d->mZoom, float(z));
        EXPECT_EQ(ui->mRezBox->value(), z);
        EXPECT_EQ(ui->mRezSlider->value(), std::min(z, ui->mRezSlider->maximum()));
        EXPECT_EQ(ui->mWidthBox->value(), int(w));
        EXPECT_EQ(ui->mHeightBox->value(), int(h));
        // Four bytes a pixel of the final image, against the 2 GiB limit, in whole mebibytes.
        EXPECT_EQ(ui->mSizeBox->text(), (w * h >> 20) * 4 > 2047 ? kTooBig : QString());
    }

    zt::TempDir dir;
};

TEST_F(ExportSizes, EveryZoomShowsItsSizeAndWarning) {
    struct Canvas {
        int cols, rows;
    };
    const Canvas canvases[] = {{36, 36}, {512, 384}};
    const int modes = int(app().mDrawers.size());
    ASSERT_GT(modes, 1);
    for (int mode = 0; mode < modes; ++mode) {
        for (const Canvas& canvas : canvases) {
            SCOPED_TRACE(app().mDrawers[std::size_t(mode)]->getName() + " " + std::to_string(canvas.cols) + " x " +
                         std::to_string(canvas.rows));
            app().mNeedsSave = false;
            w->newFile();
            app().setCurrentDrawer(mode);
            DocData& doc = app().docData();
            doc.cropX0 = doc.cropY0 = 0;
            doc.cropX1 = canvas.cols;
            doc.cropY1 = canvas.rows;

            // The largest zoom: no side over 24576 pixels, and never over 1024.
            const int m = std::min({1024, int(app().getZoomForCanvasPixelWidth(24576.0f)),
                                    int(app().getZoomForCanvasPixelHeight(24576.0f))});
            // Standard mode starts a run; every other mode opens the dialog of the run again.
            const bool firstOfRun = mode == 0;
            const float before = firstOfRun || !w->mExportDialog ? 0.0f : w->mExportDialog->mZoom;
            ExportDialog* d = openExport(firstOfRun);
            ASSERT_NE(d, nullptr);
            Ui_ExportDialog* ui = d->ui;
            EXPECT_EQ(ui->mRezBox->maximum(), m);
            EXPECT_EQ(ui->mRezSlider->maximum(), m > 199 ? 200 : m);
            EXPECT_TRUE(ui->mSizeBox->isVisible() && ui->mWidthBox->isVisible() && ui->mHeightBox->isVisible());
            // The first export of a run opens at 32, or at the largest zoom when the slider's
            // 72 was above it; a later one at the zoom of the one before, unless that is now
            // above the largest.
            const int opening = firstOfRun ? (m < 72 ? m : 32) : std::min(int(before), m);
            expectShowing(d, opening);
            const QMath::Vec3 largest = app().getExportSizeForResolution(float(m));
            EXPECT_LE(largest.x, 24576.0f);
            EXPECT_LE(largest.y, 24576.0f);

            // Every zoom the slider reaches, stepping up from its minimum with the arrow key (in
            // the other modes ten at a time, with Page Up).
            const bool everyZoom = mode == 0;
            const Qt::Key sliderStep = everyZoom ? Qt::Key_Right : Qt::Key_PageUp;
            const int step = everyZoom ? 1 : 10;
            ui->mRezSlider->setFocus();
            QTest::keyClick(ui->mRezSlider, Qt::Key_Home);
            expectShowing(d, 1);
            int z = 1;
            while (z < ui->mRezSlider->maximum() && !HasFailure()) {
                QTest::keyClick(ui->mRezSlider, sliderStep);
                z = std::min(z + step, ui->mRezSlider->maximum());
                expectShowing(d, z);
            }
            // Beyond the slider, the number box's arrow (or Page Up) up to its maximum, where it
            // stops.
            ui->mRezBox->setFocus();
            while (z < m + step && !HasFailure()) {
                QTest::keyClick(ui->mRezBox, everyZoom ? Qt::Key_Up : Qt::Key_PageUp);
                z += step;
                expectShowing(d, std::min(z, m));
            }
            // The next export of the run opens at the zoom of this one.
            d->hide();
            d = openExport(false);
            expectShowing(d, m);
            d->hide();
            if (HasFailure()) return;
        }
    }
}

}  // namespace
