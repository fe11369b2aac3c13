/*
 * Writes a picture's thumbnails as PNG files into the user's thumbnail cache, in the layout
 * desktop file managers share. For each size, writeForFile scales the picture, encodes it in
 * memory with the source's URI and modification time as text chunks, and renames the finished file
 * into place. The URI also decides the file name through its MD5 hash, so uriFor has to give the
 * same spelling that readers of the cache compute. Failures travel as error strings up to
 * writeForFile, which logs them and goes on with the next size.
 */
#include "foundation/Thumbnails.h"

#include "foundation/ImageData.h"
#include "foundation/Loggin.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A cache subfolder and the longest side, in pixels, of the thumbnails stored in it.
struct Size {
    const char* folder;
    int pixels;
};
constexpr Size kSizes[] = {{"normal", 128}, {"large", 256}};

std::string cacheFolder() {
    // A relative XDG_CACHE_HOME is ignored in favour of HOME, so the cache never depends on the
    // current directory through that variable.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/thumbnails";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.cache/thumbnails";
}

// Makes every missing folder of the absolute path with mode 0700.
bool makeFolders(const std::string& folder) {
    // Stops at every slash after the leading one and once more at the end, so parents come first:
    // "/a/b" checks "/a" at 2 and "/a/b" at 4.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // EEXIST counts as success because another process may create the same folder between the
        // stat and the mkdir.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// ---- Scaling ------------------------------------------------------------------------------------

// The taps of one output pixel along one axis: a triangle as wide as the output pixel's
// footprint on both sides (so every source pixel counts, and fine regular lines average out
// instead of beating against the output grid), at least one source pixel wide (a linear blend
// when enlarging). Weights are normalised, so the edges keep their colour.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Worked example, 4 pixels to 2: step and radius are 2, and output pixel 0 has its centre at 1.
// Its taps run from 0 to 3 with weights 0.75, 0.75, 0.25 and 0, total 1.75, which normalise to
// about 0.43, 0.43, 0.14 and 0. The range is clamped to the source, so callers can index from
// first without further checks.
std::vector<Taps> tapsFor(int from, int to) {
    const double step = double(from) / double(to);
    const double radius = std::max(1.0, step);
    std::vector<Taps> all(static_cast<size_t>(to));
    for (int o = 0; o < to; ++o) {
        const double centre = (o + 0.5) * step;
        const int first = std::max(0, int(std::floor(centre - radius - 0.5)));
        const int last = std::min(from - 1, int(std::ceil(centre + radius)));
        Taps& taps = all[size_t(o)];
        taps.first = first;
        double total = 0;
        for (int i = first; i <= last; ++i) {
            const double w = std::max(0.0, 1.0 - std::abs(i + 0.5 - centre) / radius);
            taps.weights.push_back(float(w));
            total += w;
        }
        if (total <= 0) {  // cannot happen with radius >= 1, but never divide by nothing
            taps.weights.assign(1, 1.0f);
            taps.first = std::min(from - 1, int(centre));
            continue;
        }
        for (float& w : taps.weights) w = float(w / total);
    }
    return all;
}

// The scaled picture as an image (see Thumbnails::scaledDown); empty when memory is short.
QImage scaledPicture(const unsigned char* rgba, int width, int height, int toWidth, int toHeight) {
    // Returns a null image both for input that scaledDown rejects and for failed allocation; the
    // caller only tests isNull.
    const std::vector<unsigned char> pixels = Thumbnails::scaledDown(rgba, width, height, toWidth, toHeight);
    if (pixels.empty()) return QImage();
    QImage out(toWidth, toHeight, QImage::Format_RGBA8888);
    if (out.isNull()) return out;
    for (int y = 0; y < toHeight; ++y)
        std::memcpy(out.scanLine(y), pixels.data() + size_t(y) * size_t(toWidth) * 4, size_t(toWidth) * 4);
    return out;
}

// ---- PNG with text chunks, encoded in memory ----------------------------------------------

struct Encoding {
    // One object serves as libpng's write target and as its error target, so the callbacks reach
    // it through two different getters.
    std::vector<unsigned char> bytes;
    std::string error;
};

void appendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Encoding*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}
void flushNothing(png_structp) {}
// libpng requires that an error handler does not return. The jump lands in encodeRows, so the
// message has to be stored before it.
void onError(png_structp png, png_const_charp message) {
    static_cast<Encoding*>(png_get_error_ptr(png))->error = message ? message : "libpng error";
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// The calls into libpng in a frame that holds nothing to destroy, for libpng's error jump.
bool encodeRows(png_structp png, png_infop info, const QImage& image, png_text* texts, int textCount) {
    // Reached a second time, with a non-zero value, when onError jumps; every libpng call that may
    // fail here has to come after it.
    if (setjmp(png_jmpbuf(png))) return false;
    // Eight bits per channel in RGBA order matches the byte layout of Format_RGBA8888, so rows can
    // be passed on unconverted. An image in another format would need converting first.
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Set before png_write_info so that the text chunks land ahead of the pixel data, where a
    // reader finds them without decoding the picture.
    png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y) png_write_row(png, image.constScanLine(y));
    png_write_end(png, nullptr);
    return true;
}

