/*
 * Turns picture data held in memory into 8-bit RGBA pixels, top row first, and answers whether
 * such data is complete and whether this decoder should be taken instead of Qt's. The public
 * functions pick a format from the leading bytes and hand the data to one reader per format, each
 * filling a Result or an error text. PNG, JPEG and GIF go through their C libraries, with
 * callbacks that read from memory; BMP, TGA and PCX are parsed here through the bounds-checked
 * Reader. Each reader checks the size against ImageLimits before allocating, and polls
 * BusyWork::stopping() as it goes. Pixels change owner only on success, so a failed read hands out
 * no buffer.
 */
#include "foundation/FallbackDecoder.h"

#include "foundation/BusyWork.h"
#include "foundation/ImageData.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace {

using Pixels = std::unique_ptr<unsigned char[]>;

// What a reader hands back. The readers fill it as their last step, except cutShort, which the BMP
// reader sets on its way; after a failure only the error text counts.
struct Result {
    Pixels pixels;
    int width = 0;
    int height = 0;
    bool cutShort = false;  // read, but the file ends before the picture does (BMP)
};

// Returns false in every case, so that a reader can set the reason and leave in one return
// statement.
bool fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// Each reader asks, per row or block read, whether the process is ending (BusyWork::stopping):
// it then fails, with this reason after the format's name.
constexpr const char* kStopped = "stopped: the program is ending";

// Used by the readers that own their buffers through C++ objects, where a plain return cleans up.
// The PNG and JPEG readers ask from inside library callbacks and have to leave by a long jump
// instead.
bool stopped(std::string& error, const char* format) {
    if (!BusyWork::stopping()) return false;
    error = std::string(format) + ": " + kStopped;
    return true;
}

// A new pixel buffer for width x height, or null when the size is not allowed or memory is short.
unsigned char* allocatePixels(int64_t width, int64_t height) {
    // A size of 0 bytes is how ImageLimits refuses a picture, so both refusal and lack of memory
    // come out as null. The buffer is not cleared: whoever may leave pixels unwritten clears it
    // first.
    const size_t bytes = ImageLimits::bufferBytes(width, height);
    return bytes ? new (std::nothrow) unsigned char[bytes] : nullptr;
}

