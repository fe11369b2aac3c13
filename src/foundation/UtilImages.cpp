#include "foundation/UtilImages.h"

#include "foundation/BusyWork.h"
#include "foundation/FallbackDecoder.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/PsdReader.h"
#include "foundation/Thumbnails.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilPaths.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaObject>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

QString filePath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

unsigned long addressOf(const void* p) { return (unsigned long)(uintptr_t)p; }

// The buffer seen by Qt as it is: no copy is made, and the image must not outlive the buffer.
QImage wrap(const unsigned char* rgba, int width, int height) {
    return QImage(rgba, width, height, qsizetype(width) * 4, QImage::Format_RGBA8888);
}

// Reorders a row of 0xAARRGGBB words (bytes B, G, R, A) into bytes R, G, B, A, in place or not.
void toRgba(const unsigned char* in, unsigned char* out, size_t width, bool opaque) {
    const uint32_t alpha = opaque ? 0xFF000000u : 0u;
    for (size_t x = 0; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, in + x * 4, 4);
        p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16) | alpha;
        std::memcpy(out + x * 4, &p, 4);
    }
}

// Whether rows of this format become RGBA bytes by toRgba (or as they are).
bool reorderable(QImage::Format format) {
    return format == QImage::Format_RGBA8888 ||
           (Q_BYTE_ORDER == Q_LITTLE_ENDIAN && (format == QImage::Format_ARGB32 || format == QImage::Format_RGB32));
}

// Copies the image's pixels (unpremultiplied RGBA) into `out`, which holds width x height x 4
// bytes. The formats of Qt's PNG and JPEG readers are reordered on the way; the others go through
// Qt's conversion first. False when the process is ending (BusyWork::stopping).
bool copyPixelsInto(const QImage& image, unsigned char* out) {
    const QImage rgba = reorderable(image.format()) ? image : image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return false;
    const size_t width = size_t(rgba.width());
    for (int y = 0; y < rgba.height(); ++y) {
        if (BusyWork::stopping()) return false;
        unsigned char* row = out + size_t(y) * width * 4;
        if (rgba.format() == QImage::Format_RGBA8888)
            std::memcpy(row, rgba.constScanLine(y), width * 4);
        else
            toRgba(rgba.constScanLine(y), row, width, rgba.format() == QImage::Format_RGB32);
    }
    return true;
}

// A new RGBA buffer with the image's pixels, or null when it is too large, memory is short or the
// process is ending.
unsigned char* copyPixels(const QImage& image) {
    const size_t bytes = ImageLimits::bufferBytes(image.width(), image.height());
    if (image.isNull() || !bytes) return nullptr;
    auto* out = new (std::nothrow) unsigned char[bytes];
    if (out && !copyPixelsInto(image, out)) {
        delete[] out;
        return nullptr;
    }
    return out;
}

// A picture decoded by Qt or the Photoshop reader: either already in a pixel buffer of the
// given size, or as an image still to be copied out.
struct Decoded {
    QImage image;
    unsigned char* pixels = nullptr;
    QSize size;
};

// Qt's reader on an open device (a file's name gives the reader a hint of the format). When it
// announces a format that reorders into RGBA, it decodes straight into the new pixel buffer,
// which is then reordered in place.
Decoded readWithQt(QIODevice& device) {
    Decoded decoded;
    QImageReader reader(&device);
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    const size_t bytes = ImageLimits::bufferBytes(size.width(), size.height());
    auto* buffer = bytes && reorderable(format) ? new (std::nothrow) unsigned char[bytes] : nullptr;
    if (!buffer) {
        decoded.image = reader.read();
        decoded.size = decoded.image.size();
        return decoded;
    }
    QImage target(buffer, size.width(), size.height(), qsizetype(size.width()) * 4, format);
    const bool read = reader.read(&target);
    if (read && target.constBits() == buffer && target.size() == size && target.format() == format) {
        target = QImage();
        if (format != QImage::Format_RGBA8888) {
            const size_t rowBytes = size_t(size.width()) * 4;
            for (int y = 0; y < size.height(); ++y) {
                if (BusyWork::stopping()) {
                    delete[] buffer;
                    return Decoded{};
                }
                toRgba(buffer + y * rowBytes, buffer + y * rowBytes, size_t(size.width()), format == QImage::Format_RGB32);
            }
        }
        decoded.pixels = buffer;
        decoded.size = size;
        return decoded;
    }
    // The reader made an image of its own (or failed): keep that instead of the buffer.
    if (read) decoded.image = target.copy();
    decoded.size = decoded.image.size();
    delete[] buffer;
    return decoded;
}

