// The exports of the document. The image export renders the picture in tiles of at most
// 1024 x 1024 pixels, one per tick of the main window's export timer, into a band holding one
// row of tiles; each finished band goes to a saving thread that encodes its rows while the next
// row of tiles renders, and the file replaces the old one once its last row is written.
// The text exports (an XML description of settings, cells, edge lines and every display mode's
// settings, the current display mode's SVG drawing, and a CSV table of the cell colours) are
// written at once. Every file goes through a QSaveFile, so a failed write leaves whatever file
// was at the path before as it was.

#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/PngRowWriter.h"
#include "foundation/Prefs.h"
#include "foundation/TamFBO.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilXML.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>

#include <tinyxml.h>

namespace {

// The canvas rectangle, clamped to the allocated grid.
struct CanvasCells {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

CanvasCells canvasCells(const DocData& d) {
    CanvasCells c;
    c.x0 = std::clamp(d.cropX0, 0, ZonelApp::ZONEL_WIDTH);
    c.x1 = std::clamp(d.cropX1, c.x0, ZonelApp::ZONEL_WIDTH);
    c.y0 = std::clamp(d.cropY0, 0, ZonelApp::ZONEL_HEIGHT);
    c.y1 = std::clamp(d.cropY1, c.y0, ZonelApp::ZONEL_HEIGHT);
    return c;
}

std::size_t cellIndex(int col, int row) {
    return std::size_t(col) + std::size_t(row) * std::size_t(ZonelApp::ZONEL_WIDTH);
}

// Colour bytes R, G, B, A as eight hexadecimal digits.
std::string hexOf(const unsigned char bytes[4]) {
    return QMath::Vec4(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f).toHex();
}

std::string hexOfLine(std::uint32_t color) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(color & 0xFF), static_cast<unsigned char>((color >> 8) & 0xFF),
                                    static_cast<unsigned char>((color >> 16) & 0xFF),
                                    static_cast<unsigned char>((color >> 24) & 0xFF)};
    return hexOf(bytes);
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (std::size_t(n) < sizeof buffer) {
        out.append(buffer, std::size_t(n));
        return;
    }
    std::string big(std::size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    big.resize(std::size_t(n));
    out += big;
}


TiXmlElement* textElement(const char* name, const std::string& text) {
    return Util::makeElementWithNameAndValue(name, text);
}

TiXmlElement* numberElement(const char* name, float value) { return Util::makeElementWithNameAndValue(name, value); }

constexpr float kMaxExportZoom = 1024.0f;

unsigned long addressOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

// Bytes the system can still hand out without swapping, from /proc/meminfo; the largest size_t
// when it cannot tell. Linux promises memory it may not have, so a failed allocation is not a
// reliable sign that an export is too large.
std::size_t availableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::size_t kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit) {
        if (key == "MemAvailable:") {
            if (kb > std::numeric_limits<std::size_t>::max() / 1024) break;
            return kb * 1024;
        }
    }
    return std::numeric_limits<std::size_t>::max();
}

bool isPngPath(const std::string& path) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).suffix().compare("png", Qt::CaseInsensitive) == 0;
}

// Encodes the top-down RGBA buffer in the format of the path's extension and writes it whole.
bool writeImageFile(const unsigned char* rgba, int width, int height, const std::string& path) {
    if (!rgba || width < 1 || height < 1) return false;
    const QImage image(rgba, width, height, qsizetype(width) * 4, QImage::Format_RGBA8888);
    return Util::writeImageFile(image, path);
}