// Little-endian reads that never pass the end of the data.
class Reader {
public:
    // Borrows the data without copying it: the buffer must outlive the reader and any pointer that
    // bytes() gave out.
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    size_t position() const { return mPos; }
    // Cannot wrap around, since every move keeps mPos at or below mSize. The checks below compare
    // a count with this difference rather than adding it to the position, so a huge count cannot
    // overflow past them.
    size_t remaining() const { return mSize - mPos; }
    bool seek(size_t position) {
        // The end itself is a valid position, with nothing remaining; a failed seek leaves the
        // position where it was.
        if (position > mSize) return false;
        mPos = position;
        return true;
    }
    bool skip(size_t count) {
        if (count > remaining()) return false;
        mPos += count;
        return true;
    }
    // Points out into the data itself and moves past the bytes, or changes nothing when fewer than
    // count are left.
    bool bytes(const uint8_t*& out, size_t count) {
        if (count > remaining()) return false;
        out = mData + mPos;
        mPos += count;
        return true;
    }
    bool u8(uint32_t& out) { return number(out, 1); }
    bool u16(uint32_t& out) { return number(out, 2); }
    bool u32(uint32_t& out) { return number(out, 4); }
    bool s32(int32_t& out) {
        uint32_t v = 0;
        if (!u32(v)) return false;
        // Takes the same 32 bits as two's complement: bytes FF FF FF FF give -1, which is how a
        // BMP height turns negative.
        out = int32_t(v);
        return true;
    }

private:
    bool number(uint32_t& out, size_t count) {
        const uint8_t* p = nullptr;
        if (!bytes(p, count)) return false;
        out = 0;
        // Goes from the last byte to the first, since the last is the most significant: 34 12
        // gives 0x12, then 0x1234. Built from single bytes, it asks nothing of the data's
        // alignment or the machine's byte order.
        for (size_t i = count; i > 0; --i) out = (out << 8) | p[i - 1];
        return true;
    }

    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// The default is opaque black, which the readers use for an index outside the palette.
struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline void put(unsigned char* out, const Color& c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Scales 0..31 to 0..255 with rounding, so both ends are reached: 31 gives 255, and 16 gives (4080
// + 15) / 31 = 132.
inline uint8_t expand5(uint32_t v) { return uint8_t((v * 255u + 15u) / 31u); }

// ---------------------------------------------------------------------------------------- PNG

struct PngJob {
    // State shared by runPng, the libpng callbacks and decodePng. The two buffers are raw pointers
    // on purpose: a long jump out of libpng runs no destructors, so decodePng frees them by hand
    // afterwards.
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char* pixels = nullptr;
    png_bytep* rows = nullptr;
    int width = 0;
    int height = 0;
    char message[160] = {};
};

// libpng requires that its error handler does not return. The text is saved in the job first, then
// control lands in the setjmp of runPng, which returns false.
void pngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "PNG: %s", message ? message : "error");
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print to stderr; decoding goes on after a
// warning.
void pngWarning(png_structp, png_const_charp) {}

// Feeds libpng from memory. It has no partial result to report: too few bytes left is an error,
// and png_error does not come back, so the copy below runs only with enough data. Being called
// throughout the read, it is also where a stop is noticed.
void pngRead(png_structp png, png_bytep out, size_t count) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (BusyWork::stopping()) png_error(png, kStopped);
    if (count > job->size - job->pos) png_error(png, "truncated data");
    std::memcpy(out, job->data + job->pos, count);
    job->pos += count;
}

// Everything between setjmp and the end lives in the job, so a longjmp skips no destructor.
bool runPng(PngJob* job) {
    // Returns 0 when first passed and non-zero when pngError jumps back here. It must stand before
    // the first libpng call that can fail.
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_read_fn(job->png, job, pngRead);
    png_read_info(job->png, job->info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(job->png, job->info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    // Checked right after the header, before a buffer is made or a row is decoded.
    if (ImageLimits::bufferBytes(width, height) == 0) png_error(job->png, "picture too large");

    // The steps below bring each PNG layout to four bytes a pixel: palettes and small greys are
    // widened, tRNS becomes an alpha channel, 16 bits are scaled to 8, grey is spread to RGB, and
    // what still has no alpha gets a filler of 255. A palette picture counts as colour already, so
    // it skips the grey step.
    const bool transparency = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
    if (transparency) png_set_tRNS_to_alpha(job->png);
    if (depth == 16) png_set_scale_16(job->png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(job->png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job->png);
    // Makes the requested conversions effective; only after it does png_get_rowbytes tell the size
    // of a converted row.
    png_read_update_info(job->png, job->info);
    // The row pointers below lie width * 4 bytes apart, so a longer row would write over the next
    // one, and past the buffer on the last. A picture 100 pixels wide must report exactly 400
    // bytes.
    if (png_get_rowbytes(job->png, job->info) != size_t(width) * 4) png_error(job->png, "unexpected row layout");

    // Stored in the job at once, so that an error in the middle of the picture still leaves
    // decodePng able to free it.
    job->pixels = allocatePixels(width, height);
    job->rows = new (std::nothrow) png_bytep[height];
    if (!job->pixels || !job->rows) png_error(job->png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = job->pixels + size_t(y) * width * 4;
    // Takes pointers to all rows together because an interlaced picture is filled in several
    // passes over the same rows.
    png_read_image(job->png, job->rows);
    job->width = int(width);
    job->height = int(height);
    return true;
}

// Owns what runPng allocates. Both ways out pass through the same clean-up of the libpng structs
// and the row table; then the pixels are either freed, with a half-read picture discarded, or
// moved into the result.
bool decodePng(const uint8_t* data, size_t size, Result& out, std::string& error) {
    PngJob job;
    job.data = data;
    job.size = size;
    // The job's address is handed over as the error pointer, which pngError gets back to find
    // where to write its message.
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    bool ok = job.png && job.info && runPng(&job);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    delete[] job.rows;
    if (!ok) {
        delete[] job.pixels;
        return fail(error, job.message[0] ? job.message : "PNG: cannot decode");
    }
    out.pixels.reset(job.pixels);
    out.width = job.width;
    out.height = job.height;
    return true;
}

// --------------------------------------------------------------------------------------- JPEG

constexpr int kMaxJpegScans = 500;

// State shared by runJpeg, the libjpeg callbacks and decodeJpeg. It holds raw pointers and plain
// structs only, because errors leave by longjmp and because decodeJpeg clears it with memset.
struct JpegJob {
    jpeg_decompress_struct info;
    jpeg_error_mgr errorManager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    // The prefix "JPEG: " takes six characters, so the eight spare bytes hold it in front of the
    // longest text libjpeg formats.
    char message[JMSG_LENGTH_MAX + 8];
    const uint8_t* data;
    size_t size;
    unsigned char* pixels;
    int width;
    int height;
    bool checkOnly;  // every coefficient is read, the picture made at an eighth of its size
};

// The callbacks receive only libjpeg's own struct; client_data leads from there back to the job.
JpegJob* jobOf(j_common_ptr info) { return static_cast<JpegJob*>(info->client_data); }

// libjpeg expects this handler never to return, since its state is unusable after an error. The
// jump ends in the setjmp of runJpeg.
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    JpegJob* job = jobOf(info);
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    std::snprintf(job->message, sizeof job->message, "JPEG: %s", text);
    std::longjmp(job->jump, 1);
}

// Warnings are not shown. Data that ends before the picture does fails the load rather than
// giving a picture padded with grey.
void jpegMessage(j_common_ptr info, int level) {
    // Levels from 0 up are trace messages, -1 is a warning about damaged data. Other warnings than
    // the two below are counted, and the picture is still accepted.
    if (level >= 0) return;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) jpegErrorExit(info);
    info->err->num_warnings++;
}

// Called per row output and per row of blocks read.
void jpegProgress(j_common_ptr info) {
    // The struct is shared with compression; the scan number exists only in the decompressor, so
    // the cast below needs this check.
    if (!info->is_decompressor) return;
    if (BusyWork::stopping()) {
        std::snprintf(jobOf(info)->message, sizeof jobOf(info)->message, "JPEG: %s", kStopped);
        std::longjmp(jobOf(info)->jump, 1);
    }
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxJpegScans) {
        JpegJob* job = jobOf(info);
        std::snprintf(job->message, sizeof job->message, "JPEG: too many scans");
        std::longjmp(job->jump, 1);
    }
}

bool runJpeg(JpegJob* job) {
    // Set before jpeg_create_decompress, which can itself fail through jpegErrorExit. The job lies
    // outside this function's frame, so what was stored in it, such as the pixel pointer, is still
    // good after the jump.
    if (setjmp(job->jump)) return false;
    // Clears the struct except the error manager and client_data. The memory limit and the
    // progress monitor are therefore set after it, not beside the other callbacks in decodeJpeg.
    jpeg_create_decompress(&job->info);
    // libjpeg's own buffers (whole-image coefficients of multi-scan files) stay within twice
    // the largest allowed picture.
    job->info.mem->max_memory_to_use = long(std::min<size_t>(ImageLimits::maxBufferBytes() * 2, 0x7FFFFFFF));
    job->info.progress = &job->progress;
    jpeg_mem_src(&job->info, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(&job->info, TRUE);
    // Tested on the full size, so a check-only pass refuses the same oversized pictures as a full
    // decode, though its own output is much smaller.
    if (ImageLimits::bufferBytes(job->info.image_width, job->info.image_height) == 0) {
        std::snprintf(job->message, sizeof job->message, "JPEG: picture too large");
        return false;
    }
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so these pictures are decoded as CMYK,
    // also four bytes a pixel, and converted in place at the end.
    bool cmyk = false;
    switch (job->info.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_RGB:
        case JCS_YCbCr: job->info.out_color_space = JCS_EXT_RGBA; break;
        case JCS_CMYK:
        case JCS_YCCK:
            job->info.out_color_space = JCS_CMYK;
            cmyk = true;
            break;
        default:
            std::snprintf(job->message, sizeof job->message, "JPEG: unsupported colour space");
            return false;
    }
    if (job->checkOnly) {
        // The entropy-coded data is read whole at any scale: what fails a full decode fails this.
        job->info.scale_num = 1;
        // With an eighth of the size, an 800 x 600 picture needs a 100 x 75 buffer, and most of
        // the inverse transform and colour work falls away.
        job->info.scale_denom = 8;
        job->info.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&job->info);
    // The output size is settled by jpeg_start_decompress and includes the scaling, so the buffer
    // and the loop follow it rather than image_width and image_height.
    const JDIMENSION width = job->info.output_width, height = job->info.output_height;
    if (job->info.output_components != 4 || ImageLimits::bufferBytes(width, height) == 0) {
        std::snprintf(job->message, sizeof job->message, "JPEG: unexpected output layout");
        return false;
    }
    job->pixels = allocatePixels(width, height);
    if (!job->pixels) {
        std::snprintf(job->message, sizeof job->message, "JPEG: out of memory");
        return false;
    }
    // libjpeg advances output_scanline itself with each row delivered, which also picks the
    // destination row here.
    while (job->info.output_scanline < height) {
        JSAMPROW row = job->pixels + size_t(job->info.output_scanline) * width * 4;
        if (jpeg_read_scanlines(&job->info, &row, 1) != 1) {
            std::snprintf(job->message, sizeof job->message, "JPEG: truncated data");
            return false;
        }
    }
    if (cmyk) {
        // Adobe's files store the ink inverted (255 = no ink); others store it as it is.
        const bool inverted = job->info.saw_Adobe_marker;
        const size_t count = size_t(width) * height;
        unsigned char* p = job->pixels;
        for (size_t i = 0; i < count; ++i, p += 4) {
            // From here on the four values mean light let through, 255 being no ink; data stored
            // as ink is turned round first.
            uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            // Multiplies each channel by the black channel, rounded: 200 with k = 128 gives (25600
            // + 127) / 255 = 100. With k = 0 the pixel is black whatever the others hold. The
            // fourth byte, until now k, becomes an opaque alpha.
            p[0] = uint8_t((c * k + 127) / 255);
            p[1] = uint8_t((m * k + 127) / 255);
            p[2] = uint8_t((y * k + 127) / 255);
            p[3] = 255;
        }
    }
    job->width = int(width);
    job->height = int(height);
    return true;
}

// Sets up the job, runs it, and releases libjpeg's memory on both outcomes before deciding who
// gets the pixels. With checkOnly the result is a reduced picture, fit only for learning whether
// the read succeeds.
bool decodeJpeg(const uint8_t* data, size_t size, Result& out, std::string& error, bool checkOnly = false) {
    auto job = std::make_unique<JpegJob>();
    // The zeros matter after an early failure: jpeg_destroy_decompress finds no memory manager to
    // release, delete[] gets a null pointer, and an empty message selects the general text.
    std::memset(job.get(), 0, sizeof(JpegJob));
    job->data = data;
    job->size = size;
    job->checkOnly = checkOnly;
    // jpeg_std_error fills in the library's defaults, so the replacements below must come after
    // it. The default error_exit would end the process.
    job->info.err = jpeg_std_error(&job->errorManager);
    job->info.client_data = job.get();  // kept by jpeg_create_decompress
    job->errorManager.error_exit = jpegErrorExit;
    job->errorManager.emit_message = jpegMessage;
    job->progress.progress_monitor = jpegProgress;
    const bool ok = runJpeg(job.get());
    jpeg_destroy_decompress(&job->info);
    if (!ok) {
        delete[] job->pixels;
        return fail(error, job->message[0] ? job->message : "JPEG: cannot decode");
    }
    out.pixels.reset(job->pixels);
    out.width = job->width;
    out.height = job->height;
    return true;
}

// ---------------------------------------------------------------------------------------- GIF

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Gives what is left when fewer than count bytes remain, and 0 at the end. giflib notices the
// short count and reports the error itself, so nothing is raised here.
int gifRead(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (count <= 0) return 0;
    const size_t n = std::min(size_t(count), source->size - source->pos);
    std::memcpy(out, source->data + source->pos, n);
    source->pos += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first frame, placed on the logical screen (transparent around it).
bool decodeGif(const uint8_t* data, size_t size, Result& out, std::string& error) {
    // Declared before the GIF handle so that it is destroyed after it: giflib keeps this address
    // as its user data.
    GifSource source{data, size, 0};
    int openError = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gifRead, &openError));
    if (!gif) return fail(error, "GIF: bad header");
    // The value -1 matches no pixel, as indexes start at 0. A graphics control extension before
    // the frame replaces it.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return fail(error, "GIF: truncated data");
        if (type == TERMINATE_RECORD_TYPE) return fail(error, "GIF: no picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return fail(error, "GIF: bad extension");
            // The block starts with its own length, which is 4 for a graphics control block; the
            // fields follow from block + 1.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(4, block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
            }
            // The remaining sub-blocks must be read to the end, even of extensions of no interest
            // here, or the next record type would be taken from the middle of one. giflib sets
            // block to null after the last.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return fail(error, "GIF: bad extension");
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return fail(error, "GIF: bad image descriptor");
        const GifImageDesc& frame = gif->Image;
        // A frame's own colour table goes before the one shared by the whole file.
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!map || !map->Colors || map->ColorCount <= 0) return fail(error, "GIF: no colour table");
        const int64_t frameWidth = frame.Width, frameHeight = frame.Height;
        if (frameWidth <= 0 || frameHeight <= 0) return fail(error, "GIF: empty frame");
        int64_t width = gif->SWidth, height = gif->SHeight, left = frame.Left, top = frame.Top;
        // A frame that does not fit its screen becomes the whole picture. On a screen 100 wide, a
        // frame 50 wide at left 60 would end at 110, so the result is 50 wide with the frame at 0.
        // The row addresses below rely on the frame lying inside.
        if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + frameWidth > width ||
            top + frameHeight > height) {
            width = frameWidth;
            height = frameHeight;
            left = top = 0;
        }
        Pixels pixels(allocatePixels(width, height));
        if (!pixels) return fail(error, "GIF: picture too large");
        // Equal sizes mean that the frame covers the picture and each pixel gets written, so
        // clearing is needed only when there is a border around it.
        if (width != frameWidth || height != frameHeight)
            std::memset(pixels.get(), 0, ImageLimits::bufferBytes(width, height));