Decoded readWithQt(const std::string& path) {
    QFile file;
    return Util::openRegularFile(file, path) ? readWithQt(file) : Decoded{};
}

// Bytes in memory seen as a device that fails its reads once the process is ending
// (BusyWork::stopping). Qt's PNG reader asks for the bytes as it inflates them: from this device
// it stops at its next read with an error. (Its JPEG reader takes a QBuffer's bytes whole.)
class BytesUntilStopping : public QIODevice {
public:
    explicit BytesUntilStopping(const QByteArray& bytes) : mBytes(bytes) {}
    qint64 size() const override { return mBytes.size(); }

protected:
    qint64 readData(char* out, qint64 most) override {
        if (BusyWork::stopping()) return -1;
        const qint64 count = std::min(most, qint64(mBytes.size()) - pos());
        if (count <= 0) return 0;
        std::memcpy(out, mBytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& mBytes;
};

// A picture being decoded is given up: the process is ending (BusyWork::stopping).
bool stoppedDecoding(unsigned int size) {
    if (!BusyWork::stopping()) return false;
    Loggin::instance()(LogLevel::Info, "Stopped decoding a picture of %u bytes: the program is ending\n", size);
    return true;
}

// The open file's bytes from its position to its end, appended to `bytes` (which stays below
// Util::kMaxFileBytes); false, logged, when the file is larger or memory is short. Files are read,
// never mapped (Util::readAll).
bool readRest(QFile& file, const std::string& path, QByteArray& bytes) {
    switch (Util::readAll(file, bytes)) {
        case Util::ReadResult::Read: return true;
        case Util::ReadResult::TooLarge:
            Loggin::instance()(LogLevel::Warn, "Image file %s is too large to read (%lld bytes)\n", path.c_str(),
                               (long long)file.size());
            return false;
        case Util::ReadResult::OutOfMemory:
            Loggin::instance()(LogLevel::Warn, "Image file %s does not fit in memory (%lld bytes)\n", path.c_str(),
                               (long long)file.size());
            return false;
    }
    return false;
}

// The whole file; false (logged when it opens) when it cannot be read.
bool readWhole(const std::string& path, QByteArray& bytes) {
    QFile file;
    return Util::openRegularFile(file, path) && readRest(file, path, bytes);
}

// Our own decoder on a file's bytes; the record is not loaded when it cannot read them.
ImageData decodeOwn(const QByteArray& bytes, const std::string& path) {
    ImageData image;
    int width = 0, height = 0;
    std::string why;
    unsigned char* pixels = FallbackDecoder::decode(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                    size_t(bytes.size()), width, height, &why);
    if (!pixels) {
        Loggin::instance()(LogLevel::Info, "Fallback decoder: %s\n", why.c_str());
        return image;
    }
    image.loaded = true;
    image.fileName = path;
    image.width = width;
    image.height = height;
    image.bufferRaw = pixels;
    image.aspect = float(width) / float(height);
    return image;
}

// Keeps a copy of the file's bytes in the record; an empty file keeps none.
void keepFileBytes(ImageData& image, const std::string& path, const QByteArray& bytes) {
    Loggin::instance()(LogLevel::Info, "Reading Image %s:  This file is %i bytes\n", path.c_str(), int(bytes.size()));
    if (bytes.isEmpty()) return;
    auto* kept = new (std::nothrow) char[size_t(bytes.size())];
    if (!kept) return;
    std::memcpy(kept, bytes.constData(), size_t(bytes.size()));
    image.fileBuffer = kept;
    image.fileLength = uint32_t(bytes.size());
}

// The alert goes through the GUI thread; a worker waits until it is closed.
void alertOnGuiThread(const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        Util::showAlert(text);
        return;
    }
    QMetaObject::invokeMethod(app, [text] { Util::showAlert(text); }, Qt::BlockingQueuedConnection);
}

}  // namespace