// The saving thread and what the GUI thread hands it. The GUI thread renders the tiles one per
// tick into a band: the image rows of one row of tiles. Each finished band goes to the saving
// thread, which encodes its rows while the next band renders (PNG, row by row through libpng;
// other formats are gathered into the whole image and written once it is complete). Whatever
// the format, the file is written into a temporary file that replaces the old one only after
// the last row: a failure or a cancel leaves the old file as it was.
//
// Handoff: the band queue, the spare band and the flags below are guarded by `mutex`. A band
// belongs to the GUI thread until it is queued and to the saving thread from then on; a band the
// saving thread is done with comes back as the spare. ZonelApp::mSavingImage is set by the GUI
// thread with the last band (finish) and cleared by the saving thread as its last step;
// ZonelApp::mExportFailed is stored by the saving thread before it ends (release) and read by
// the GUI thread (acquire).
class ImageSaver {
public:
    ~ImageSaver() {
        // At exit: an export still rendering is dropped; one whose last band is queued is written.
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!last) cancelled.store(true, std::memory_order_relaxed);
        }
        wake.notify_all();
        join();
    }

    bool started() const { return thread.joinable(); }

    // GUI thread: starts the saving thread for an image of width x height at the path.
    bool start(ZonelApp* app, const std::string& path, int width, int height, long long failAfterBytes) {
        join();
        {
            std::lock_guard<std::mutex> lock(mutex);
            bands.clear();
            last = false;
            done = false;
            cancelled.store(false, std::memory_order_relaxed);
        }
        try {
            thread = std::thread(&ImageSaver::run, this, app, path, width, height, failAfterBytes);
        } catch (const std::system_error& e) {
            Loggin::instance()(LogLevel::Error, "Couldn't start the saving thread: %s\n", e.what());
            return false;
        }
        return true;
    }

    // GUI thread: queues a finished band; with lastBand, sets the saving flag (while the saving
    // thread still runs) and says that no band follows. False when the saving thread has ended
    // (it failed): the band is dropped.
    bool hand(ZonelApp* app, std::unique_ptr<unsigned char[]> pixels, int rows, bool lastBand) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (done) return false;
            bands.push_back(Band{std::move(pixels), rows});
            if (lastBand) {
                last = true;
                app->mSavingImage.store(true, std::memory_order_release);
            }
        }
        wake.notify_all();
        return true;
    }

    // GUI thread: a band buffer of the given size that the saving thread is done with, or null.
    std::unique_ptr<unsigned char[]> takeSpare(std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex);
        if (spareBytes != bytes) return nullptr;
        return std::move(spare);
    }

    // GUI thread: stops the saving thread (the file at the path stays as it was) and waits for it.
    void cancel() {
        if (!started()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled.store(true, std::memory_order_relaxed);
        }
        wake.notify_all();
        join();
    }

    void join() {
        if (thread.joinable()) thread.join();
        std::lock_guard<std::mutex> lock(mutex);
        bands.clear();
        spare.reset();
        spareBytes = 0;
    }