        std::vector<GifPixelType> line(static_cast<size_t>(frameWidth));
        // An interlaced GIF stores its rows in four passes: 0, 8, 16..., then 4, 12..., then 2, 6,
        // 10..., then 1, 3, 5... Together they visit each row once.
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int64_t start = frame.Interlace ? kStart[pass] : 0;
            const int64_t step = frame.Interlace ? kStep[pass] : 1;
            for (int64_t y = start; y < frameHeight; y += step) {
                if (stopped(error, "GIF")) return false;
                // The compressed rows form one continuous stream, so they have to be fetched in
                // file order; y only decides where each one goes.
                if (DGifGetLine(gif.get(), line.data(), int(frameWidth)) == GIF_ERROR)
                    return fail(error, "GIF: truncated data");
                unsigned char* row = pixels.get() + (size_t(top + y) * size_t(width) + size_t(left)) * 4;
                for (int64_t x = 0; x < frameWidth; ++x, row += 4) {
                    const int index = line[size_t(x)];
                    // Tested before the table is looked up, so a transparent index need not have a
                    // colour. Other indexes past the table give opaque black.
                    if (index == transparent) {
                        put(row, Color{0, 0, 0, 0});
                    } else if (index < map->ColorCount) {
                        const GifColorType& c = map->Colors[index];
                        put(row, Color{c.Red, c.Green, c.Blue, 255});
                    } else {
                        put(row, Color{});
                    }
                }
            }
        }
        out.pixels = std::move(pixels);
        out.width = int(width);
        out.height = int(height);
        // Leaves after the first frame, so neither later frames nor the end of the file are read.
        return true;
    }
}

// ---------------------------------------------------------------------------------------- BMP

