// Turning an image into cell colours: one pixel per cell, the image scaled to the cell grid,
// or the scaled image sampled with jitter and averaged per cell. The canvas takes the imported
// size and the cells are written from the grid's top-left cell.

#include "core/ZonelApp.h"
#include "core/Errand.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/UtilImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

namespace {

constexpr double kHexColumnFactor = 0.866025404;

// The jitter's generator: two draws per sample, x first.
std::mt19937& jitterEngine() {
    static std::mt19937 engine(std::random_device{}());
    return engine;
}

double jitter() {
    static std::uniform_real_distribution<double> uniform(0.0, 1.0);
    return uniform(jitterEngine());
}

// The integer part of value, 0 for a value that is not a positive finite number, at most limit.
int clampedCount(double value, int limit) {
    if (!std::isfinite(value) || value <= 0.0) return 0;
    if (value >= double(limit)) return limit;
    return int(value);
}

unsigned long addressOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

void ZonelApp::seedImportJitter(std::uint32_t seed) { jitterEngine().seed(seed); }

void ZonelApp::importImage(ImageData image, ImportMode mode, float scale, const Errand* errand) {
    if (!image.loaded || !image.bufferRaw || !mZonels) return;
    const int W = image.width, H = image.height;
    if (ImageLimits::bufferBytes(W, H) == 0) return;
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!drawer && mode != OneToOne) return;
    Loggin& log = Loggin::instance();

    int cols = 0, rows = 0;
    if (mode == OneToOne) {
        cols = std::min(ZONEL_WIDTH, W);
        rows = std::min(ZONEL_HEIGHT, H);
    } else {
        const double cw = drawer->getColumnWidth(), rh = drawer->getRowHeight();
        const double s = std::isfinite(scale) && scale > 0.0f ? double(scale) : 0.0;
        cols = cw > 0.0 ? clampedCount(double(W) * s / (cw / kHexColumnFactor), ZONEL_WIDTH) : 0;
        rows = rh > 0.0 ? clampedCount(double(H) * s / rh, ZONEL_HEIGHT) : 0;
    }
    // A canvas of no columns or rows could be saved but never opened again: such a scale
    // imports nothing and leaves the canvas as it is.
    if (cols <= 0 || rows <= 0) {
        log(LogLevel::Warn, "The import at scale %.3f gives no cells (%i, %i); nothing imported\n", double(scale), cols, rows);
        return;
    }
    // The picture scaled to the cells, made on a worker while the window goes on (a large picture
    // takes a while); the document stays as it is until it is ready, and when it can't be made.
    std::unique_ptr<unsigned char[]> scaled;
    if (mode != OneToOne) {
        const Errand forNow(nullptr, "while the picture was scaled to the cells", "the import is not used");
        const Errand& asked = errand ? *errand : forNow;
        if (!asked.run([&] { scaled.reset(Util::scaleBuffer(image.bufferRaw, W, H, cols, rows, false, true)); }))
            return;
        if (!scaled) {
            log(LogLevel::Error, "Could not scale the imported image to %i, %i\n", cols, rows);
            return;
        }
    }
    mData.cropX1 = cols;
    mData.cropY1 = rows;

    auto cellAt = [&](int c, int r) -> Zonel& { return mZonels[std::size_t(c) + std::size_t(r) * std::size_t(ZONEL_WIDTH)]; };
    auto setCell = [&](int c, int r, const unsigned char* rgba) {
        Zonel& z = cellAt(c, r);
        std::memcpy(z.color, rgba, 4);
        z.texID = 0;
    };

    if (mode == OneToOne) {
        log(LogLevel::Info | LogLevel::Echo, "importing to size:  %i, %i\n", cols, rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                setCell(c, r, image.bufferRaw + (std::size_t(r) * std::size_t(W) + std::size_t(c)) * 4);
    } else if (mode == Scaled) {
        log(LogLevel::Info | LogLevel::Echo, "importing to size:  %i, %i (scaled to %.2f)\n", cols, rows, double(scale));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                setCell(c, r, scaled.get() + (std::size_t(r) * std::size_t(cols) + std::size_t(c)) * 4);
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "scaled", addressOf(scaled.get()), "importImage");
    } else {
        log(LogLevel::Info | LogLevel::Echo, "importing to size:  %i, %i (sampled, scaled to %.2f)\n", cols, rows,
            double(scale));
        const std::size_t entries = std::size_t(rows) * std::size_t(ZONEL_WIDTH);
        std::unique_ptr<float[]> colorSum(new float[entries * 4]());
        std::unique_ptr<int[]> sampleCount(new int[entries]());
        const QMath::Vec3 topLeft = drawer->getExportTopLeft();
        const QMath::Vec3 size = drawer->getExportSizeForResolution(1.0f);
        const double cw = drawer->getColumnWidth(), rh = drawer->getRowHeight();
        const int sxEnd = 3 * cols, syEnd = 3 * rows;
        for (int sx = 0; sx < sxEnd; ++sx) {
            for (int sy = 0; sy < syEnd; ++sy) {
                const double fx = double(sx) / double(sxEnd);
                const double fy = double(sy) / double(syEnd);
                const double j1 = jitter();
                const double j2 = jitter();
                const double x = (size.x * fx + topLeft.x + j1 * 0.2 * cw / kHexColumnFactor) * kHexColumnFactor;
                const double y = size.y * fy - topLeft.y + j2 * 0.2 * rh;
                const int index = drawer->getZonelIndex(QMath::Vec3(float(x), float(y), 0.0f));
                if (index < 0 || std::size_t(index) >= entries) continue;
                const int px = std::min(cols - 1, int(fx * cols));
                const int py = std::min(rows - 1, int(fy * rows));
                const unsigned char* p = scaled.get() + (std::size_t(py) * std::size_t(cols) + std::size_t(px)) * 4;
                float* sum = colorSum.get() + std::size_t(index) * 4;
                for (int k = 0; k < 4; ++k) sum[k] += p[k];
                ++sampleCount[std::size_t(index)];
            }
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const std::size_t i = std::size_t(c) + std::size_t(r) * std::size_t(ZONEL_WIDTH);
                unsigned char rgba[4] = {0, 0, 0, 0};
                if (const int n = sampleCount[i]; n > 0)
                    for (int k = 0; k < 4; ++k)
                        rgba[k] = static_cast<unsigned char>(int(colorSum[i * 4 + k] / float(n)));
                setCell(c, r, rgba);
            }
        }
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "scaled", addressOf(scaled.get()), "importImage");
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "colorSum", addressOf(colorSum.get()), "importImage");
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "sampleCount", addressOf(sampleCount.get()), "importImage");
    }
    mNeedsRedraw = true;
}