private:
    struct Band {
        std::unique_ptr<unsigned char[]> pixels;
        int rows = 0;
    };

    // The next band, or null when the export ends (cancelled, or every band was taken).
    bool next(Band& band) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return !bands.empty() || last || cancelled.load(std::memory_order_relaxed); });
        if (cancelled.load(std::memory_order_relaxed) || bands.empty()) return false;
        band = std::move(bands.front());
        bands.pop_front();
        return true;
    }

    void giveBack(Band& band, std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex);
        spare = std::move(band.pixels);
        spareBytes = bytes;
    }

    void run(ZonelApp* app, std::string path, int width, int height, long long failAfterBytes) {
        Loggin& log = Loggin::instance();
        log(LogLevel::Info | LogLevel::Echo, "create image:  %s\n", path.c_str());
        const std::size_t rowBytes = std::size_t(width) * 4;
        std::unique_ptr<PngRowWriter> png;
        std::unique_ptr<unsigned char[]> whole;
        bool ok = true;
        if (isPngPath(path)) {
            png = std::make_unique<PngRowWriter>(path, width, height, failAfterBytes);
            ok = png->ok();
        } else {
            whole.reset(new (std::nothrow) unsigned char[rowBytes * std::size_t(height)]);
            ok = whole != nullptr;
        }
        int rows = 0;
        Band band;
        while (ok && next(band)) {
            const std::size_t bytes = rowBytes * std::size_t(band.rows);
            for (int r = 0; ok && r < band.rows && rows < height; ++r, ++rows) {
                if (cancelled.load(std::memory_order_relaxed)) break;
                const unsigned char* row = band.pixels.get() + std::size_t(r) * rowBytes;
                if (png)
                    ok = png->writeRow(row);
                else
                    std::memcpy(whole.get() + std::size_t(rows) * rowBytes, row, rowBytes);
            }
            giveBack(band, bytes);
            if (cancelled.load(std::memory_order_relaxed)) break;
        }
        const bool wasCancelled = cancelled.load(std::memory_order_relaxed);
        if (wasCancelled) {
            if (png) png->cancel();
            log(LogLevel::Info, "The export of %s was cancelled; nothing was written\n", path.c_str());
        } else if (ok) {
            if (rows != height)
                ok = false;
            else if (png)
                ok = png->commit();
            else
                ok = writeImageFile(whole.get(), width, height, path);
        }
        if (!ok && png && !png->error().empty())
            log(LogLevel::Error, "Writing %s failed: %s\n", path.c_str(), png->error().c_str());
        png.reset();
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "mExportBuffer", addressOf(whole.get()), "_saveImageInThread");
        whole.reset();

        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        bands.clear();
        if (!ok && !wasCancelled) {
            log(LogLevel::Error, "Couldn't write the exported image %s\n", path.c_str());
            app->mExportFailed.store(true, std::memory_order_release);
        }
        // Last: the GUI thread may start the next export once this is clear.
        if (last) app->mSavingImage.store(false, std::memory_order_release);
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Band> bands;
    std::unique_ptr<unsigned char[]> spare;
    std::size_t spareBytes = 0;
    bool last = false;  // the last band was queued
    bool done = false;  // the saving thread has ended its work
    std::atomic<bool> cancelled{false};
    std::thread thread;
};

ImageSaver& imageSaver() {
    static ImageSaver saver;
    return saver;
}

}  // namespace

int ZonelApp::sExportTileSide = 0;

bool ZonelApp::exportImage(std::string path, float zoom, int oversampling, bool glowOnly) {
    if (mSavingImage.load(std::memory_order_acquire) || mExportBuffer) {
        Loggin::instance()(LogLevel::Warn, "An export is still running; %s is not started\n", path.c_str());
        return false;
    }
    mExportPath = path;
    int width = 0, height = 0;
    return exportToBuffer(zoom, width, height, oversampling, glowOnly) != nullptr;
}

