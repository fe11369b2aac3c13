/*
 * Streams an RGBA image to disk through libpng, with one State object as the shared record of the
 * file, the libpng handles, the row count and the first error. The constructor checks the size,
 * opens a QSaveFile and writes the header; writeRow() then has to run once per row before commit()
 * ends the stream and lets the file take its final name. Encoded bytes come back from libpng
 * through State::write. Once a step has failed, writeRow() and commit() return false without
 * calling libpng again.
 */
#include "foundation/PngRowWriter.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <png.h>

#include <csetjmp>
#include <cstddef>

struct PngRowWriter::State {
    QSaveFile file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0;
    int height = 0;
    int rows = 0;
    long long limit = -1;
    long long written = 0;
    bool failed = false;
    bool finished = false;
    std::string error;

    explicit State(const QString& path) : file(path) {}

    // Keeps the first reason. A wrapper that returns false after onError() leads to a second
    // fail() with a general text, which must not replace libpng's own message.
    void fail(const std::string& why) {
        if (failed) return;
        failed = true;
        error = why;
    }

    // libpng's output: a failed write is recorded here and checked after each call into libpng,
    // so that no error has to unwind through libpng.
    static void write(png_structp png, png_bytep data, png_size_t length) {
        State* s = static_cast<State*>(png_get_io_ptr(png));
        if (s->failed) return;
        long long n = static_cast<long long>(length);
        bool injected = false;
        // With a limit of 100 and 90 bytes written, a 20-byte chunk is cut to 10; those are
        // written and then the failure is recorded.
        if (s->limit >= 0 && s->written + n > s->limit) {
            n = s->limit > s->written ? s->limit - s->written : 0;
            injected = true;
        }
        if (n > 0 && s->file.write(reinterpret_cast<const char*>(data), n) != n) {
            s->fail(s->file.errorString().toStdString());
            return;
        }
        s->written += n;
        if (injected) s->fail("No space left on device");
    }
    static void flush(png_structp) {}
    static void onError(png_structp png, png_const_charp message) {
        State* s = static_cast<State*>(png_get_error_ptr(png));
        s->fail(message ? message : "libpng error");
        // libpng forbids an error handler to return. The jump lands in the setjmp of the wrapper
        // that made the call, and the temporary string for fail() is already destroyed by then.
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
};

namespace {

// The calls into libpng, each in a frame of its own that holds nothing to destroy, so that
// libpng's error jump leaves no C++ object behind.
bool writeHeader(png_structp png, png_infop info, int width, int height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

bool writeOneRow(png_structp png, const unsigned char* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}

bool writeEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

PngRowWriter::PngRowWriter(const std::string& path, int width, int height, long long failAfterBytes)
    : d(std::make_unique<State>(QFile::decodeName(QByteArray::fromStdString(path)))) {
    d->width = width;
    d->height = height;
    d->limit = failAfterBytes;
    // Dividing by 4 keeps the bytes of one RGBA row within 31 bits: the widest row let through is
    // 536870911 pixels, or 2147483644 bytes.
    if (width < 1 || height < 1 || std::size_t(width) > PNG_UINT_31_MAX / 4 || png_uint_32(height) > PNG_UINT_31_MAX) {
        d->fail("The image size is not valid");
        return;
    }
    if (!d->file.open(QIODevice::WriteOnly)) {
        d->fail(d->file.errorString().toStdString());
        return;
    }
    d->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, d.get(), &State::onError, &State::onWarning);
    d->info = d->png ? png_create_info_struct(d->png) : nullptr;
    if (!d->info) {
        d->fail("Out of memory");
        return;
    }
    png_set_write_fn(d->png, d.get(), &State::write, &State::flush);
    if (!writeHeader(d->png, d->info, width, height)) d->fail("The header could not be written");
}

PngRowWriter::~PngRowWriter() {
    if (d->png) png_destroy_write_struct(&d->png, d->info ? &d->info : nullptr);
    if (!d->finished) d->file.cancelWriting();
}

bool PngRowWriter::ok() const { return !d->failed; }

bool PngRowWriter::writeRow(const unsigned char* rgba) {
    if (d->failed || d->finished) return false;
    if (d->rows >= d->height) {
        d->fail("More rows than the image has");
        return false;
    }
    if (!writeOneRow(d->png, rgba)) d->fail("The row could not be encoded");
    ++d->rows;
    return !d->failed;
}

bool PngRowWriter::commit() {
    if (d->failed || d->finished) return false;
    if (d->rows != d->height) {
        d->fail("The image is missing rows");
        return false;
    }
    if (!writeEnd(d->png)) d->fail("The image could not be ended");
    // writeEnd() can return true although a write failed, because State::write only records the
    // failure, so the flag is checked again before the file is replaced.
    if (d->failed) return false;
    // Set before the file is committed, so that the destructor and cancel() leave it alone from
    // here on, whatever the commit returns.
    d->finished = true;
    if (!d->file.commit()) {
        d->failed = true;
        d->error = d->file.errorString().toStdString();
        return false;
    }
    return true;
}

void PngRowWriter::cancel() {
    if (d->finished) return;
    d->fail("Cancelled");
    d->file.cancelWriting();
}

const std::string& PngRowWriter::error() const { return d->error; }