struct Mask {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // Finds the position and the largest value of a channel: 0x7C00 gives shift 10 and max 31. A
    // zero mask returns early because the search for its lowest set bit would never end.
    explicit Mask(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1u)) ++shift;
        max = m >> shift;
    }
    // Scales the channel to 0..255 with rounding, so that its largest value gives 255 at any
    // width. The callers pass 0 as absent for colours and 255 for alpha, which makes a picture
    // without an alpha mask opaque.
    uint8_t operator()(uint32_t value, uint8_t absent) const {
        if (!mask) return absent;
        return uint8_t((uint64_t((value & mask) >> shift) * 255u + max / 2) / max);
    }
};

// BMP: 1, 4 and 8 bits through a palette, 16 and 32 bits with or without bit fields, 24 bits;
// 8 and 4 bits also run-length encoded. Rows bottom up unless the height is negative. A palette
// holds what fits between the header and the pixels, never more than the bit count allows.
// Pixels the file never sets (skipped by an RLE delta or end of line, or missing from a file
// cut short, which the result notes) are transparent black. Headers: OS/2 1.x (12 bytes, 3-byte
// palette entries), OS/2 2.x (64 bytes, or cut to its first 16), Windows (40 to 124 bytes).
bool decodeBmp(const uint8_t* data, size_t size, Result& out, std::string& error) {
    // The steps depend on one another: the header gives size, depth and masks, its end is where
    // the palette starts, and dataOffset says where the pixels start. All of it is validated
    // before the buffer is allocated, and then one of two loops fills the pixels.
    Reader in(data, size);
    uint32_t dataOffset = 0, headerSize = 0;
    if (!in.skip(10) || !in.u32(dataOffset) || !in.u32(headerSize)) return fail(error, "BMP: truncated header");
    int64_t width = 0, height = 0;
    uint32_t planes = 0, bits = 0, compression = 0, colorsUsed = 0;
    Mask red, green, blue, alpha;
    bool masks = false;
    size_t paletteEntry = 4;
    if (headerSize == 12) {
        uint32_t w = 0, h = 0;
        if (!in.u16(w) || !in.u16(h) || !in.u16(planes) || !in.u16(bits)) return fail(error, "BMP: truncated header");
        // This header's sizes are unsigned 16-bit numbers, so its height cannot be negative and
        // its rows run bottom up.
        width = w;
        height = h;
        paletteEntry = 3;
    } else if (headerSize == 16) {
        // OS/2 2.x header cut to its first fields; the rest (compression, colour count) is 0.
        int32_t w = 0, h = 0;
        if (!in.s32(w) || !in.s32(h) || !in.u16(planes) || !in.u16(bits)) return fail(error, "BMP: truncated header");
        width = w;
        height = h;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
               headerSize == 108 || headerSize == 124) {
        int32_t w = 0, h = 0;
        uint32_t unused = 0;
        if (!in.s32(w) || !in.s32(h) || !in.u16(planes) || !in.u16(bits) || !in.u32(compression) ||
            !in.u32(unused) || !in.u32(unused) || !in.u32(unused) || !in.u32(colorsUsed) || !in.u32(unused))
            return fail(error, "BMP: truncated header");
        width = w;
        height = h;
        // OS/2: uncompressed and RLE as above; its 3 is Huffman and its 4 RLE24.
        if (headerSize == 64 && compression > 2) compression = 99;
        // Compression 3 brings masks for red, green and blue, 6 brings one for alpha as well; both
        // mean uncompressed pixels.
        const bool fields = compression == 3 || compression == 6;
        if (fields) {
            // The masks follow a 40-byte header and are part of the larger ones.
            uint32_t r = 0, g = 0, b = 0, a = 0;
            const bool withAlpha = compression == 6 || headerSize >= 56;
            if (!in.u32(r) || !in.u32(g) || !in.u32(b) || (withAlpha && !in.u32(a)))
                return fail(error, "BMP: truncated bit fields");
            red = Mask(r);
            green = Mask(g);
            blue = Mask(b);
            alpha = Mask(a);
            masks = true;
        }
        // Returns to the header's declared end, whatever part of it was read, and passes the masks
        // that follow a 40-byte header. The palette position is then 54 without masks, 66 after
        // three of them and 70 after four.
        if (!in.seek(14 + size_t(headerSize)) || (headerSize == 40 && fields && !in.skip(compression == 6 ? 16 : 12)))
            return fail(error, "BMP: truncated header");
    } else {
        return fail(error, "BMP: unknown header");
    }
    const bool topDown = height < 0;
    // The sizes are 64 bits wide, so even the lowest 32-bit height can be negated without
    // overflow.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0) return fail(error, "BMP: bad size");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail(error, "BMP: unsupported bit count");
    const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (compression != 0 && !rle && !((compression == 3 || compression == 6) && (bits == 16 || bits == 32)))
        return fail(error, "BMP: unsupported compression");
    // Without bit fields, 16-bit pixels are 5-5-5. The alpha mask stays empty, so the top bit is
    // ignored and the pixel is opaque.
    if (bits == 16 && !masks) {
        red = Mask(0x7C00);
        green = Mask(0x03E0);
        blue = Mask(0x001F);
    }

    std::vector<Color> palette;
    if (bits <= 8) {
        const size_t most = size_t(1) << bits;
        if (colorsUsed > most) return fail(error, "BMP: more colours than the bit count allows");
        // A colour count of 0 stands for the full palette. It is then cut to the room available:
        // with 8 bits, entries from position 54 and pixels at 118, (118 - 54) / 4 = 16 entries are
        // read instead of 256.
        size_t count = colorsUsed ? colorsUsed : most;
        // A shorter palette ends where the pixels begin.
        if (dataOffset >= in.position()) count = std::min(count, (dataOffset - in.position()) / paletteEntry);
        const uint8_t* entries = nullptr;
        if (!in.bytes(entries, count * paletteEntry)) return fail(error, "BMP: truncated palette");
        palette.resize(count);
        for (size_t i = 0; i < count; ++i)
            palette[i] = Color{entries[i * paletteEntry + 2], entries[i * paletteEntry + 1], entries[i * paletteEntry], 255};
    }
    // Indexes are not checked when the palette is read, since it may be short; one past its end
    // gives opaque black here.
    auto indexed = [&](uint32_t index) { return index < palette.size() ? palette[index] : Color{}; };

    if (ImageLimits::bufferBytes(width, height) == 0) return fail(error, "BMP: picture too large");
    if (dataOffset > size) return fail(error, "BMP: truncated pixel data");
    // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, so 32 bytes for 30 of pixels.
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    const size_t available = size - dataOffset;
    // Decides only whether the buffer must be cleared first. It is stricter than cutShort, as it
    // asks for the last row's padding too, and run-length data never counts as complete because it
    // may skip pixels.
    const bool complete = !rle && available / stride >= size_t(height);
    // The last row needs its pixels' bytes, not its padding.
    out.cutShort = !rle && available < (size_t(height) - 1) * stride + (size_t(width) * bits + 7) / 8;
    Pixels pixels(allocatePixels(width, height));
    if (!pixels) return fail(error, "BMP: out of memory");
    if (!complete) std::memset(pixels.get(), 0, ImageLimits::bufferBytes(width, height));
    auto rowOf = [&](int64_t r) {
        return pixels.get() + size_t(topDown ? r : height - 1 - r) * size_t(width) * 4;
    };
    const uint8_t* const start = data + dataOffset;

    if (rle) {
        // Codes of two bytes: a run (count, value), or 0 and an escape: 0 end of line, 1 end of
        // the picture, 2 a move right and up by the next two bytes, n >= 3 that many literal
        // pixels padded to an even byte count. Pixels beyond the right edge are dropped.
        int64_t x = 0, r = 0;
        size_t pos = 0;
        bool ended = false, codeCut = false;
        auto set = [&](uint32_t index) {
            if (x < width) put(rowOf(r) + size_t(x) * 4, indexed(index));
            ++x;
        };
        // Each round needs a whole two-byte code. pos never passes available, so the subtraction
        // cannot wrap around.
        while (r < height && available - pos >= 2) {
            const uint32_t first = start[pos], second = start[pos + 1];
            pos += 2;
            // In 4-bit files the value byte holds two indexes that take turns: count 5 with value
            // 0x12 draws 1, 2, 1, 2, 1.
            if (first > 0) {
                for (uint32_t i = 0; i < first && x < width; ++i)
                    set(bits == 8 ? second : (i % 2 ? second & 15u : second >> 4));
                continue;
            }
            if (second == 0) {
                // Asked at line ends only, which is about once a row, rather than for each code.
                if (stopped(error, "BMP")) return false;
                x = 0;
                ++r;
            } else if (second == 1) {
                ended = true;
                break;
            } else if (second == 2) {
                if (available - pos < 2) {
                    codeCut = true;
                    break;
                }
                x += start[pos];
                r += start[pos + 1];
                pos += 2;
            } else {
                // Literal pixels take one byte each at 8 bits and half a byte at 4: five 4-bit
                // pixels need 3 bytes. Only those present are drawn before the data is declared
                // cut.
                const size_t bytes = bits == 8 ? second : (second + 1) / 2;
                const size_t present = std::min(bytes, available - pos);
                for (uint32_t i = 0; i < second && x < width; ++i) {
                    const size_t at = bits == 8 ? i : i / 2;
                    if (at >= present) break;
                    set(bits == 8 ? start[pos + at] : (i % 2 ? start[pos + at] & 15u : start[pos + at] >> 4));
                }
                if (present < bytes) {
                    codeCut = true;
                    break;
                }
                // Passes the padding to an even count, 3 bytes becoming 4, but not beyond the
                // data: the very last padding byte may be absent without the file counting as cut.
                pos += std::min(bytes + (bytes & 1), available - pos);
            }
        }
        // Writers may leave out the end of the picture after its last row; data that stops
        // before that row, or inside a code, was cut.
        if (!ended && r < height && pos < available) codeCut = true;  // one byte of a code left
        // Without an end code, reaching the last row is enough: with 10 rows, stopping in row 9 is
        // accepted and stopping in row 8 is a cut.
        out.cutShort = codeCut || (!ended && r < height - 1);
    } else {
        for (int64_t r = 0; r < height; ++r) {
            if (stopped(error, "BMP")) return false;
            const size_t offset = size_t(r) * stride;
            // Rows with no data at all keep the transparent black the buffer was cleared to.
            if (offset >= available) break;
            // For a row that is cut, 10 bytes left at 24 bits give 80 / 24 = 3 whole pixels; the
            // tenth byte is not used.
            const uint8_t* src = start + offset;
            // A row cut short keeps the pixels whose bits are all there.
            const int64_t count = std::min<int64_t>(width, int64_t((available - offset) * 8 / bits));
            unsigned char* dst = rowOf(r);
            for (int64_t x = 0; x < count; ++x, dst += 4) {
                switch (bits) {
                    case 1:
                    case 4:
                    case 8: {
                        // Pixels are packed from the high bits down. At 4 bits, pixel 2 starts at
                        // bit 8 and takes byte 1 shifted by 4, pixel 3 starts at bit 12 and takes
                        // the same byte shifted by 0.
                        const size_t bit = size_t(x) * bits;
                        put(dst, indexed((src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1)));
                        break;
                    }
                    case 16: {
                        const uint32_t v = src[2 * x] | (uint32_t(src[2 * x + 1]) << 8);
                        put(dst, Color{red(v, 0), green(v, 0), blue(v, 0), alpha(v, 255)});
                        break;
                    }
                    case 24: put(dst, Color{src[3 * x + 2], src[3 * x + 1], src[3 * x], 255}); break;
                    default: {
                        const uint8_t* p = src + 4 * x;
                        // Without masks the bytes are blue, green, red and one that is ignored, so
                        // the pixel is opaque whatever the fourth holds.
                        if (!masks) {
                            put(dst, Color{p[2], p[1], p[0], 255});
                        } else {
                            const uint32_t v =
                                p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
                            put(dst, Color{red(v, 0), green(v, 0), blue(v, 0), alpha(v, 255)});
                        }
                        break;
                    }
                }
            }
        }
    }
    out.pixels = std::move(pixels);
    out.width = int(width);
    out.height = int(height);
    return true;
}