unsigned char* ZonelApp::exportToBuffer(float zoom, int& width, int& height, int oversampling, bool glowOnly) {
    Loggin& log = Loggin::instance();
    if (mSavingImage.load(std::memory_order_acquire) || mExportBuffer) {
        log(LogLevel::Warn, "An export is still running\n");
        return nullptr;
    }
    // Joins a saving thread that has finished (it cleared the flag, so this does not wait).
    imageSaver().join();
    mExportFailed.store(false, std::memory_order_relaxed);
    mExportFailureShown = false;

    const QMath::Vec3 size = getExportSizeForResolution(zoom);
    const double limit = double(std::numeric_limits<int>::max());
    const bool finite = std::isfinite(size.x) && std::isfinite(size.y);
    const int W = finite && size.x > 0.0f ? int(std::min(double(size.x), limit)) : 0;
    const int H = finite && size.y > 0.0f ? int(std::min(double(size.y), limit)) : 0;
    if (W < 1 || H < 1) {
        log(LogLevel::Error, "The export would be %i x %i pixels\n", W, H);
        Util::showAlert("There is nothing to export: the image would be less than one pixel wide or high.");
        mExportBuffer = nullptr;
        return nullptr;
    }
    const int a = std::max(1, oversampling);
    const int side = sExportTileSide > 0 ? sExportTileSide : usingFBOs() ? 1024 : 512;
    const int tileSide = std::max(a, side - side % a);

    // The tiles render into a band of one row of tiles; the saving thread takes each finished
    // band. The whole image must still fit in memory: formats other than PNG are gathered whole.
    const std::size_t bytes = std::size_t(W) * std::size_t(H) * 4;
    const std::size_t bandBytes = std::size_t(W) * std::size_t(std::min(H, tileSide)) * 4;
    log(LogLevel::Info | LogLevel::Echo, "Allocating %.3f MB\n", double(bandBytes) / 1048576.0);
    unsigned char* buffer = nullptr;
    if (ImageLimits::bufferBytes(W, H) != 0 && bytes <= availableMemory())
        buffer = new (std::nothrow) unsigned char[bandBytes]();  // zeroed: a skipped tile stays transparent
    if (!buffer) {
        log(LogLevel::Error, "Had a problem allocating the export buffer!\n");
        Util::showAlert("There was an error reserving memory for export.  Try exporting at lower resolution.");
        mExportBuffer = nullptr;
        return nullptr;
    }
    mExportWidth = W;
    mExportHeight = H;
    mExportBuffer = buffer;
    mExportZoom = zoom;
    mExportOversampling = a;
    mExportGlowOnly = glowOnly;

    mExportTileWidth = tileSide;
    mExportTileHeight = tileSide;
    mExportTileX = mExportTileY = 0;
    log(LogLevel::Info, "exporting at %iX oversampling, line width %.2f\n", a, double(mData.outlineWidth));
    mExportTilesX = (W + mExportTileWidth - 1) / mExportTileWidth;
    mExportTilesY = (H + mExportTileHeight - 1) / mExportTileHeight;
    log(LogLevel::Info, "This will need %i shots (%i x %i) (%i x %i = %lld)\n", mExportTilesX * mExportTilesY,
        mExportTilesX, mExportTilesY, W, H, static_cast<long long>(W) * H);
    width = W;
    height = H;
    return buffer;
}

namespace {

// Image rows in the band of tile row `row`.
int bandRows(const ZonelApp& a, int row) { return std::min(a.mExportTileHeight, a.mExportHeight - row * a.mExportTileHeight); }

std::size_t bandBytes(const ZonelApp& a) {
    return std::size_t(a.mExportWidth) * std::size_t(std::min(a.mExportHeight, a.mExportTileHeight)) * 4;
}

// Hands the finished band of tile row `row` to the saving thread, starting it with the first
// band. False when the saving thread could not start or has already failed.
bool handBand(ZonelApp& a, int row, bool last) {
    ImageSaver& saver = imageSaver();
    if (!saver.started() &&
        !saver.start(&a, a.mExportPath, a.mExportWidth, a.mExportHeight, ZonelApp::sWriteFailureAfterBytes))
        return false;
    std::unique_ptr<unsigned char[]> band(a.mExportBuffer);
    a.mExportBuffer = nullptr;
    return saver.hand(&a, std::move(band), bandRows(a, row), last);
}

// The export's frame buffers are at the size of a tile with its oversampling, tens of megabytes
// each: they go back to the smallest size once the last tile is drawn, and grow again at the next
// export's first tile.
void shrinkExportFrames(ZonelApp& a) {
    const GLContextResources& set = a.mContexts[ZonelApp::ContextExport];
    for (TamFBO* fbo : {set.zonelFBO, set.glowFBO, set.combinedFBO, set.aaFBO})
        if (fbo) fbo->setSize(1, 1);
}

}  // namespace