bool encodePng(const QImage& image, const std::string& uri, const std::string& mtime, Encoding& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info) {
        png_set_write_fn(png, &out, appendBytes, flushNothing);
        // png_text takes non-const char pointers, hence these local copies. They belong to this
        // frame and not to encodeRows, whose frame may be left by a jump.
        std::string uriKey = "Thumb::URI", mtimeKey = "Thumb::MTime";
        std::string uriText = uri, mtimeText = mtime;
        png_text texts[2] = {};
        texts[0].compression = texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[0].key = uriKey.data();
        texts[0].text = uriText.data();
        texts[0].text_length = uriText.size();
        texts[1].key = mtimeKey.data();
        texts[1].text = mtimeText.data();
        texts[1].text_length = mtimeText.size();
        ok = encodeRows(png, info, image, texts, 2);
    } else {
        out.error = "out of memory";
    }
    // Reached after success and failure alike, since encodeRows returns normally even after a
    // libpng error. The info pointer is passed only if it was created.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

// Writes the bytes to a temporary name beside the target and renames it into place.
bool replaceFile(const std::string& target, const std::vector<unsigned char>& bytes, std::string& error) {
    std::string name = target + ".XXXXXX";
    const int fd = ::mkstemp(name.data());  // mode 0600
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is repeated; a short write just advances done, and the loop sends
        // the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool written = done == bytes.size();
    if (!written) error = std::strerror(errno ? errno : EIO);
    // Closing can report a write error that was delayed until now. It is recorded only if the
    // writes succeeded, so the first cause is kept.
    if (::close(fd) != 0 && written) error = std::strerror(errno);
    if (!written || !error.empty() || ::rename(name.c_str(), target.c_str()) != 0) {
        // The rename's errno is turned into text before the unlink, which could overwrite it.
        if (error.empty()) error = std::strerror(errno);
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

}  // namespace

namespace Thumbnails {

// Scales in two passes, across and then down, which costs far fewer taps than a two-dimensional
// filter. The input is tightly packed RGBA with straight alpha, and so is the result. An empty
// vector means rejected arguments or no memory for the pixel buffers.
std::vector<unsigned char> scaledDown(const unsigned char* rgba, int width, int height, int toWidth, int toHeight) {
    std::vector<unsigned char> out;
    if (!rgba || width < 1 || height < 1 || toWidth < 1 || toHeight < 1 ||
        ImageLimits::bufferBytes(width, height) == 0 || ImageLimits::bufferBytes(toWidth, toHeight) == 0)
        return out;
    const std::vector<Taps> across = tapsFor(width, toWidth), down = tapsFor(height, toHeight);
    // Across first, into rows of premultiplied floats.
    std::vector<float> rows;
    try {
        // The intermediate picture already has the output's width but still the source's height.
        rows.resize(size_t(toWidth) * size_t(height) * 4);
        out.resize(size_t(toWidth) * size_t(toHeight) * 4);
    } catch (const std::bad_alloc&) {
        out.clear();
        return out;
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = rgba + size_t(y) * size_t(width) * 4;
        float* row = rows.data() + size_t(y) * size_t(toWidth) * 4;
        for (int x = 0; x < toWidth; ++x) {
            const Taps& taps = across[size_t(x)];
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < taps.weights.size(); ++k) {
                const unsigned char* p = in + (size_t(taps.first) + k) * 4;
                // Colour is weighted by alpha so that invisible pixels don't tint their
                // neighbours. Opaque red and fully transparent green at half weight each sum to
                // red 127.5, green 0, alpha 127.5; dividing by alpha afterwards restores red to
                // 255 with alpha 128.
                const float wa = taps.weights[k] * float(p[3]) / 255.0f;
                sum[0] += wa * p[0];
                sum[1] += wa * p[1];
                sum[2] += wa * p[2];
                sum[3] += taps.weights[k] * p[3];
            }
            std::copy(sum, sum + 4, row + size_t(x) * 4);
        }
    }
    // Then down, back to straight alpha.
    auto byte = [](float v) { return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < toHeight; ++y) {
        const Taps& taps = down[size_t(y)];
        unsigned char* line = out.data() + size_t(y) * size_t(toWidth) * 4;
        for (int x = 0; x < toWidth; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < taps.weights.size(); ++k) {
                // The first pass left one row per source line, so the vertical taps step by whole
                // rows of toWidth pixels.
                const float* p = rows.data() + ((size_t(taps.first) + k) * size_t(toWidth) + size_t(x)) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += taps.weights[k] * p[c];
            }
            unsigned char* q = line + size_t(x) * 4;
            const float alpha = sum[3];
            // Undoes the premultiplication; a fully transparent pixel has no colour to recover and
            // would divide by zero, so it becomes black.
            for (int c = 0; c < 3; ++c) q[c] = alpha > 0.0f ? byte(sum[c] * 255.0f / alpha) : 0;
            q[3] = byte(alpha);
        }
    }
    return out;
}