// ---------------------------------------------------------------------------------------- TGA

struct TgaHeader {
    // The fields in the units of the file. Types 1, 2 and 3 are palette, colour and grey pictures;
    // 9, 10 and 11 are the same, run-length encoded.
    uint32_t idLength, mapType, type, mapFirst, mapLength, mapBits, width, height, bits, descriptor;
};

bool readTgaHeader(Reader& in, TgaHeader& h) {
    uint32_t skipped = 0;
    // The && chain reads the 18 bytes strictly from left to right and stops at the first that is
    // not there. The two numbers thrown away are the picture's origin on a screen.
    return in.u8(h.idLength) && in.u8(h.mapType) && in.u8(h.type) && in.u16(h.mapFirst) &&
           in.u16(h.mapLength) && in.u8(h.mapBits) && in.u16(skipped) && in.u16(skipped) &&
           in.u16(h.width) && in.u16(h.height) && in.u8(h.bits) && in.u8(h.descriptor);
}

// Whether the header is one this reader takes (TGA files carry no signature).
bool plausibleTga(const TgaHeader& h) {
    // Strictness matters here because data of any unrecognised kind ends up in this test: a false
    // match would give a picture of noise instead of an error.
    if (h.mapType > 1 || h.width == 0 || h.height == 0) return false;
    if (h.mapType == 1 && h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32) return false;
    switch (h.type) {
        case 1:
        case 9: return h.mapType == 1 && (h.bits == 8 || h.bits == 16);
        case 2:
        case 10: return h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
        case 3:
        case 11: return h.bits == 8 || h.bits == 16;
        default: return false;
    }
}