RenderData ZonelApp::exportTileRenderData(int width, int height, float zoom, int oversampling, bool glowOnly,
                                          int col, int row, int margin) {
    RenderData rd;
    rd.width = width + 2 * margin;
    rd.height = height + 2 * margin;
    rd.zoom = zoom;
    // The pan is a fraction of the frame: the frame's centre is the tile's.
    rd.panX = float((double(col) + 0.5) * width / rd.width);
    rd.panY = float((double(row) + 0.5) * height / rd.height);
    rd.lineWidth = mData.gridDisabled ? 0.0f : mData.outlineWidth;
    rd.aaFactor = oversampling;
    rd.exporting = true;
    rd.lightUpGrid = false;
    rd.texturing = false;
    rd.noPixelSnap = true;
    rd.aaPassX = rd.aaPassY = 0;
    rd.canvasColor = QMath::Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    rd.glowOnly = glowOnly;
    rd.noTextures = rd.directGlow = rd.applyCanvasMask = false;
    rd.opacity = 1.0f - mData.ZonelTransparency / 255.0f;
    rd.lightUpAmount = 1.0f;
    rd.turbo = false;
    return rd;
}

int ZonelApp::exportTileMargin(int oversampling) {
    // Without frame buffers the glow is drawn at full size straight into the frame; with a
    // glow factor of 1 its texels are the frame's pixels. Either way a tile's edge pixels read
    // only what is drawn on them, and the glow of cells beyond the edge is drawn anyway (the
    // modes draw the glow of every cell within the glow radius of the frame).
    const int f = std::max(1, mExportGlowSampling);
    if (!usingFBOs() || f == 1 || mData.glowDisabled) return 0;
    // Magnified f times with linear filtering, a glow texel reaches half a texel into its
    // neighbours: the outermost pixels of a frame would blend in the empty border. One texel
    // (f pixels) of margin keeps every tile pixel between two texels drawn inside the frame.
    return std::lcm(f, std::max(1, oversampling));
}

bool ZonelApp::exportNextPiece() {
    Loggin& log = Loggin::instance();
    if (mExportTileY >= mExportTilesY) {
        if (mSavingImage.load(std::memory_order_acquire)) return true;
        if (mExportFailed.load(std::memory_order_acquire) && !mExportFailureShown) {
            mExportFailureShown = true;
            char text[4096];
            std::snprintf(text, sizeof text, "We're sorry, there was an error saving the image %s.", mExportPath.c_str());
            Util::showAlert(text);
        }
        return false;
    }
    if (!mExportBuffer) return false;

    // The file cannot be written any more: no tile is rendered in vain, and the failure is
    // alerted now.
    auto stopAfterFailure = [this] {
        mExportFailed.store(true, std::memory_order_relaxed);
        imageSaver().cancel();
        if (mExportBuffer) {
            Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "mExportBuffer", addressOf(mExportBuffer),
                               "exportNextPiece");
            delete[] mExportBuffer;
            mExportBuffer = nullptr;
        }
        mExportTileX = 0;
        mExportTileY = mExportTilesY;
        mNeedsRedraw = true;
        shrinkExportFrames(*this);
        return exportNextPiece();
    };
    if (mExportFailed.load(std::memory_order_acquire)) return stopAfterFailure();

    setGLContext(ContextExport);
    const int col = mExportTileX, row = mExportTileY;
    const int tw = mExportTileWidth, th = mExportTileHeight;
    log(LogLevel::Info | LogLevel::Echo, "Grab image at (%i, %i) (%i, %i) (%i of %i)\n", col, row, col * tw, row * th,
        col + row * mExportTilesX + 1, mExportTilesX * mExportTilesY);

    // The tile is rendered with a margin around it and its inside kept, so that it joins its
    // neighbours as one picture.
    const int margin = exportTileMargin(mExportOversampling);
    const RenderData rd =
        exportTileRenderData(tw, th, mExportZoom, mExportOversampling, mExportGlowOnly, col, row, margin);

    if (unsigned char* tile = drawToBuffer(rd)) {
        // Into the band: its rows are the image rows of this row of tiles, top row first. The
        // frame's rows are bottom-up.
        const std::size_t W = std::size_t(mExportWidth);
        const std::size_t x0 = std::size_t(col) * std::size_t(tw);
        const std::size_t rows = std::size_t(bandRows(*this, row));
        const std::size_t frameWidth = std::size_t(rd.width), m = std::size_t(margin);
        if (x0 < W) {
            const std::size_t across = std::min(std::size_t(tw), W - x0);
            for (std::size_t j = 0; j < std::size_t(th) && j < rows; ++j) {
                const std::size_t frameRow = std::size_t(th) - 1 - j + m;
                const unsigned char* from = tile + (frameRow * frameWidth + m) * 4;
                std::memcpy(mExportBuffer + (j * W + x0) * 4, from, across * 4);
            }
        }
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "buffer", addressOf(tile), "exportNextPiece");
        delete[] tile;
    } else {
        log(LogLevel::Warn, "Tile (%i, %i) could not be rendered; it stays transparent\n", col, row);
    }

    if (++mExportTileX >= mExportTilesX) {
        mExportTileX = 0;
        ++mExportTileY;
        if (mExportTileY < mExportTilesY) {
            // The row of tiles is complete: it is encoded while the next one renders.
            if (!handBand(*this, row, false)) return stopAfterFailure();
            const std::size_t bytes = bandBytes(*this);
            std::unique_ptr<unsigned char[]> band = imageSaver().takeSpare(bytes);
            if (band)
                std::memset(band.get(), 0, bytes);
            else
                band.reset(new (std::nothrow) unsigned char[bytes]());
            if (!band) {
                log(LogLevel::Error, "Had a problem allocating the export buffer!\n");
                return stopAfterFailure();
            }
            mExportBuffer = band.release();
        }
    }
    if (mExportTileY < mExportTilesY) return true;

    shrinkExportFrames(*this);
    if (Prefs::instance().allowTurboMode) mTurboTimer = 0.1f;
    mNeedsRedraw = true;
    finishExport();
    return true;
}