namespace Util {

bool writeImageFile(const QImage& image, const std::string& path) {
    const QByteArray format = QFileInfo(filePath(path)).suffix().toLower().toLatin1();
    if (format.isEmpty()) return false;
    QSaveFile file(filePath(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, format);
    // Flushed before the commit, which would otherwise put a file cut off by a full disk in place.
    if (!writer.write(image) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

ImageData loadImage(std::string path, bool keepBytes) {
    ImageData image;
    image.fileName = path;
    Loggin::instance()(LogLevel::Info, "loading image %s\n", path.c_str());
    if (const std::string why = fileProblem(path); !why.empty()) {
        Loggin::instance()(LogLevel::Warn, "Not reading image %s: %s\n", path.c_str(), why.c_str());
        return image;
    }

    // The pictures Qt's reader gets wrong go to our own decoder first (FallbackDecoder::
    // preferredOverQt); should it fail, the usual chain follows. Their bytes, once read, are the
    // ones kept.
    QByteArray bytes;
    bool haveBytes = false;
    ImageData own;
    {
        QFile file;
        if (Util::openRegularFile(file, path) &&
            Util::readUpTo(file, qint64(FallbackDecoder::kPreferenceHeadBytes), bytes) &&
            FallbackDecoder::preferredOverQt(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                             size_t(bytes.size()), uint64_t(std::max<qint64>(file.size(), 0)))) {
            Loggin::instance()(LogLevel::Info, "Reading %s with our own decoder first\n", path.c_str());
            haveBytes = readRest(file, path, bytes);
            if (haveBytes) own = decodeOwn(bytes, path);
        }
    }
    Decoded decoded = own.loaded ? Decoded{} : readWithQt(path);
    if (!own.loaded && equalsIgnoringCase(getFileExtension(path), "psd")) {
        Loggin::instance()(LogLevel::Info, "Opening as a PSD file!\n");
        QFile file;
        if (!Util::openRegularFile(file, path)) {
            Loggin::instance()(LogLevel::Echo, "PSD:  Couldn't open file!\n");
        } else {
            std::string why;
            QImage psd;
            if (PsdReader::read(&psd, &file, &why)) {
                // The reader's picture replaces Qt's.
                delete[] decoded.pixels;
                decoded = Decoded{psd, nullptr, psd.size()};
            } else {
                Loggin::instance()(LogLevel::Info, "PSD: %s\n", why.c_str());
            }
        }
    }

    if (!decoded.pixels && !decoded.image.isNull()) decoded.pixels = copyPixels(decoded.image);
    if (own.loaded) {
        image = own;
    } else if (!decoded.pixels) {
        Loggin::instance()(LogLevel::Warn, "Couldn't open image file %s.  Trying corona\n", path.c_str());
        image = loadImageWithCorona(path);
    } else {
        image.loaded = true;
        image.width = decoded.size.width();
        image.height = decoded.size.height();
        image.bufferRaw = decoded.pixels;
    }
    if (image.loaded) image.aspect = float(image.width) / float(image.height);
    image.modTime = getFileModTime(path);
    if (keepBytes) {
        if (!haveBytes) {
            bytes.clear();
            haveBytes = readWhole(path, bytes);
        }
        if (haveBytes) keepFileBytes(image, path, bytes);
    }
    return image;
}

unsigned char* loadImge(std::string path, int& width, int& height) {
    ImageData image = loadImage(path, false);
    width = image.width;
    height = image.height;
    return image.bufferRaw;
}

ImageData loadWholePicture(const std::string& path, bool keepBytes) {
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "loading image %s\n", path.c_str());
    ImageData image;
    image.fileName = path;
    // Taken before the bytes are read: a file written again meanwhile is newer at the next look.
    image.modTime = getFileModTime(path);
    QFile file;
    std::string why;
    if (!openRegularFile(file, path, &why)) {
        log(LogLevel::Warn, "Not reading image %s: %s\n", path.c_str(), why.c_str());
        return image;
    }
    QByteArray bytes;
    if (!readRest(file, path, bytes) || bytes.isEmpty()) {
        log(LogLevel::Warn, "Couldn't read image %s\n", path.c_str());
        return image;
    }
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    const auto size = unsigned(bytes.size());
    int width = 0, height = 0;
    unsigned char* pixels = uncompressImage(data, width, height, size);
    if (pixels && !FallbackDecoder::isWhole(data, size, &why)) {
        if (!BusyWork::stopping()) log(LogLevel::Warn, "%s is no whole picture: %s\n", path.c_str(), why.c_str());
        delete[] pixels;
        pixels = nullptr;
    }
    if (BusyWork::stopping()) {
        log(LogLevel::Info, "Stopped reading image %s: the program is ending\n", path.c_str());
        delete[] pixels;
        return image;
    }
    if (!pixels) {
        log(LogLevel::Warn, "Couldn't decode image %s\n", path.c_str());
        return image;
    }
    if (keepBytes) {
        image.fileBuffer = new (std::nothrow) char[size];
        if (!image.fileBuffer) {
            delete[] pixels;
            return image;
        }
        std::memcpy(image.fileBuffer, data, size);
        image.fileLength = size;
    }
    image.bufferRaw = pixels;
    image.width = width;
    image.height = height;
    image.aspect = float(width) / float(height);
    image.loaded = true;
    return image;
}

bool ownBytesServeDocument(const unsigned char* bytes, size_t size) {
    using FallbackDecoder::Format;
    const Format format = FallbackDecoder::formatOf(bytes, size);
    return (format == Format::Png || format == Format::Jpeg) && !FallbackDecoder::preferredOverQt(bytes, size);
}

ImageData loadImageWithCorona(std::string path) {
    QByteArray bytes;
    return readWhole(path, bytes) ? decodeOwn(bytes, path) : ImageData{};
}

bool saveImage(unsigned char* rgba, int width, int height, std::string path, float scale, bool flipVertical) {
    bool saved = false;
    if (rgba && ImageLimits::bufferBytes(width, height)) {
        const float scaledWidth = float(width) * scale, scaledHeight = float(height) * scale;
        if (std::isfinite(scaledWidth) && std::isfinite(scaledHeight) && scaledWidth < 2147483520.0f &&
            scaledHeight < 2147483520.0f && ImageLimits::bufferBytes(int(scaledWidth), int(scaledHeight))) {
            QImage image = wrap(rgba, width, height);
            const int newWidth = int(scaledWidth), newHeight = int(scaledHeight);
            if (newWidth != width || newHeight != height)
                image = image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (flipVertical) image = image.mirrored(false, true);
            saved = !image.isNull() && writeImageFile(image, path);
        }
    }
    if (saved) {
        Loggin::instance()(LogLevel::Echo, "saved image successfully!\n");
        return true;
    }
    alertOnGuiThread("We're sorry, there was an error saving the image " + path + ".");
    Loggin::instance()(LogLevel::Echo, "Saving image didn't work [%s]\n", path.c_str());
    return false;
}

unsigned char* compressImage(unsigned char* rgba, int width, int height, std::string format, unsigned int& size) {
    const QByteArray type = QByteArray::fromStdString(format).toLower();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool written = false;
    if (rgba && ImageLimits::bufferBytes(width, height) && !type.isEmpty()) {
        QImageWriter writer(&buffer, type);
        written = writer.write(wrap(rgba, width, height)) && buffer.data().size() < Util::kMaxFileBytes;
    }
    if (!written) {
        Loggin::instance()(LogLevel::Warn, "Error compressing %i x %i image to %s format\n", width, height,
                           format.c_str());
        return nullptr;
    }
    const QByteArray& bytes = buffer.data();
    Loggin::instance()(LogLevel::Info, "Compressing:  This file is %i bytes\n", int(bytes.size()));
    auto* out = new (std::nothrow) unsigned char[size_t(bytes.size())];
    if (!out) return nullptr;
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    size = unsigned(bytes.size());
    return out;
}

unsigned char* uncompressImage(unsigned char* bytes, int& width, int& height, unsigned int size) {
    // The pictures Qt's reader gets wrong: our own decoder first, as for files.
    if (bytes && FallbackDecoder::preferredOverQt(bytes, size)) {
        int decodedWidth = 0, decodedHeight = 0;
        if (unsigned char* pixels = FallbackDecoder::decode(bytes, size, decodedWidth, decodedHeight)) {
            width = decodedWidth;
            height = decodedHeight;
            Loggin::instance()(LogLevel::Info, "Uncompressed image to size %i x %i\n", width, height);
            return pixels;
        }
    }
    if (stoppedDecoding(size)) return nullptr;
    // Seen in place, never copied.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), bytes ? qsizetype(size) : 0);
    Decoded decoded;
    if (!data.isEmpty()) {
        if (FallbackDecoder::formatOf(bytes, size) == FallbackDecoder::Format::Png) {
            BytesUntilStopping device(data);
            device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            decoded = readWithQt(device);
        } else {
            QBuffer device(&data);
            device.open(QIODevice::ReadOnly);
            decoded = readWithQt(device);
        }
    }
    if (!decoded.pixels && decoded.image.isNull() && !BusyWork::stopping()) {
        Loggin::instance()(LogLevel::Echo, "Trying to decompress data as PNG\n");
        QBuffer device(&data);
        device.open(QIODevice::ReadOnly);
        device.seek(0);
        std::printf("done setting data\n");
        QImage image;
        PsdReader::read(&image, &device);
        decoded = Decoded{image, nullptr, image.size()};
    }
    if (!decoded.pixels && !decoded.image.isNull()) decoded.pixels = copyPixels(decoded.image);
    if (stoppedDecoding(size)) {
        delete[] decoded.pixels;
        return nullptr;
    }
    if (decoded.pixels) {
        width = decoded.size.width();
        height = decoded.size.height();
        Loggin::instance()(LogLevel::Info, "Uncompressed image to size %i x %i\n", width, height);
        return decoded.pixels;
    }
    Loggin::instance()(LogLevel::Warn, "Error!  Couldn't load image from a %i byte buffer, trying with Corona\n",
                       int(size));
    return uncompressImageWithCorona(bytes, width, height, size);
}

unsigned char* uncompressImageWithCorona(unsigned char* bytes, int& width, int& height, unsigned int size) {
    int decodedWidth = 0, decodedHeight = 0;
    std::string why;
    unsigned char* pixels = FallbackDecoder::decode(bytes, bytes ? size : 0, decodedWidth, decodedHeight, &why);
    if (!pixels) {
        Loggin::instance()(LogLevel::Warn, "Error!  Corona couldn't load an image from a %i byte buffer\n", int(size));
        Loggin::instance()(LogLevel::Info, "Fallback decoder: %s\n", why.c_str());
        return nullptr;
    }
    width = decodedWidth;
    height = decodedHeight;
    return pixels;
}

unsigned char* scaleBuffer(unsigned char* rgba, int width, int height, int newWidth, int newHeight,
                           bool deleteSource, bool smooth) {
    ScopedBlock block("scaleBuffer");
    if (!rgba || !ImageLimits::bufferBytes(width, height) || !ImageLimits::bufferBytes(newWidth, newHeight) ||
        BusyWork::stopping())
        return nullptr;
    const QImage scaled = wrap(rgba, width, height)
                              .scaled(newWidth, newHeight, Qt::IgnoreAspectRatio,
                                      smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (scaled.width() != newWidth || scaled.height() != newHeight) return nullptr;
    unsigned char* out = copyPixels(scaled);
    if (!out) return nullptr;
    if (deleteSource) {
        Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "data", addressOf(rgba), "scaleBuffer");
        delete[] rgba;
    }
    return out;
}

unsigned char* padImageToAspectRatio(unsigned char* rgba, int width, int height, float aspect, int& newWidth,
                                     int& newHeight) {
    ScopedBlock block("padImageToAspectRatio");
    if (!rgba || !ImageLimits::bufferBytes(width, height) || !std::isfinite(aspect) || !(aspect > 0.0f))
        return nullptr;
    int outWidth = width, outHeight = height, offsetX = 0, offsetY = 0;
    if (aspect < float(width) / float(height)) {
        const float side = float(width) / aspect;
        if (!(side < 2147483520.0f)) return nullptr;
        outHeight = std::max(int(side), height);
        offsetY = (outHeight - height) / 2;
    } else {
        const float side = float(height) * aspect;
        if (!(side < 2147483520.0f)) return nullptr;
        outWidth = std::max(int(side), width);
        offsetX = (outWidth - width) / 2;
    }
    const size_t bytes = ImageLimits::bufferBytes(outWidth, outHeight);
    auto* out = bytes ? new (std::nothrow) unsigned char[bytes] : nullptr;
    if (!out) return nullptr;
    std::memset(out, 0, bytes);
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out + ((size_t(y) + size_t(offsetY)) * size_t(outWidth) + size_t(offsetX)) * 4,
                    rgba + size_t(y) * rowBytes, rowBytes);
    newWidth = outWidth;
    newHeight = outHeight;
    return out;
}

std::shared_ptr<const MipLevels> makeMipLevels(const unsigned char* rgba, int width, int height) {
    ScopedBlock block("makeMipLevels");
    if (!rgba || !ImageLimits::bufferBytes(width, height)) return nullptr;
    auto chain = std::make_shared<MipLevels>();
    chain->width = width;
    chain->height = height;
    const unsigned char* source = rgba;
    int w = width, h = height;
    while (w > 1 || h > 1) {
        MipLevels::Level level;
        level.width = std::max(1, w / 2);
        level.height = std::max(1, h / 2);
        level.pixels.reset(new (std::nothrow) unsigned char[size_t(level.width) * size_t(level.height) * 4]);
        if (!level.pixels) return nullptr;
        // The second column and row of each 2 x 2 square (none along a side of 1, where a pixel is
        // the mean of two, rounded down).
        const size_t right = w > 1 ? 4 : 0;
        const size_t down = h > 1 ? size_t(w) * 4 : 0;
        unsigned char* out = level.pixels.get();
        for (int y = 0; y < level.height; ++y) {
            if (BusyWork::stopping()) return nullptr;
            const unsigned char* row = source + size_t(h > 1 ? 2 * y : y) * size_t(w) * 4;
            for (int x = 0; x < level.width; ++x) {
                const unsigned char* p = row + size_t(w > 1 ? 2 * x : x) * 4;
                for (int c = 0; c < 4; ++c)
                    *out++ = static_cast<unsigned char>(
                        right && down ? (p[c] + p[right + c] + p[down + c] + p[down + right + c] + 2) / 4
                                      : (p[c] + p[right + down + c]) / 2);
            }
        }
        source = level.pixels.get();
        w = level.width;
        h = level.height;
        chain->levels.push_back(std::move(level));
    }
    return chain;
}

void setIconForFile(unsigned char* rgba, int width, int height, std::string path) {
    const size_t bytes = ImageLimits::bufferBytes(width, height);
    if (!rgba || !bytes) return;
    // The picture comes bottom row first, as GL reads it back.
    std::vector<unsigned char> upright(bytes);
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(upright.data() + size_t(y) * rowBytes, rgba + size_t(height - 1 - y) * rowBytes, rowBytes);
    Thumbnails::writeForFile(upright.data(), width, height, path);
}

}  // namespace Util