bool decodeTga(const uint8_t* data, size_t size, Result& out, std::string& error) {
    Reader in(data, size);
    TgaHeader h{};
    // The message names no format, as this is the last reader tried and the data may be anything.
    if (!readTgaHeader(in, h) || !plausibleTga(h)) return fail(error, "not a picture format this reader knows");
    if (!in.skip(h.idLength)) return fail(error, "TGA: truncated header");
    // The low four bits of the descriptor count the alpha bits of a pixel. When they are 0, a
    // fourth byte is taken as filler and the pixel as opaque.
    const bool useAlpha = (h.descriptor & 0x0F) != 0;

    auto color16 = [&](uint32_t v) {
        return Color{expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31),
                     uint8_t(h.bits == 16 && useAlpha && !(v & 0x8000) ? 0 : 255)};
    };
    std::vector<Color> map;
    if (h.mapType == 1) {
        const size_t entry = (h.mapBits + 7) / 8;
        const uint8_t* p = nullptr;
        // Read even for pictures that do not use a colour map, since the pixels start behind it;
        // only palette types convert its entries.
        if (!in.bytes(p, entry * h.mapLength)) return fail(error, "TGA: truncated colour map");
        if (h.type == 1 || h.type == 9) {
            map.resize(h.mapLength);
            for (size_t i = 0; i < map.size(); ++i, p += entry) {
                if (entry == 2) map[i] = color16(p[0] | (uint32_t(p[1]) << 8));
                else map[i] = Color{p[2], p[1], p[0], uint8_t(entry == 4 && useAlpha ? p[3] : 255)};
            }
        }
    }

    if (ImageLimits::bufferBytes(h.width, h.height) == 0) return fail(error, "TGA: picture too large");
    // Rounds up to whole bytes, so 15-bit pixels take two.
    const size_t pixelBytes = (h.bits + 7) / 8;
    // The check below turns short data away before the buffer is allocated. For 300 run-length
    // pixels it asks for room for (300 + 127) / 128 = 3 of the smallest packets; that is only a
    // lower bound, so the packet loop tests each read again.
    const size_t count = size_t(h.width) * h.height;
    const bool rle = h.type >= 9;
    // A packet holds at most 128 pixels.
    if (rle ? in.remaining() / (1 + pixelBytes) < (count + 127) / 128 : in.remaining() / pixelBytes < count)
        return fail(error, "TGA: truncated pixel data");
    Pixels pixels(allocatePixels(h.width, h.height));
    if (!pixels) return fail(error, "TGA: out of memory");

    auto convert = [&](const uint8_t* p) -> Color {
        switch (h.type) {
            case 1:
            case 9: {
                // The stored map starts at index mapFirst: with mapFirst 16, index 20 is entry 4.
                // Indexes before or after the stored part give opaque black.
                const uint32_t index = pixelBytes == 1 ? p[0] : (p[0] | (uint32_t(p[1]) << 8));
                return index >= h.mapFirst && index - h.mapFirst < map.size() ? map[index - h.mapFirst] : Color{};
            }
            case 3:
            case 11: return Color{p[0], p[0], p[0], uint8_t(pixelBytes == 2 && useAlpha ? p[1] : 255)};
            default:
                if (pixelBytes == 2) return color16(p[0] | (uint32_t(p[1]) << 8));
                return Color{p[2], p[1], p[0], uint8_t(pixelBytes == 4 && useAlpha ? p[3] : 255)};
        }
    };
    // Two descriptor bits give the order of rows and columns; with neither set the file starts at
    // the bottom left.
    const bool topDown = (h.descriptor & 0x20) != 0, rightToLeft = (h.descriptor & 0x10) != 0;
    auto store = [&](size_t i, const Color& c) {
        const size_t row = i / h.width, col = i % h.width;
        const size_t y = topDown ? row : h.height - 1 - row;
        const size_t x = rightToLeft ? h.width - 1 - col : col;
        put(pixels.get() + (y * h.width + x) * 4, c);
    };

    size_t i = 0, nextRow = 0;
    while (i < count) {
        // Packets may run across row ends, so i can step over the start of a row; comparing with a
        // threshold still asks about once a row.
        if (i >= nextRow) {
            if (stopped(error, "TGA")) return false;
            nextRow = i + h.width;
        }
        const uint8_t* p = nullptr;
        if (!rle) {
            in.bytes(p, pixelBytes);  // the whole picture was checked to be present
            store(i++, convert(p));
            continue;
        }
        uint32_t packet = 0;
        if (!in.u8(packet)) return fail(error, "TGA: truncated RLE data");
        // The low seven bits hold the count less one: 0x83 is a run of four pixels. The count is
        // cut to the pixels still missing, so a last packet that is too long cannot write past the
        // buffer.
        const size_t n = std::min<size_t>((packet & 0x7F) + 1, count - i);
        if (packet & 0x80) {
            if (!in.bytes(p, pixelBytes)) return fail(error, "TGA: truncated RLE data");
            const Color c = convert(p);
            for (size_t k = 0; k < n; ++k) store(i++, c);
        } else {
            // Asks for the bytes of the whole packet, even when only its first n pixels are
            // stored.
            if (!in.bytes(p, ((packet & 0x7F) + 1) * pixelBytes)) return fail(error, "TGA: truncated RLE data");
            for (size_t k = 0; k < n; ++k) store(i++, convert(p + k * pixelBytes));
        }
    }
    out.pixels = std::move(pixels);
    out.width = int(h.width);
    out.height = int(h.height);
    return true;
}

// ---------------------------------------------------------------------------------------- PCX