void ZonelApp::finishExport() {
    if (!mExportBuffer || mSavingImage.load(std::memory_order_acquire)) return;
    // The last band: from here the saving thread owns it, and the export is saving until the
    // saving thread clears the flag.
    if (!handBand(*this, mExportTilesY - 1, true)) {
        // The saving thread failed or could not start: the band is gone, the failure is recorded
        // for the next export tick to alert.
        mExportFailed.store(true, std::memory_order_relaxed);
        imageSaver().cancel();
    }
    if (Prefs::instance().allowTurboMode) mTurboTimer = 0.1f;
    postRedraw(false);
}

float ZonelApp::getExportProgress() {
    const int tiles = mExportTilesX * mExportTilesY;
    if (tiles <= 0 || mExportTileY >= mExportTilesY) return 2.0f;
    return float(mExportTileX + mExportTileY * mExportTilesX + 1) / float(tiles);
}

void ZonelApp::cancelExport() {
    if (mSavingImage.load(std::memory_order_acquire)) {
        Loggin::instance()(LogLevel::Info, "The image is being written; the export is not cancelled\n");
        return;
    }
    // Rows already handed to the saving thread are dropped with its temporary file.
    imageSaver().cancel();
    if (mExportBuffer) {
        Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "mExportBuffer", addressOf(mExportBuffer),
                           "cancelExport");
        delete[] mExportBuffer;
        mExportBuffer = nullptr;
    }
    mExportTileY = 0;
    mExportTilesY = 0;
}

int ZonelApp::getMaxExportSize() { return 2147483647; }

QMath::Vec3 ZonelApp::getExportSizeForResolution(float zoom) {
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!drawer && !mDrawers.empty()) drawer = mDrawers[0];
    if (!drawer) return {};
    return drawer->getExportSizeForResolution(zoom);
}