// Works on the text of the path alone: symbolic links are not resolved, so "/a/link/../b" becomes
// "/a/b" wherever link points. The file need not exist.
std::string uriFor(const std::string& path) {
    // The path's own bytes, never a reading of them as text: a name that is not UTF-8 keeps its
    // bytes, escaped one by one, as the file managers escape them.
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        std::string folder;
        // The buffer doubles from 4096 bytes up to 1 MiB while getcwd reports ERANGE. If it fails
        // otherwise, folder stays empty and the path is taken from the root.
        for (size_t room = 4096; room <= (size_t(1) << 20); room *= 2) {
            std::vector<char> buffer(room);
            if (::getcwd(buffer.data(), buffer.size())) {
                folder = buffer.data();
                break;
            }
            if (errno != ERANGE) break;
        }
        absolute = folder + "/" + absolute;
    }
    // "." and ".." and repeated slashes taken out, as the file managers name a file. Two slashes
    // at the start are kept: they may mean something else than one.
    const bool doubleSlash = absolute.size() > 2 && absolute[1] == '/' && absolute[2] != '/';
    std::vector<std::string> parts;
    size_t at = 0;
    // For "/a/./b/../c/" the pieces leave a and c, giving "/a/c": empty pieces absorb repeated and
    // trailing slashes, and ".." at the root has nothing to remove.
    while (at <= absolute.size()) {
        size_t end = absolute.find('/', at);
        if (end == std::string::npos) end = absolute.size();
        const std::string part = absolute.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string clean = doubleSlash ? "/" : "";
    for (const std::string& part : parts) clean += "/" + part;
    if (parts.empty()) clean += "/";

    // Every byte but the letters, digits and -._~!$&'()*+,=:@/ as %XX.
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The unsigned type matters: bytes above 127 must give table indexes from 0 to 15. The bytes
    // C3 A9, for instance, become "%C3%A9".
    for (const unsigned char c : clean) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           std::strchr("-._~!$&'()*+,=:@/", c) != nullptr;
        // strchr also matches the terminating zero of its string, so a zero byte would pass as
        // plain without the second test.
        if (plain && c != 0) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Hashes exactly the string that writeForFile stores as Thumb::URI, so the file name and the
// embedded URI agree.
std::string thumbnailPath(const std::string& path, const char* sizeFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(uriFor(path)), QCryptographicHash::Md5).toHex();
    return cacheFolder() + "/" + sizeFolder + "/" + hash.toStdString() + ".png";
}

// Call it after the picture has been saved at path: the stat needs the file, and its modification
// time, in whole seconds, goes into the thumbnail for readers to detect an outdated one. True
// means that every size was written; one failure doesn't stop the others.
bool writeForFile(const unsigned char* rgba, int width, int height, const std::string& path) {
    Loggin& log = Loggin::instance();
    struct stat st {};
    if (!rgba || ImageLimits::bufferBytes(width, height) == 0 || ::stat(path.c_str(), &st) != 0) {
        log(LogLevel::Warn, "No thumbnail for %s: no picture or no file\n", path.c_str());
        return false;
    }
    const std::string uri = uriFor(path);
    const std::string mtime = std::to_string(static_cast<long long>(st.st_mtime));
    bool all = true;
    for (const Size& size : kSizes) {
        // Never enlarged: a picture a little smaller than the size, scaled up, would turn its
        // one-pixel grid lines into stripes where they fall between two output pixels.
        const double scale = std::min(1.0, double(size.pixels) / double(std::max(width, height)));
        // The longer side sets the scale: 1000 by 300 becomes 128 by 38, then 256 by 77, while 100
        // by 50 stays as it is for both. The lower bound of 1 keeps very thin pictures alive: 5000
        // by 2 at 128 would otherwise round to height 0.
        const int w = std::max(1, int(std::lround(width * scale)));
        const int h = std::max(1, int(std::lround(height * scale)));
        const QImage scaled = scaledPicture(rgba, width, height, w, h);
        const std::string target = thumbnailPath(path, size.folder);
        const std::string folder = target.substr(0, target.rfind('/'));
        Encoding png;
        std::string error;
        if (scaled.isNull()) {
            error = "the picture could not be scaled";
        } else if (!makeFolders(folder)) {
            error = "the folder " + folder + " could not be made";
        } else if (!encodePng(scaled, uri, mtime, png)) {
            error = png.error;
        } else {
            // The return value can be dropped because replaceFile fills error whenever it fails,
            // and error alone decides the outcome below.
            replaceFile(target, png.bytes, error);
        }
        if (!error.empty()) {
            log(LogLevel::Warn, "Couldn't write the thumbnail %s: %s\n", target.c_str(), error.c_str());
            all = false;
        } else {
            log(LogLevel::Info, "Wrote the thumbnail %s\n", target.c_str());
        }
    }
    return all;
}

}  // namespace Thumbnails