// PCX: 8-bit paletted (palette at the end), 24-bit and 32-bit as 3 or 4 planes, and 1 to 4 bit
// pictures (packed or in planes) through the header's 16-colour palette; 1-bit single-plane
// pictures are black and white.
bool decodePcx(const uint8_t* data, size_t size, Result& out, std::string& error) {
    Reader in(data, size);
    uint32_t manufacturer = 0, version = 0, encoding = 0, bits = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint32_t planes = 0, bytesPerLine = 0;
    const uint8_t* headerPalette = nullptr;
    // Reads the header fields in file order, then jumps to byte 128, where the pixel data of any
    // PCX starts. Its success also guarantees that size is at least 128, which the subtraction for
    // the data length needs.
    if (!in.u8(manufacturer) || !in.u8(version) || !in.u8(encoding) || !in.u8(bits) || !in.u16(xMin) ||
        !in.u16(yMin) || !in.u16(xMax) || !in.u16(yMax) || !in.skip(4) || !in.bytes(headerPalette, 48) ||
        !in.skip(1) || !in.u8(planes) || !in.u16(bytesPerLine) || !in.seek(128))
        return fail(error, "PCX: truncated header");
    if (xMax < xMin || yMax < yMin) return fail(error, "PCX: bad size");
    // Both corners belong to the picture: 0 to 639 is 640 pixels.
    const int64_t width = int64_t(xMax) - xMin + 1, height = int64_t(yMax) - yMin + 1;
    if (ImageLimits::bufferBytes(width, height) == 0) return fail(error, "PCX: picture too large");

    const bool paletted256 = bits == 8 && planes == 1;
    const bool trueColor = bits == 8 && (planes == 3 || planes == 4);
    const bool lowColor = (bits == 1 && planes >= 1 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1);
    if (!paletted256 && !trueColor && !lowColor) return fail(error, "PCX: unsupported plane layout");
    // The row loops index a line by x up to the width, so each plane's line must hold at least
    // that many pixels; longer lines just have padding that is not looked at.
    if (bytesPerLine < (size_t(width) * bits + 7) / 8) return fail(error, "PCX: bad line length");

    size_t dataEnd = size;
    Color palette[256];
    if (paletted256) {
        // The palette is the file's last 769 bytes, a 0x0C mark and 256 entries of three. Taking
        // them off dataEnd keeps the pixel data from being read out of the palette.
        if (size < 128 + 769 || data[size - 769] != 0x0C) return fail(error, "PCX: missing palette");
        dataEnd = size - 769;
        for (size_t i = 0; i < 256; ++i)
            palette[i] = Color{data[dataEnd + 1 + 3 * i], data[dataEnd + 2 + 3 * i], data[dataEnd + 3 + 3 * i], 255};
    } else if (bits == 1 && planes == 1) {
        palette[0] = Color{0, 0, 0, 255};
        palette[1] = Color{255, 255, 255, 255};
    } else {
        for (size_t i = 0; i < 16; ++i)
            palette[i] = Color{headerPalette[3 * i], headerPalette[3 * i + 1], headerPalette[3 * i + 2], 255};
    }

    // A line holds one row of each plane, one after another, bytesPerLine apart.
    const size_t lineBytes = size_t(planes) * bytesPerLine;
    const size_t total = lineBytes * size_t(height);
    // The check below is a lower bound taken before the buffer is allocated: 1000 bytes in runs
    // need at least (1000 + 62) / 63 = 16 pairs, 32 bytes. The decoding loop still tests each byte
    // it takes.
    const size_t available = dataEnd - 128;
    // A run holds at most 63 bytes in two.
    if (encoding == 1 ? available / 2 < (total + 62) / 63 : available < total)
        return fail(error, "PCX: truncated pixel data");
    Pixels pixels(allocatePixels(width, height));
    if (!pixels) return fail(error, "PCX: out of memory");

    std::vector<uint8_t> line(lineBytes);
    const uint8_t* src = data + 128;
    // The unfinished run lives outside the row loop, so what is left of it at the end of one line
    // fills the start of the next.
    size_t pos = 0, run = 0;
    uint8_t runValue = 0;
    for (int64_t y = 0; y < height; ++y) {
        if (stopped(error, "PCX")) return false;
        // Runs may go on into the next line.
        size_t filled = 0;
        while (filled < lineBytes) {
            if (run) {
                const size_t n = std::min(run, lineBytes - filled);
                std::memset(line.data() + filled, runValue, n);
                filled += n;
                run -= n;
                continue;
            }
            if (pos >= available) return fail(error, "PCX: truncated pixel data");
            const uint8_t b = src[pos++];
            // A byte with both top bits set is a count, and the next byte is the value: 0xC5 0x10
            // is five times 0x10. A count of 0 adds nothing, and the loop goes on to the next
            // byte.
            if (encoding == 1 && (b & 0xC0) == 0xC0) {
                if (pos >= available) return fail(error, "PCX: truncated pixel data");
                run = b & 0x3F;
                runValue = src[pos++];
            } else {
                line[filled++] = b;
            }
        }
        unsigned char* dst = pixels.get() + size_t(y) * size_t(width) * 4;
        for (int64_t x = 0; x < width; ++x, dst += 4) {
            if (trueColor) {
                put(dst, Color{line[size_t(x)], line[bytesPerLine + size_t(x)], line[2 * bytesPerLine + size_t(x)],
                               planes == 4 ? line[3 * bytesPerLine + size_t(x)] : uint8_t(255)});
            } else if (paletted256) {
                put(dst, palette[line[size_t(x)]]);
            } else {
                uint32_t index = 0;
                if (planes == 1) {
                    // Several pixels share a byte, the first in its high bits: at 2 bits, pixel 1
                    // starts at bit 2 and is shifted down by 4.
                    const size_t bit = size_t(x) * bits;
                    index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                } else {
                    // Each plane gives one bit of the index, plane 0 the lowest: bits 1, 0, 1 in
                    // planes 0, 1 and 2 make index 5.
                    for (uint32_t p = 0; p < planes; ++p)
                        index |= ((line[p * bytesPerLine + size_t(x) / 8] >> (7 - x % 8)) & 1u) << p;
                }
                put(dst, palette[index]);
            }
        }
    }
    out.pixels = std::move(pixels);
    out.width = int(width);
    out.height = int(height);
    return true;
}

}  // namespace

namespace FallbackDecoder {

// Looks at the leading bytes only, so the start of a file is enough. The long signatures go first
// and PCX's weak mark last; Unknown also covers TGA, which has no signature to find.
Format formatOf(const unsigned char* data, size_t size) {
    if (!data) return Format::Unknown;
    auto startsWith = [&](const char* magic, size_t length, size_t at = 0) {
        // The length is tested before the comparison, so data of any size may be passed. memcmp is
        // needed because some signatures contain zero bytes.
        return size >= at + length && std::memcmp(data + at, magic, length) == 0;
    };
    if (startsWith("\x89PNG\r\n\x1A\n", 8)) return Format::Png;
    if (startsWith("\xFF\xD8\xFF", 3)) return Format::Jpeg;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) return Format::Gif;
    if (startsWith("BM", 2)) return Format::Bmp;
    if (startsWith("8BPS", 4)) return Format::Psd;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4)) return Format::Tiff;
    if (startsWith("RIFF", 4) && startsWith("WEBP", 4, 8)) return Format::WebP;
    // PCX has a one-byte mark only; its header's version, encoding and bit depth must fit too.
    if (size >= 128 && data[0] == 0x0A && data[1] <= 5 && data[1] != 1 && data[2] <= 1 &&
        (data[3] == 1 || data[3] == 2 || data[3] == 4 || data[3] == 8))
        return Format::Pcx;
    return Format::Unknown;
}