float ZonelApp::getZoomForCanvasPixelHeight(float pixels) {
    const float h1000 = getExportSizeForResolution(1000.0f).y;
    if (!(h1000 >= 10.0f)) return 10.0f;
    float z = std::max(1.0f, 1000.0f * pixels / h1000);
    if (!std::isfinite(z)) return z > 0.0f ? kMaxExportZoom : 1.0f;
    const float e = std::floor(getExportSizeForResolution(z).y);
    if (pixels > e && e > 0.0f) z = z * pixels / e;
    return std::min(z, kMaxExportZoom);
}

float ZonelApp::getZoomForCanvasPixelWidth(float pixels) {
    const QMath::Vec3 at100 = getExportSizeForResolution(100.0f);
    const float aspect = at100.x / at100.y;
    const float z = getZoomForCanvasPixelHeight(pixels / aspect);
    if (std::isnan(z)) return 1.0f;
    return std::max(1.0f, std::min(kMaxExportZoom, z));
}

namespace {

// The XML export is written element by element, each small subtree printed as TinyXML prints it
// inside the whole document (four spaces a level), so that a large canvas never holds its whole
// tree in memory at once.
class XmlStream {
public:
    // Appends an element and its children at the given depth, then frees it.
    void element(TiXmlElement* e, int depth) {
        TiXmlPrinter printer;
        e->Accept(&printer);
        delete e;
        const std::string& text = printer.Str();
        const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            out += indent;
            out.append(text, start, end - start);
            start = end;
        }
    }
    // Opens a list element at depth 1; its children follow at depth 2.
    void open(const char* name) {
        listName = name;
        listEmpty = true;
    }
    void child(TiXmlElement* e) {
        if (listEmpty) out += "    <" + listName + ">\n";
        listEmpty = false;
        element(e, 2);
    }
    void close() { out += listEmpty ? "    <" + listName + " />\n" : "    </" + listName + ">\n"; }

    std::string out;

private:
    std::string listName;
    bool listEmpty = true;
};

}  // namespace

bool ZonelApp::exportToXML(std::string path) {
    ZonelDrawer* drawer = getCurrentDrawer();
    const DocData& d = mData;
    const CanvasCells cv = canvasCells(d);
    XmlStream xml;
    xml.out = "<zonport version=\"1\">\n";

    TiXmlElement* document = new TiXmlElement("document");
    document->LinkEndChild(textElement("filename", mFilename));
    document->LinkEndChild(numberElement("cropX0", float(d.cropX0)));
    document->LinkEndChild(numberElement("cropX1", float(d.cropX1)));
    document->LinkEndChild(numberElement("cropY0", float(d.cropY0)));
    document->LinkEndChild(numberElement("cropY1", float(d.cropY1)));
    document->LinkEndChild(numberElement("outlineWidth", d.outlineWidth));
    document->LinkEndChild(textElement("gridColor", hexOf(d.gridColor)));
    document->LinkEndChild(numberElement("glowRadius", d.glowRadius));
    document->LinkEndChild(numberElement("glowAmount", d.glowAmount));
    document->LinkEndChild(textElement("canvasColor", hexOf(d.canvasColor)));
    document->LinkEndChild(numberElement("glowInvert", d.glowInvert ? 1.0f : 0.0f));
    document->LinkEndChild(textElement("renderer", drawer ? drawer->getName() : std::string()));
    xml.element(document, 1);

    xml.open("zonels");
    if (mZonels) {
        for (int col = cv.x0; col < cv.x1; ++col) {
            for (int row = cv.y0; row < cv.y1; ++row) {
                const Zonel& z = mZonels[cellIndex(col, row)];
                TiXmlElement* zonel = new TiXmlElement("zonel");
                const QMath::Vec3 pos = drawer ? drawer->getPosForZonel(col, row) : QMath::Vec3();
                zonel->LinkEndChild(Util::makeElementWithNameAndValue("pos", pos));
                zonel->LinkEndChild(textElement("color", hexOf(z.color)));
                zonel->LinkEndChild(numberElement("index", float(cellIndex(col, row))));
                zonel->LinkEndChild(numberElement("idx", float(col)));
                zonel->LinkEndChild(numberElement("idy", float(row)));
                zonel->LinkEndChild(numberElement("texID", float(z.texID)));
                xml.child(zonel);
            }
        }
    }
    xml.close();

    // A cell owns 30 line slots; a mode with more corners draws no more lines than that, and
    // reading further would export the next cells' lines again.
    xml.open("GridLines");
    if (mLineWidths && mLineColors) {
        for (int col = cv.x0; col < cv.x1; ++col) {
            for (int row = cv.y0; row < cv.y1; ++row) {
                const std::size_t cell = cellIndex(col, row);
                for (int k = 0; k < kLinesPerZonel; ++k) {
                    const std::size_t slot = cell * kLinesPerZonel + std::size_t(k);
                    const signed char width = mLineWidths[slot];
                    const std::uint32_t color = mLineColors[slot];
                    if (width == 0 || ((color >> 24) & 0xFF) == 0) continue;
                    TiXmlElement* line = new TiXmlElement("GridLine");
                    line->LinkEndChild(numberElement("hexIndex", float(cell)));
                    line->LinkEndChild(numberElement("idx", float(col)));
                    line->LinkEndChild(numberElement("idy", float(row)));
                    line->LinkEndChild(numberElement("lineIndex", float(k)));
                    line->LinkEndChild(numberElement("width", width / 255.0f));
                    line->LinkEndChild(textElement("color", hexOfLine(color)));
                    xml.child(line);
                }
            }
        }
    }
    xml.close();

    xml.open("renderers");
    for (ZonelDrawer* mode : mDrawers) {
        if (!mode) continue;
        if (TiXmlElement* element = mode->toXML()) xml.child(element);
    }
    xml.close();
    xml.out += "</zonport>\n";

    if (!Util::writeWholeFile(path, xml.out)) {
        Loggin::instance()(LogLevel::Error, "Error writing XML file %s\n", path.c_str());
        return false;
    }
    mExportPath = path;
    return true;
}

bool ZonelApp::exportSVG(std::string path, float scale) {
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!drawer) {
        Loggin::instance()(LogLevel::Error, "Error opening empty SVG file %s\n", path.c_str());
        return false;
    }
    RenderData rd = getCurrentRenderData();
    rd.zoom = scale;
    const std::string text = drawer->saveSVG(rd) + "\n";
    if (!Util::writeWholeFile(path, text)) {
        Loggin::instance()(LogLevel::Error, "Error opening empty SVG file %s\n", path.c_str());
        return false;
    }
    mExportPath = path;
    return true;
}

bool ZonelApp::exportCSV(std::string path) {
    const DocData& d = mData;
    const CanvasCells cv = canvasCells(d);
    std::string out;
    appendf(out, "#Zonels CSV Export of %s\n", mFilename.c_str());
    out += "#Size\n";
    appendf(out, "%i, %i\n", d.cropX1 - d.cropX0, d.cropY1 - d.cropY0);
    out += "#Zonel data: (column), (row), (R), (G), (B), (A)\n";
    if (mZonels) {
        for (int col = cv.x0; col < cv.x1; ++col) {
            for (int row = cv.y0; row < cv.y1; ++row) {
                const QMath::Vec4 c = mZonels[cellIndex(col, row)].getColor();
                appendf(out, "%i, %i, %i, %i, %i, %i\n", col, row, int(c.r * 255.0f), int(c.g * 255.0f),
                        int(c.b * 255.0f), int(c.a * 255.0f));
            }
        }
    }
    if (!Util::writeWholeFile(path, out)) {
        Loggin::instance()(LogLevel::Error, "Error writing CSV file %s\n", path.c_str());
        return false;
    }
    mExportPath = path;
    return true;
}