// Gives the extension without its dot, and an empty string for Unknown.
const char* extensionFor(Format format) {
    switch (format) {
        case Format::Png: return "png";
        case Format::Jpeg: return "jpg";
        case Format::Gif: return "gif";
        case Format::Bmp: return "bmp";
        case Format::Pcx: return "pcx";
        case Format::Psd: return "psd";
        case Format::Tiff: return "tif";
        case Format::WebP: return "webp";
        case Format::Unknown: break;
    }
    return "";
}

// On success the caller owns the buffer and must free it with delete[]; width and height are
// written only then. On failure the result is null, and error, when given, tells why.
unsigned char* decode(const unsigned char* data, size_t size, int& width, int& height, std::string* error) {
    std::string why;
    Result result;
    bool ok = false;
    if (!data || size == 0) {
        why = "no data";
    } else {
        // PSD, TIFF and WebP are recognised but have no reader here, so they reach the default
        // too. The second byte of their signatures, read as a TGA map type, is above 1, and
        // plausibleTga turns them down.
        switch (formatOf(data, size)) {
            case Format::Png: ok = decodePng(data, size, result, why); break;
            case Format::Jpeg: ok = decodeJpeg(data, size, result, why); break;
            case Format::Gif: ok = decodeGif(data, size, result, why); break;
            case Format::Bmp: ok = decodeBmp(data, size, result, why); break;
            case Format::Pcx: ok = decodePcx(data, size, result, why); break;
            // TGA files carry no signature: whatever else comes is tried as one.
            default: ok = decodeTga(data, size, result, why); break;
        }
    }
    if (!ok) {
        if (error) *error = why;
        return nullptr;
    }
    width = result.width;
    height = result.height;
    return result.pixels.release();
}

// Decodes the data and throws the picture away; only the outcome counts. No data at all, and the
// formats not listed, count as whole. The error is written only with a false result, so a BMP that
// fails to decode leaves it alone.
bool isWhole(const unsigned char* data, size_t size, std::string* error) {
    std::string why;
    Result result;
    bool whole = true;
    if (data && size > 0) {
        switch (formatOf(data, size)) {
            case Format::Jpeg: whole = decodeJpeg(data, size, result, why, true); break;
            // The GIF reader stops after the first frame, so a file cut in a later frame still
            // counts as whole.
            case Format::Gif: whole = decodeGif(data, size, result, why); break;
            case Format::Bmp:
                // Only a BMP read here to its end is judged: a layout this reader lacks is Qt's.
                if (decodeBmp(data, size, result, why) && result.cutShort) {
                    whole = false;
                    why = "BMP: the pixel data ends before the picture does";
                }
                break;
            // Qt's reader and libpng refuse a PNG cut short, the Photoshop reader a PSD; PCX and
            // TGA files are read here only, which refuses them cut short.
            default: break;
        }
    }
    if (!whole && error) *error = why;
    return whole;
}

// For callers holding the complete file: the data's size is then the file's size too.
bool preferredOverQt(const unsigned char* data, size_t size) { return preferredOverQt(data, size, size); }

// Needs only the start of the file, with fileSize giving its full length. Running out of header
// bytes gives false, which leaves the picture to Qt.
bool preferredOverQt(const unsigned char* head, size_t headSize, uint64_t fileSize) {
    Reader in(head, head ? headSize : 0);
    const Format format = formatOf(head, headSize);
    if (!in.skip(8)) return false;

    // PNG: 16-bit grey or RGB, whose tRNS colour Qt's reader compares at 8 bits.
    if (format == Format::Png) {
        const uint8_t* ihdr = nullptr;
        // The 18 bytes after the signature are the chunk's length and name, four each, then width
        // and height, four each, then depth and colour type at 16 and 17.
        if (!in.bytes(ihdr, 18) || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return false;
        const uint8_t depth = ihdr[16], colorType = ihdr[17];
        return depth == 16 && (colorType == 0 || colorType == 2);
    }

    if (format != Format::Bmp) return false;
    uint32_t dataOffset = 0, headerSize = 0, bits = 0, compression = 0;
    int64_t width = 0, height = 0;
    // Goes back to byte 10, as the skip above was for the PNG signature.
    if (!in.seek(10) || !in.u32(dataOffset) || !in.u32(headerSize)) return false;
    if (headerSize == 12) {
        // OS/2 core header: paletted files whose palette is shorter than the bit count allows.
        uint32_t w = 0, h = 0, planes = 0;
        if (!in.u16(w) || !in.u16(h) || !in.u16(planes) || !in.u16(bits)) return false;
        // A full palette ends at 26 + 3 * 256 = 794 with 8 bits; pixels that start earlier mean a
        // shorter one.
        if ((bits == 1 || bits == 4 || bits == 8) && dataOffset < 26 + 3 * (uint64_t(1) << bits)) return true;
        width = w;
        height = h;
    } else if (headerSize >= 40) {
        int32_t w = 0, h = 0;
        uint32_t planes = 0;
        if (!in.s32(w) || !in.s32(h) || !in.u16(planes) || !in.u16(bits) || !in.u32(compression)) return false;
        width = w;
        height = h < 0 ? -int64_t(h) : h;
        // 16 bits: Qt widens 5- and 6-bit channels by a shift and reads a 1-bit alpha as 128.
        if (bits == 16) return true;
        // RLE: Qt leaves the pixels that deltas and line ends skip as it found them in memory.
        if (compression == 1 || compression == 2) return true;
        // 32 bits with masks that are not whole bytes: Qt shifts them instead of scaling.
        if (bits == 32 && (compression == 3 || compression == 6)) {
            uint32_t fields[4] = {};
            const bool withAlpha = compression == 6 || headerSize >= 56;
            // Byte 54 is right for all sizes accepted here: the masks come just behind a 40-byte
            // header, 14 + 40, and sit at the same place inside a larger one.
            if (!in.seek(54) || !in.u32(fields[0]) || !in.u32(fields[1]) || !in.u32(fields[2]) ||
                (withAlpha && !in.u32(fields[3])))
                return false;
            for (uint32_t mask : fields) {
                // A zero mask is a channel the file lacks, and __builtin_ctz is undefined for 0.
                if (!mask) continue;
                // Moves the mask down to bit 0, which leaves its width: 0x00FF0000 gives 0xFF and
                // passes, while the ten-bit 0x3FF does not.
                const uint32_t low = mask >> __builtin_ctz(mask);
                if (low != 0xFFu) return true;
            }
        }
    } else {
        return false;
    }
    // Pixel data cut short: Qt leaves the missing pixels as it found them in memory.
    if (compression != 0 && compression != 3 && compression != 6) return false;
    if (width <= 0 || height <= 0 || !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return false;
    // For 10 x 10 pixels of 24 bits starting at byte 54, the rows take 320 bytes and the file must
    // have 374; one byte less gives true. The last row's padding counts here, though decodeBmp
    // does without it.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    return uint64_t(dataOffset) + stride * uint64_t(height) > fileSize;
}

}  // namespace FallbackDecoder
